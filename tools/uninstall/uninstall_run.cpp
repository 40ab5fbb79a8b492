/*
 * Holds the default uninstaller's work apart from Win32: reading its command line, finding the
 * installation its settings file names, and uninstalling, reactivating the screensaver or deleting
 * the uninstaller's own files. ReadUninstallerSettings gates all three actions:
 * RunDefaultUninstaller, ActivateInstalledScreensaver and RemoveUninstallerFiles each call it
 * first and do nothing when it returns nullopt. CleanupArguments writes the rerun's command line
 * in exactly the form that ParseUninstallerArguments reads back.
 */
#include "uninstall_run.h"

#include <algorithm>
#include <charconv>

#include "base/language.h"
#include "base/platform_helpers.h"
#include "base/text.h"
#include "base/exit_codes.h"
#include "install/footprint.h"
#include "install/installation.h"
#include "install/registration.h"
#include "install/screensaver_setting.h"
#include "package/install_names.h"
#include "package/setup_record.h"
#include "setup/install_log.h"
#include "setup/switches.h"

namespace lumiset {
namespace {

constexpr char kScrExtension[] = ".scr";



// The screensaver's name from the installed-programs entry, whose icon is
// the installed screensaver, when the entry is this installation's.
std::string ScreensaverNameFromEntry(Platform& p, const MachineFacts& facts,
                                     const InstallModel& model) {
  // A missing value reads as empty text.
  const std::string icon =
      p.ReadRegistryString(model.EntryRoot(), model.EntryKey(), kEntryDisplayIcon).value_or("");
  const std::string folder = ToNativeSystemPath(facts.system_dir, facts.wow64);
  // The icon must sit in the system folder as ToNativeSystemPath gives it for this process's WOW64
  // state; the comparison ignores letter case.
  if (FoldPathCase(FolderOf(icon)) != FoldPathCase(folder)) return {};
  const std::string name = NameOf(icon);
  if (!AsciiLower(name).ends_with(kScrExtension)) return {};
  // The extension test runs on lowered text, but the stem keeps its case: "Aurora.SCR" passes, and
  // sizeof gives 5 for ".scr" plus its terminator, so 4 characters go and "Aurora" stays.
  std::string stem = name.substr(0, name.size() - (sizeof kScrExtension - 1));
  return NameProblem(stem) ? std::string() : stem;
}

// The whole text must be a number in the known language range, otherwise 0, which callers treat as
// unknown: "" and "3x" both give 0.
int32_t LanguageOf(const std::string& text) {
  int32_t language = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), language);
  if (error == std::errc() && end == text.data() + text.size() && language >= kEnglish &&
      language <= kRussian) {
    return language;
  }
  return 0;
}


}  // namespace

UninstallerArguments ParseUninstallerArguments(std::string_view command_line) {
  UninstallerArguments parsed;
  const std::string arguments = ArgumentsOf(command_line);
  const std::string lowered = AsciiLower(arguments);
  const std::string_view cleanup = kCleanupSwitch;
  // The switch matches in any letter case, but only at the very start and followed by nothing or a
  // space; "/lumiset-remove-uninstallerX" falls through to the ordinary switches.
  if (lowered.starts_with(cleanup) &&
      (lowered.size() == cleanup.size() || lowered[cleanup.size()] == ' ')) {
    // "<switch> <handle> <handle> "<path>"", exactly as CleanupArguments
    // writes it.
    parsed.cleanup_switch = true;
    // The rest is cut from the original text, not the lowered one, so the path keeps its case;
    // std::min gives an empty rest when the switch stands alone, and the parse below then fails.
    const std::string_view rest =
        std::string_view(arguments).substr(std::min(arguments.size(), cleanup.size() + 1));
    CleanupRequest request;
    const char* const last = rest.data() + rest.size();
    const auto [middle, error] = std::from_chars(rest.data(), last, request.process_handle);
    // The first handle must be followed by exactly one space; otherwise the second parse starts at
    // the end and fails.
    const bool blank = error == std::errc() && middle != last && *middle == ' ';
    const auto [end, copy_error] =
        std::from_chars(blank ? middle + 1 : last, last, request.copy_handle);
    const std::string_view path(end, static_cast<size_t>(last - end));
    // Trace: rest `12 34 "C:\P\Uninstall.exe"` gives handles 12 and 34 and path `
    // "C:\P\Uninstall.exe"`; size > 3 requires at least one character between the quotes, and
    // substr(2, size - 3) drops the leading space and quote and the closing quote.
    if (blank && copy_error == std::errc() && path.size() > 3 && path.starts_with(" \"") &&
        path.ends_with('"')) {
      request.uninstaller_path = std::string(path.substr(2, path.size() - 3));
      // A quote inside the path means extra text, so cleanup stays empty while cleanup_switch
      // stays true, and the caller can tell a rerun with bad arguments from an ordinary run.
      if (request.uninstaller_path.find('"') == std::string::npos) parsed.cleanup = request;
    }
    return parsed;
  }
  std::string rest = arguments;
  // The log switch is taken out of rest first, so the searches below see only what TakeLogSwitch
  // leaves.
  parsed.log_path = TakeLogSwitch(rest);
  // A plain substring search: "/Quiet" also counts.
  parsed.quiet = AsciiLower(rest).find("/q") != std::string::npos;
  parsed.activate = AsciiLower(rest).find(kActivateSwitch) != std::string::npos;
  return parsed;
}

std::string CleanupArguments(const CleanupRequest& request) {
  // The path is quoted without escaping; the parser rejects any path that contains a quote.
  return std::string(kCleanupSwitch) + " " + std::to_string(request.process_handle) + " " +
         std::to_string(request.copy_handle) + " \"" + request.uninstaller_path + "\"";
}

int ExitCodeOf(UninstallOutcome outcome) {
  return outcome == UninstallOutcome::kRemoved ? kExitSucceeded : kExitFailed;
}

std::optional<UninstallTarget> ReadUninstallerSettings(Platform& p, const MachineFacts& facts,
                                                       const std::string& program_path,
                                                       Notice* why) {
  const std::string folder = FolderOf(program_path);
  const std::string settings = folder + "\\" + kUninstallSettingsFileName;
  UninstallTarget target;
  target.company = p.ReadIniString(settings, kUninstallSection, kCompanyKey);
  target.title = p.ReadIniString(settings, kUninstallSection, kTitleKey);
  target.scr_file_name = p.ReadIniString(settings, kUninstallSection, kScrFileKey);
  // A path without a folder part, or a company or title that NameProblem rejects, leaves nothing
  // to locate the installation by.
  if (folder.empty() || NameProblem(target.company) || NameProblem(target.title)) {
    Log().Line("the uninstall information " + settings + " is missing or incomplete");
    *why = Notice::kSettingsMissing;
    return std::nullopt;
  }
  // The machine's copy, or the user's own: whichever folder it runs from.
  const std::string here = ComparablePath(p, folder);
  std::string expected;
  bool found = false;
  // The machine scope is tried first and the first match wins; each non-empty folder that fails to
  // match is added to expected for the log line, as "A or B".
  for (const InstallScope scope : {InstallScope::kMachine, InstallScope::kPerUser}) {
    const std::string at =
        ModelOf(target.company, target.title, "", scope, false, facts).ProgramFolder();
    if (at.empty()) continue;
    // Both sides pass through ComparablePath, so the folders compare in the same form.
    if (ComparablePath(p, at) == here) {
      target.scope = scope;
      found = true;
      break;
    }
    expected += (expected.empty() ? "" : " or ") + at;
  }
  if (!found) {
    Log().Line("this uninstaller runs from " + folder + ", not from " + expected +
               ", where its installation put it: nothing is removed");
    *why = Notice::kNotInItsFolder;
    return std::nullopt;
  }
  const InstallModel model =
      ModelOf(target.company, target.title, "", target.scope, false, facts);
  // An empty screensaver name is recovered from the installed-programs entry only for a machine
  // installation; it may still come back empty, which ActivateInstalledScreensaver then refuses.
  if (target.scr_file_name.empty() && target.scope == InstallScope::kMachine) {
    target.scr_file_name = ScreensaverNameFromEntry(p, facts, model);
  } else if (const std::optional<std::string> problem = NameProblem(target.scr_file_name)) {
    // No installation writes such a name: the file was changed, and says
    // nothing this uninstaller can act on.
    Log().Line("the uninstall information " + settings + " names the screensaver \"" +
               target.scr_file_name + "\", which no installation writes (" + *problem +
               "): nothing is removed");
    *why = Notice::kSettingsMissing;
    return std::nullopt;
  }
  // The language falls back in order: the settings file, then the user's record in the registry,
  // then the user's own language through ChooseLanguage.
  target.language = LanguageOf(p.ReadIniString(settings, kUninstallSection, kLanguageKey));
  if (target.language == 0) {
    target.language = LanguageOf(
        p.ReadRegistryString(RegistryRoot::kCurrentUser, model.RecordKey(), kRecordLanguageValue)
            .value_or(""));
  }
  if (target.language == 0) target.language = ChooseLanguage(0, facts.user_lang_id);
  target.uninstaller_removes_itself = RemovesItself(program_path);
  return target;
}

UninstallOutcome RunDefaultUninstaller(Platform& p, const MachineFacts& facts,
                                       const std::string& program_path, bool quiet,
                                       const ConfirmRemoval& confirm, PromptUi& ui) {
  // Under /q nothing may wait for a person: not even a failure is shown.
  Prompter prompter(RunShape{!quiet, !quiet, !quiet, !quiet}, ui, p);
  Notice why = Notice::kSettingsMissing;
  const std::optional<UninstallTarget> target =
      ReadUninstallerSettings(p, facts, program_path, &why);
  if (!target) {
    // No installation language is known here, so the notice uses the user's language.
    prompter.Tell(why, ChooseLanguage(0, facts.user_lang_id));
    return UninstallOutcome::kFailed;
  }
  // Under quiet no one is asked, so the removal goes ahead at once.
  if (!quiet && !confirm(target->title, target->language)) {
    Log().Line("the user declined the removal");
    return UninstallOutcome::kDeclined;
  }
  return Uninstall(*target, facts, p, prompter).outcome == InstallOutcome::Completed
             ? UninstallOutcome::kRemoved
             : UninstallOutcome::kFailed;
}

bool ActivateInstalledScreensaver(Platform& p, const MachineFacts& facts,
                                  const std::string& program_path) {
  Notice why = Notice::kSettingsMissing;
  const std::optional<UninstallTarget> target =
      ReadUninstallerSettings(p, facts, program_path, &why);
  if (!target) return false;
  const InstallModel model = ModelOf(target->company, target->title, target->scr_file_name,
                                     target->scope, false, facts);
  const std::string scr = model.ScreensaverPath();
  // With an empty name the path names no screensaver file, so both cases stop here without
  // changes.
  if (target->scr_file_name.empty() || !PathIsFile(p, scr)) {
    Log().Line("the screensaver " + scr + " is not there: nothing is changed");
    return false;
  }
  if (ScreensaverSetByPolicy(p)) {
    Log().Line("a Group Policy sets the screensaver on this computer: it decides which one runs");
  }
  // The long, public and, where the system gives one, short form of the path are passed as this
  // installation's own names.
  std::vector<std::string> own_names = {scr, model.ScreensaverPublicPath()};
  if (std::optional<std::string> short_path = p.ShortPathName(scr)) own_names.push_back(*short_path);
  // The user's own setting only: the record beside it is the user's too.
  const Status set = ActivateScreensaver(p, model.ScreensaverPublicPath(), own_names,
                                         RegistryRoot::kCurrentUser, model.RecordKey());
  Log().IfFailed("make " + model.ScreensaverPublicPath() + " the active screensaver", set);
  if (set.ok()) Log().Line("the active screensaver is now " + model.ScreensaverPublicPath());
  return set.ok();
}

bool RemovesItself(const std::string& program_path) {
  // A bare "Uninstall.exe" with no folder is false; "C:\X\UNINSTALL.EXE" is true, since names
  // compare in lower case.
  return !FolderOf(program_path).empty() &&
         AsciiLower(NameOf(program_path)) == AsciiLower(kUninstallerFileName);
}

bool RemoveUninstallerFiles(Platform& p, const MachineFacts& facts,
                            const std::string& uninstaller_path) {
  // A renamed copy deletes nothing.
  if (!RemovesItself(uninstaller_path)) return false;
  Notice why = Notice::kSettingsMissing;
  const std::optional<UninstallTarget> target =
      ReadUninstallerSettings(p, facts, uninstaller_path, &why);
  if (!target) return false;
  const InstallModel model =
      ModelOf(target->company, target->title, "", target->scope, false, facts);
  // The settings go first: the folders go with the last file.
  for (const std::string& path : {model.UninstallSettingsPath(), model.UninstallerPath()}) {
    // Absent files and reparse points are skipped, so no link is followed to another file.
    if (!PathIsFile(p, path) || p.IsReparsePoint(path)) continue;
    // Attributes are reset first so a read-only file can still be deleted; failures are ignored
    // because the result is judged only at the end.
    p.SetNormalAttributes(path).IgnoreError();
    p.RemoveFile(path).IgnoreError();
  }
  // Empty folders are pruned from the program folder up to the program root.
  PruneEmptyFolders(p, model.ProgramFolder(), model.ProgramRoot());
  // Success means only that the uninstaller's path is gone, whatever became of the settings file.
  return !FileExists(p, uninstaller_path);
}

}  // namespace lumiset
