#include "install/installation.h"

#include "base/text.h"
#include "setup/install_log.h"

namespace lumiset {

InstallModel ModelOf(const std::string& company, const std::string& title,
                     const std::string& scr_file_name, bool all_users, const MachineFacts& facts) {
  return InstallModel(company, title, scr_file_name, InstallScope::kMachine, all_users,
                      FoldersOf(facts));
}

void RecoverUnfinishedRun(Platform& p, const InstallModel& model) {
  if (std::optional<JournalContents> journal =
          Journal::Read(p, model.JournalRoot(), model.JournalKey())) {
    RecoverFromJournal(p, *journal, model.JournalRoot(), model.JournalKey());
  } else {
    // A run killed while it removed its journal may leave its key empty.
    Journal(p, model.JournalRoot(), model.JournalKey()).Remove(0);
  }
}

bool InstallationFound(Platform& p, const PackageInfo& package, const MachineFacts& facts) {
  const InstallModel model =
      ModelOf(package.company, package.title, package.scr_file_name, false, facts);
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
  request.installed_bytes = package.screensaver_size + package.uninstaller.size();
  request.version = package.version;
  request.about_url = package.about_url;
  request.date = p.LocalDate();
  request.companion = !package.companion_program.empty();
  if (!ShapeOf(run).may_ask) request.companion_wait_ms = kUnattendedCompanionWaitMs;
  return request;
}

InstallResult Install(const RunOptions& run, const PackageInfo& package,
                      const MachineFacts& facts, Platform& p, Prompter& prompter,
                      WorkerLink& link) {
  const InstallModel model =
      ModelOf(package.company, package.title, package.scr_file_name, run.all_users, facts);
  RecoverUnfinishedRun(p, model);
  const Detected detected = Detect(p, model, facts, package.language);
  StatusOr<Plan> plan = PlanInstall(model, detected, RequestOf(run, package, p));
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
  const FileSources sources{package.installer.get(), package.screensaver_block_offset,
                            package.screensaver_block_length, package.uninstaller,
                            package.companion_program};
  return Apply(plan.value(), sources, facts, p, prompter, link, "installation");
}

UninstallTarget TargetOfPackage(const PackageInfo& package) {
  return {package.company, package.title, package.scr_file_name, package.language, false};
}

InstallResult Uninstall(const UninstallTarget& target, const MachineFacts& facts, Platform& p,
                        Prompter& prompter) {
  const InstallModel model =
      ModelOf(target.company, target.title, target.scr_file_name, false, facts);
  RecoverUnfinishedRun(p, model);
  Log().Line("uninstall \"" + target.title + "\" by \"" + target.company + "\": the screensaver " +
             (target.scr_file_name.empty() ? std::string("file is not known here")
                                           : model.ScreensaverPath()) +
             ", the uninstaller's folder " + model.ProgramFolder() + ", the record " +
             model.RecordKey() + " of the user and of the machine");
  const Detected detected = Detect(p, model, facts, target.language);
  Plan plan = PlanUninstall(model, detected, {target.uninstaller_removes_itself});
  WorkerLink link;
  const FileSources none;
  InstallResult result = Apply(plan, none, facts, p, prompter, link, "uninstallation");
  prompter.Tell(result.outcome == InstallOutcome::Completed ? Notice::kUninstalled
                                                            : Notice::kUninstallFailed,
                target.language);
  return result;
}

}  // namespace lumiset
