#pragma once

#include <string>
#include <vector>

#include "commands/exit_codes.h"
#include "host/console.h"

namespace lumipack {

// Runs `lumipack` with UTF-8 arguments (the program name first) and returns
// the exit code.
int RunLumipack(const std::vector<std::string>& args, Console& console);

}  // namespace lumipack
