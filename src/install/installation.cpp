/*
 * Runs one package's installation or uninstallation the same way each time: it builds the
 * InstallModel from the names, the scope and the machine's folders, recovers a run its journal
 * shows was cut short, detects what is on the machine, plans, and applies the plan. Recovery has
 * to come before Detect, so that detection sees the machine without the half-done changes of a
 * killed run. InstallationFound goes only as far as detection. RequestOf turns the run's choices
 * and the package's facts into the request that PlanInstall reads.
 */
#include "install/installation.h"

#include "base/platform_helpers.h"
#include "base/text.h"
#include "package/default_uninstaller.h"
#include "setup/install_log.h"

namespace lumiset {

InstallModel ModelOf(const std::string& company, const std::string& title,
                     const std::string& scr_file_name, InstallScope scope, bool all_users,
                     const MachineFacts& facts) {
  return InstallModel(company, title, scr_file_name, scope, all_users, FoldersOf(facts));
}

namespace {

// Says in the log when the package is installed in the other scope too:
// that copy stays as it is, and its own uninstaller removes it. A machine
// run looks only at the user's entry, never into the user's folders.
void LogOtherCopy(Platform& p, const InstallModel& model, const MachineFacts& facts) {
  if (model.scope() == InstallScope::kMachine) {
    // The other scope's model is built only to ask for its entry key or its screensaver path;
    // neither run reads anything else of it.
    const InstallModel user = ModelOf(model.company(), model.title(), model.scr_file_name(),
                                      InstallScope::kPerUser, false, facts);
    if (p.RegistryKeyExists(user.EntryRoot(), user.EntryKey())) {
      Log().Line("a copy for this user alone is installed too (its entry " + user.EntryKey() +
                 " in HKEY_CURRENT_USER): this run is for the machine's copy and leaves it");
    }
  } else {
    const InstallModel machine = ModelOf(model.company(), model.title(), model.scr_file_name(),
                                         InstallScope::kMachine, false, facts);
    if (FileExists(p, machine.ScreensaverPath())) {
      Log().Line("a copy for the machine is installed too (" + machine.ScreensaverPath() +
                 "): this run is for the copy of this user alone and leaves it");
    }
  }
}

}  // namespace

void RecoverUnfinishedRun(Platform& p, const InstallModel& model) {
  // Read gives nullopt only when the state value is missing. Remove deletes that value last, so no
  // entries are left either, and Remove(0) only prunes the keys left empty.
  if (std::optional<JournalContents> journal =
          Journal::Read(p, model.JournalRoot(), model.JournalKey())) {
    RecoverFromJournal(p, *journal, model.JournalRoot(), model.JournalKey());
  } else {
    // A run killed while it removed its journal may leave its key empty.
    Journal(p, model.JournalRoot(), model.JournalKey()).Remove(0);
  }
}

bool InstallationFound(Platform& p, const PackageInfo& package, const RunOptions& run,
                       const MachineFacts& facts) {
  const InstallModel model =
      ModelOf(package.company, package.title, package.scr_file_name, run.scope, false, facts);
  RecoverUnfinishedRun(p, model);
  return Detect(p, model, facts, package.language).Found();
}

InstallRequest RequestOf(const RunOptions& run, const PackageInfo& package, Platform& p) {
  InstallRequest request;
  request.language = package.language;
  // For all users nobody's own setting changes unless asked for by name.
  request.activate =
      run.choices.set_as_default && (!run.all_users || run.set_as_default_explicit);
  request.start_menu = run.choices.start_menu_entry;
  request.desktop = run.choices.desktop_icon;
  request.uninstaller = !package.uninstaller.empty();
  request.uninstaller_is_default = package.uninstaller_is_default;
  // The size of the uninstaller's settings file is not counted here: PlanInstall adds it before
  // rounding up to KiB for the entry.
  request.installed_bytes = package.screensaver_size + package.uninstaller.size();
  request.version = package.version;
  request.about_url = package.about_url;
  request.date = p.LocalDate();
  request.companion = !package.companion_program.empty();
  // A run that cannot ask waits at most two minutes for the companion; otherwise the request keeps
  // its own default wait.
  if (!ShapeOf(run).may_ask) request.companion_wait_ms = kUnattendedCompanionWaitMs;
  return request;
}

InstallResult Install(const RunOptions& run, const PackageInfo& package,
                      const MachineFacts& facts, Platform& p, Prompter& prompter,
                      WorkerLink& link) {
  const InstallModel model = ModelOf(package.company, package.title, package.scr_file_name,
                                     run.scope, run.all_users, facts);
  RecoverUnfinishedRun(p, model);
  LogOtherCopy(p, model, facts);
  const Detected detected = Detect(p, model, facts, package.language);
  StatusOr<Plan> plan = PlanInstall(model, detected, RequestOf(run, package, p));
  // PlanInstall refuses only when the uninstaller would take the installed-programs entry of
  // another program. Apply has not run at that point, so the log's "nothing was changed" holds.
  if (!plan) {
    InstallResult refused;
    refused.outcome = InstallOutcome::Failed;
    refused.failed_step = "plan the installation";
    refused.failure = plan.status();
    Log().Failed(refused.failed_step, refused.failure);
    Log().Line("nothing was changed: uninstall the other program first, or give this "
               "screensaver another title");
    return refused;
  }
  // A user's own copy of the default uninstaller must run without asking
  // for an administrator, or the user could neither remove nor activate it.
  const std::vector<uint8_t> users_uninstaller =
      model.scope() == InstallScope::kPerUser && package.uninstaller_is_default
          ? WithUsersRights(package.uninstaller)
          : std::vector<uint8_t>();
  // The spans point into the package and into users_uninstaller, so both must outlive Apply. When
  // the rewritten copy is empty, the package's own uninstaller bytes are used.
  const FileSources sources{
      package.installer.get(), package.screensaver_block_offset, package.screensaver_block_length,
      users_uninstaller.empty() ? std::span<const uint8_t>(package.uninstaller)
                                : std::span<const uint8_t>(users_uninstaller),
      package.companion_program};
  InstallResult result = Apply(plan.value(), sources, facts, p, prompter, link, "installation");
  // Set after Apply, so it is filled in whatever outcome Apply returns.
  result.per_user = model.scope() == InstallScope::kPerUser;
  return result;
}

UninstallTarget TargetOfPackage(const PackageInfo& package, const RunOptions& run) {
  // A package run is never the default uninstaller removing itself, so uninstaller_removes_itself
  // is false.
  return {package.company, package.title, package.scr_file_name, package.language, false,
          run.scope};
}

InstallResult Uninstall(const UninstallTarget& target, const MachineFacts& facts, Platform& p,
                        Prompter& prompter) {
  const InstallModel model =
      ModelOf(target.company, target.title, target.scr_file_name, target.scope, false, facts);
  RecoverUnfinishedRun(p, model);
  LogOtherCopy(p, model, facts);
  // Logged before detection, so the log shows what was targeted even when nothing is found.
  Log().Line(std::string(target.scope == InstallScope::kPerUser ? "the copy of this user alone: "
                                                                : "the machine's copy: ") +
             "uninstall \"" + target.title + "\" by \"" + target.company + "\": the screensaver " +
             (target.scr_file_name.empty() ? std::string("file is not known here")
                                           : model.ScreensaverPath()) +
             ", the uninstaller's folder " + model.ProgramFolder() + ", the record " +
             model.RecordKey() + " of the user and of the machine");
  const Detected detected = Detect(p, model, facts, target.language);
  // Unlike PlanInstall this cannot refuse: another program's entry is left in place and only
  // noted.
  Plan plan = PlanUninstall(model, detected, {target.uninstaller_removes_itself});
  // An uninstall plan only removes files and sets or deletes values, so there is no worker page to
  // report to and no file bytes to place.
  WorkerLink link;
  const FileSources none;
  InstallResult result = Apply(plan, none, facts, p, prompter, link, "uninstallation");
  // The notice is sent whatever the outcome; the prompter decides, by the run's shape, whether it
  // is shown.
  prompter.Tell(result.outcome == InstallOutcome::Completed ? Notice::kUninstalled
                                                            : Notice::kUninstallFailed,
                target.language);
  return result;
}

}  // namespace lumiset
