#pragma once

// Apply: runs a plan, installation or uninstallation alike, all or nothing.
// Each step is noted in the journal before it is done; a step that fails is
// put to the prompter (retried, or given up); a step given up, or a stop
// the user confirmed, undoes every step done, latest first, so that the
// earlier screensaver, setting, record, entry, links and uninstaller are as
// they were and nothing new is left. Once every step is done the run
// commits: the files set aside are deleted and nothing can undo it any
// more; then come the steps no failure can fail (empty folders and keys,
// the screensaver notice, the companion program).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/platform.h"
#include "install/plan.h"
#include "install/prompter.h"
#include "install/worker_link.h"
#include "setup/machine_facts.h"

namespace lumiset {

// How a run ended, as the progress page hands it to the wizard.
enum class InstallOutcome : int32_t { Completed = 0, Failed = 1, Interrupted = 2 };

// How an installation or an uninstallation came out.
struct InstallResult {
  InstallOutcome outcome = InstallOutcome::Completed;
  // The screensaver block is damaged: the installer is, and no retry helps.
  bool damaged = false;
  // A screensaver of this name was there before, and is as it was unless
  // the run completed.
  bool earlier_copy = false;
  // The setting was left alone because a Group Policy decides it.
  bool policy_decides = false;
  // The installation is the user's own: the Screen Saver Settings dialog
  // does not list it, and the completed page says where it is instead.
  bool per_user = false;
  // The first step that failed and why; empty when none did.
  std::string failed_step;
  Status failure;
};

// The progress values: decoding the screensaver runs from the start to
// kProgressPlaced, the other steps to kProgressDone.
inline constexpr int32_t kProgressStart = 3;
inline constexpr int32_t kProgressPlaced = 80;
inline constexpr int32_t kProgressDone = 98;

// Where placed files' bytes come from: the held installer file and where
// its screensaver block lies, and the package's programs.
struct FileSources {
  ReadableFile* installer = nullptr;
  uint64_t screensaver_offset = 0;
  uint64_t screensaver_length = 0;
  std::span<const uint8_t> uninstaller;
  std::span<const uint8_t> companion;
};

// Applies `plan` on the calling thread (the installation worker for an
// installation): progress and the stop check go through `link`, failures
// to `prompter`. `what` names the run in the log ("installation").
InstallResult Apply(const Plan& plan, const FileSources& sources, const MachineFacts& facts,
                    Platform& p, Prompter& prompter, WorkerLink& link, std::string_view what);

}  // namespace lumiset
