#pragma once

// The runs of one package's installation as every front end drives them
// (the wizard, /q, /u and the default uninstaller): an unfinished earlier
// run undone first, then detect, plan and apply.

#include <cstdint>
#include <string>

#include "base/platform.h"
#include "install/apply.h"
#include "install/detect.h"
#include "install/plan.h"
#include "install/prompter.h"
#include "install/worker_link.h"
#include "package/install_model.h"
#include "setup/machine_facts.h"
#include "setup/package_info.h"
#include "setup/run_options.h"

namespace lumiset {

// The model of an installation of these names on this machine in `scope`,
// its links and record the user's or every user's.
InstallModel ModelOf(const std::string& company, const std::string& title,
                     const std::string& scr_file_name, InstallScope scope, bool all_users,
                     const MachineFacts& facts);

// Undoes (or finishes) a run of this installation that was killed midway,
// as its journal tells; nothing when there is none.
void RecoverUnfinishedRun(Platform& p, const InstallModel& model);

// Whether anything of an installation of the package in the run's scope is
// on the machine (Detected::Found), an unfinished run undone first.
bool InstallationFound(Platform& p, const PackageInfo& package, const RunOptions& run,
                       const MachineFacts& facts);

// What a run asks of an installation: its choices and the package's facts.
InstallRequest RequestOf(const RunOptions& run, const PackageInfo& package, Platform& p);

// The whole installation, on the calling thread (the worker's, with a
// page, or the user-interface thread of a run without windows).
InstallResult Install(const RunOptions& run, const PackageInfo& package,
                      const MachineFacts& facts, Platform& p, Prompter& prompter,
                      WorkerLink& link);

// Which installation to remove: the names it was made from.
struct UninstallTarget {
  std::string company;
  std::string title;
  // The screensaver's file name without ".scr"; empty when it is not known
  // from a source only administrators can write (no screensaver file is
  // then deleted).
  std::string scr_file_name;
  int32_t language = 1;
  // The default uninstaller removes its own files once it has ended.
  bool uninstaller_removes_itself = false;
  // The copy it is: the machine's, or the user's own.
  InstallScope scope = InstallScope::kMachine;
};

UninstallTarget TargetOfPackage(const PackageInfo& package, const RunOptions& run);

// Removes the installation of the target, whatever scope its links and
// record have, deleting only what such an installation can have written:
// every record entry outside the footprint is refused, logged and dropped.
// The screensaver file goes first; one that cannot go (in use) changes
// nothing. Tells the outcome as the run's shape allows.
InstallResult Uninstall(const UninstallTarget& target, const MachineFacts& facts, Platform& p,
                        Prompter& prompter);

}  // namespace lumiset
