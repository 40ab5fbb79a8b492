#pragma once

// A plan: the ordered list of what an installation or an uninstallation
// changes on the machine, made from the model and what detect found before
// anything changes. Each action says how to undo itself, so that a run that
// fails, is stopped or is killed leaves the machine as it found it; a plan
// is written to the log before it is applied, and is tested without a file
// system.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform.h"

namespace lumiset {

enum class ActionKind : uint8_t {
  // Writes `path` aside from `source` and puts it in the place of the name
  // in one step. A file that was there stays, under a second name, until
  // the commit; a rollback puts it back (or removes the new file when there
  // was none).
  kPlaceFile,
  // Moves `path` aside; deleted at the commit, moved back by a rollback.
  kRemoveFile,
  // Creates the folder `path` (missing when planned); a rollback removes it
  // again while it is empty.
  kMakeFolder,
  // Sets the registry value `root`\`path` `name` to `value` (an absent
  // value deletes it); a rollback sets `before` back.
  kSetValue,
  // Sets the initialization file `path`'s [`section`] `name` to
  // `value.text`; a rollback sets `before` back.
  kSetIni,
  // Creates the registry key `root`\`path` (missing when planned); a
  // rollback deletes it again while it is empty.
  kMakeKey,
  // Only noted in the journal, for the commit: the folder `path` and those
  // above it that are left empty go, up to the trusted `aside` (its root);
  // the key `root`\`path` goes when it is left empty.
  kPruneFolder,
  kPruneKey,
};

// Where a placed file's bytes come from.
enum class FileSource : uint8_t {
  kScreensaver,        // the package's screensaver block, decoded
  kUninstaller,        // the package's uninstaller
  kUninstallSettings,  // the uninstaller's settings, made by the plan (`bytes`)
  kLink,               // a shell link (`link`)
};

// A shell link's contents. The shell reads its target and working folder,
// and it is a 64-bit program: they name System32, never Sysnative.
struct LinkSpec {
  std::string target;
  std::string arguments;
  std::string description;
  std::string working_folder;
};

struct Action {
  ActionKind kind = ActionKind::kSetValue;
  std::string path;  // the file or folder, or the registry key
  // In the user's own folders, which the user's registry names: done only
  // as the user could do it (CheckUserItem, CheckUserFolder).
  bool user_item = false;

  // kPlaceFile
  FileSource source = FileSource::kScreensaver;
  LinkSpec link;
  std::vector<uint8_t> bytes;
  bool existed = false;  // a file was there when planned

  // kSetValue and kSetIni
  RegistryRoot root = RegistryRoot::kCurrentUser;
  std::string section;
  std::string name;
  RegistryValue value;
  RegistryValue before;
};

// What follows a plan once all of it is in place (the commit): nothing
// here can undo the run any more, and nothing here fails it.
struct AfterCommit {
  // Folders left empty by what the plan removed, each up to its trusted
  // root (outside it nothing is touched), in order.
  struct Prune {
    std::string folder;
    std::string root;
  };
  std::vector<Prune> folders;
  // Registry keys to delete when they are left empty, in order.
  std::vector<std::pair<RegistryRoot, std::string>> keys;
  // Tells running programs whether a screensaver is active, when the plan
  // changed the setting.
  bool notify = false;
  bool notify_active = false;
  // Runs the package's companion program, waiting at most this long.
  bool run_companion = false;
  uint32_t companion_wait_ms = kWaitWithoutEnd;
};

struct Plan {
  std::vector<Action> actions;
  AfterCommit after;
  // The journal this plan's run keeps, so that the next run can undo it
  // if it is killed.
  RegistryRoot journal_root = RegistryRoot::kLocalMachine;
  std::string journal_key;
  // What the run reports besides its actions: a Group Policy decides the
  // screensaver (so it was left alone); an earlier copy was there; why
  // recorded files were refused.
  bool policy_decides = false;
  bool earlier_copy = false;
  std::vector<std::string> notes;
};

// How long an unattended installation waits for its companion program.
inline constexpr uint32_t kUnattendedCompanionWaitMs = 120000;

// What an installation is asked for beyond its model: the run's choices
// and the package's facts.
struct InstallRequest {
  int32_t language = 1;
  bool activate = false;  // make it the active screensaver
  bool start_menu = false;
  bool desktop = false;
  bool uninstaller = false;  // the package carries one
  bool uninstaller_is_default = false;
  uint64_t installed_bytes = 0;  // the screensaver's and the uninstaller's
  std::string version;
  std::string about_url;
  CalendarDate date;
  bool companion = false;
  uint32_t companion_wait_ms = kWaitWithoutEnd;
};

// What an uninstallation is asked for.
struct UninstallRequest {
  // The default uninstaller removes its own two files once it has ended:
  // the plan leaves them.
  bool uninstaller_removes_itself = false;
};

class InstallModel;
struct Detected;

// The plan of an installation over what `detected` found; a failure, with
// nothing planned, when the installed-programs entry is another program's.
StatusOr<Plan> PlanInstall(const InstallModel& model, const Detected& detected,
                           const InstallRequest& request);
// The plan of an uninstallation of what `detected` found, within the
// footprint only.
Plan PlanUninstall(const InstallModel& model, const Detected& detected,
                   const UninstallRequest& request);

// One line of the log for an action: what it does, to what.
std::string DescribeAction(const Action& action);
// Writes the plan to the log, a line per action.
void LogPlan(const Plan& plan, std::string_view what);

}  // namespace lumiset
