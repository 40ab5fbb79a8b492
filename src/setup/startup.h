#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "base/platform.h"
#include "setup/machine_facts.h"
#include "setup/package_info.h"
#include "setup/run_options.h"
#include "setup/switches.h"

namespace lumiset {

// The message an interactive run shows for an installer whose package
// cannot be read; localized at + 100 * (language - 1).
inline constexpr int kDamagedInstallerString = 8004;

// Everything start-up settles before any window: the machine, the package,
// the run options and what to do.
struct StartUpResult {
  MachineFacts facts;
  RunOptions options;
  std::optional<PackageInfo> package;  // absent when it cannot be read
  Status damage;                       // why it cannot be read
  int32_t language = 1;                // the package's, else the user's
  RunMode mode = RunMode::kInstall;
};

// Start-up from the command line to the run-mode decision: gathers the
// machine facts, loads the package and applies the switches of
// `command_line` over its defaults. RunMode::kDamaged when the package
// cannot be read (the switches still say whether anyone may be told);
// nullopt when the system folder is unknown, and the process then ends.
// Whether this package's screensaver is where the run's scope puts it.
bool InstalledCopyExists(Platform& p, const PackageInfo& package, const RunOptions& options,
                         const MachineFacts& facts);

// Whether anything of an installation of the package in the run's scope is
// on the machine.
using InstallationFinder = std::function<bool(
    Platform& p, const PackageInfo& package, const RunOptions& options, const MachineFacts& facts)>;

std::optional<StartUpResult> StartUp(Platform& p, std::string_view command_line,
                                     bool vista_or_later,
                                     const InstallationFinder& installed = InstalledCopyExists);

}  // namespace lumiset
