/*
 * Starts lumipack: installs interrupt cleanup, prepares the console, runs the command line on
 * UTF-8 arguments and returns its exit code.
 */
#include <iostream>

#include "cli/command_line.h"
#include "host/host.h"
#include "host/interrupt.h"

int main(int argc, char** argv) {
  lumipack::InstallInterruptCleanup();
  lumipack::PrepareConsole();
  lumipack::Console console{std::cout, std::cerr, lumipack::StderrIsTerminal()};
  const int code = lumipack::RunLumipack(lumipack::Utf8Arguments(argc, argv), console);
  if (lumipack::InterruptRequested()) lumipack::ExitAfterInterrupt();
  return code;
}
