/*
 * Removes one installation of a screensaver in four steps, each needing the one before. The steps
 * are the screensaver file, then the user's screensaver setting, then the other files an
 * installation can have written, then the registry records and the installed-programs entry. What
 * to delete comes from the installed-files records of both hives and from the InstallFootprint's
 * known names, and every candidate must match the footprint. Only a screensaver file that stays
 * stops the run; later failures are logged and success is still reported.
 */
#include "install/uninstaller.h"

#include <algorithm>
#include <vector>

#include "base/platform_helpers.h"
#include "base/text.h"
#include "install/footprint.h"
#include "install/install_plan.h"
#include "install/registration.h"
#include "install/screensaver_setting.h"
#include "package/install_names.h"
#include "setup/install_log.h"

namespace lumiset {
namespace {

// The user's hive comes first, so its record is read, and its kept setting preferred, before the
// machine's.
constexpr RegistryRoot kRoots[] = {RegistryRoot::kCurrentUser, RegistryRoot::kLocalMachine};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('\\');
  // A path without a backslash has no folder and gives an empty string.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

const char* RootName(RegistryRoot root) {
  return root == RegistryRoot::kLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// One installed-files record as found.
struct Record {
  RegistryRoot root;
  std::vector<RecordedFile> files;
  std::optional<ScreensaverSetting> previous;
};

std::vector<Record> ReadRecords(Platform& p, const std::string& key) {
  std::vector<Record> records;
  for (RegistryRoot root : kRoots) {
    // A record counts when any one of these three values exists; a key with none of them is not
    // read at all.
    const bool present = p.RegistryValueExists(root, key, kRecordScreensaverValue) ||
                         p.RegistryValueExists(root, key, InstalledFileValueName(0)) ||
                         p.RegistryValueExists(root, key, kRecordPreviousPathPresentValue);
    if (!present) continue;
    records.push_back({root, ReadRecordedFiles(p, root, key), KeptPreviousSetting(p, root, key)});
  }
  return records;
}

// Removes the record's own values, then the key and the company's key when
// nothing else is left in them.
void DeleteRecord(Platform& p, RegistryRoot root, const std::string& key,
                  const std::string& company_key) {
  // Every name a record can hold is deleted by name, the kept setting and all twenty file slots
  // included. Any other value stays and keeps the key alive.
  std::vector<std::string> names = {kRecordScreensaverValue,
                                    kRecordLanguageValue,
                                    kRecordPreviousPathValue,
                                    kRecordPreviousPathPresentValue,
                                    kRecordPreviousActiveValue,
                                    kRecordPreviousActivePresentValue};
  for (size_t i = 0; i < kInstalledFileSlots; ++i) names.push_back(InstalledFileValueName(i));
  // A value already gone is what these deletions want.
  for (const std::string& name : names) p.DeleteRegistryValue(root, key, name).IgnoreError();
  // The company's key goes only with the record it held.
  for (const std::string& k : {key, company_key}) {
    // The record key is tried first. A key that is not empty, or not deleted, ends the loop, so
    // the company key is only tried once the record key is gone.
    if (!p.RegistryKeyIsEmpty(root, k) || !p.DeleteRegistryKey(root, k)) break;
  }
}

// The installed-programs entry, when its name is one this screensaver's
// installations give it; another product's entry of the same key stays.
void DeleteEntry(Platform& p, const UninstallTarget& target, const std::string& uninstall_folder) {
  constexpr RegistryRoot kMachine = RegistryRoot::kLocalMachine;
  const std::string key = UninstallEntryKeyPath(target.title);
  const EntryOwner owner = OwnerOfEntry(p, key, target.company, uninstall_folder);
  if (owner == EntryOwner::kNone) return;
  const std::string shown = p.ReadRegistryString(kMachine, key, kEntryDisplayName).value_or("");
  // Both must hold: the entry goes only when its owner is this package and its shown name equals
  // this screensaver's name in one of languages 1 to 8.
  bool ours = owner == EntryOwner::kThisPackage;
  bool named = false;
  for (int32_t language = 1; language <= 8; ++language) {
    named |= shown == LocalizedScreensaverName(target.title, language);
  }
  if (!ours || !named) {
    Log().Line("the installed-programs entry " + key + " (\"" + shown + "\" by \"" +
               p.ReadRegistryString(kMachine, key, kEntryPublisher).value_or("") +
               "\") is another program's: it stays");
    return;
  }
  // Only the values an installation writes are deleted; the key itself goes only when nothing else
  // is left in it.
  for (const char* value : kUninstallEntryValues) {
    p.DeleteRegistryValue(kMachine, key, value).IgnoreError();
  }
  if (p.RegistryKeyIsEmpty(kMachine, key)) {
    Log().IfFailed("delete the key", p.DeleteRegistryKey(kMachine, key));
  }
}

std::vector<std::string> OwnNames(Platform& p, const std::string& path) {
  // Lists each spelling the setting could hold for the screensaver: as given, in the native system
  // form, and, when the platform has one, the short name in both forms.
  std::vector<std::string> names = {path, ToNativeSystemPath(p, path)};
  if (std::optional<std::string> short_path = p.ShortPathName(path)) {
    names.push_back(*short_path);
    names.push_back(ToNativeSystemPath(p, *short_path));
  }
  return names;
}

}  // namespace

UninstallTarget TargetOfPackage(const PackageInfo& package) {
  // The package's own run removes nothing of itself afterwards, so no uninstaller file is held
  // back.
  return {package.company, package.title, package.scr_file_name, package.language, false};
}

bool InstallationFound(Platform& p, const PackageInfo& package, const MachineFacts& facts) {
  const InstallFootprint footprint(package.company, package.title, package.scr_file_name, facts);
  // Any one sign is enough: the screensaver file, a record in either hive, the uninstaller's
  // settings file, or an entry judged this package's.
  if (FileExists(p, footprint.screensaver_path())) return true;
  if (!ReadRecords(p, RecordKeyPath(package.company, package.title)).empty()) return true;
  const std::string& folder = footprint.uninstall_folder();
  if (!folder.empty() && FileExists(p, folder + "\\" + kUninstallSettingsName)) return true;
  return OwnerOfEntry(p, UninstallEntryKeyPath(package.title), package.company, folder) ==
         EntryOwner::kThisPackage;
}

bool Uninstall(const UninstallTarget& target, const MachineFacts& facts, Platform& p,
               Prompter& prompter) {
  const InstallFootprint footprint(target.company, target.title, target.scr_file_name, facts);
  const std::string key = RecordKeyPath(target.company, target.title);

  Log().Line("uninstall \"" + target.title + "\" by \"" + target.company + "\": the screensaver " +
             (target.scr_file_name.empty() ? std::string("file is not known")
                                           : footprint.screensaver_path()) +
             ", the uninstaller's folder " + footprint.uninstall_folder() +
             ", the record HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE\\" + key);

  // 1. The screensaver file: while it stays, nothing else changes.
  std::vector<std::string> own_names;
  if (!target.scr_file_name.empty()) {
    const std::string& scr = footprint.screensaver_path();
    own_names = OwnNames(p, scr);
    // A path that is a reparse point is not deleted, and the run goes on as if it were no
    // obstacle.
    if (PathIsFile(p, scr) && !p.IsReparsePoint(scr)) {
      p.SetNormalAttributes(scr).IgnoreError();
      // A failed removal stops the run only when the file still exists afterwards; a file already
      // gone counts as removed.
      if (Status removed = p.RemoveFile(scr); !removed && FileExists(p, scr)) {
        Log().Failed("delete " + scr, removed);
        prompter.Tell(Notice::kUninstallFailed, target.language);
        return false;
      }
      Log().Done("delete " + scr);
    }
  } else {
    Log().Line("the screensaver's file name is not known here: no screensaver file is deleted");
  }

  // 2. The setting, now that the file is gone.
  const std::vector<Record> records = ReadRecords(p, key);
  if (records.empty()) Log().Line("no record of installed files for " + key);
  // With the screensaver's name unknown, own_names stays empty and the setting is left as it is.
  if (!own_names.empty()) {
    std::optional<ScreensaverSetting> previous;
    // The first record that keeps a setting wins, the user's before the machine's; with none,
    // nullopt is passed on.
    for (const Record& r : records) {
      if (r.previous) {
        previous = r.previous;
        break;
      }
    }
    RestoreScreensaverSetting(p, own_names, previous,
                              WithBackslash(facts.windows_dir) + kSystemIniName);
  }

  // 3. The files, within the footprint only.
  std::vector<FootprintFile> to_delete;
  // Collects the deletions. The screensaver file was handled in step 1, and the uninstaller's own
  // folder is skipped when it removes itself. A path already queued is not queued twice.
  auto add = [&](const FootprintFile& f) {
    if (f.path == footprint.screensaver_path()) return;
    if (target.uninstaller_removes_itself && FolderOf(f.path) == footprint.uninstall_folder()) {
      return;
    }
    if (std::none_of(to_delete.begin(), to_delete.end(),
                     [&](const FootprintFile& d) { return d.path == f.path; })) {
      to_delete.push_back(f);
    }
  };
  for (const Record& r : records) {
    for (const RecordedFile& file : r.files) {
      // This is also the reason logged for a slot read with an empty path; for a real path, Match
      // may replace it.
      std::string refusal = "no path an installation writes is that long";
      if (file.path.empty()) {
        Log().Line("refused the entry " + InstalledFileValueName(file.slot) +
                   " of the record in " + RootName(r.root) + ": " + refusal +
                   "; the entry leaves the record");
      } else if (std::optional<FootprintFile> match = footprint.Match(p, file.path, &refusal)) {
        add(*match);
      } else {
        Log().Line("refused to delete " + file.path + " (" + InstalledFileValueName(file.slot) +
                   " of the record in " + RootName(r.root) + "): " + refusal +
                   "; the entry leaves the record");
      }
    }
  }
  // What an installation writes is known by name: what exists of it goes
  // too, so a lost record leaves nothing behind (the links of the scopes
  // that have a record, or of both when none has).
  const bool user_scope = records.empty() || std::any_of(records.begin(), records.end(), [](const Record& r) {
                            return r.root == RegistryRoot::kCurrentUser;
                          });
  const bool common_scope = records.empty() || std::any_of(records.begin(), records.end(), [](const Record& r) {
                              return r.root == RegistryRoot::kLocalMachine;
                            });
  // Every known footprint file that exists is a candidate too. A link is taken only for a scope
  // that has a record, or for both scopes when there is no record: with only a machine record, the
  // user's links stay.
  for (const FootprintFile& f : footprint.files()) {
    if (f.path == footprint.screensaver_path() || !PathIsFile(p, f.path)) continue;
    const bool is_link = f.path.ends_with(".lnk");
    const std::vector<FootprintFile> user_links = footprint.Links(false);
    const bool user_link = std::any_of(user_links.begin(), user_links.end(),
                                       [&](const FootprintFile& l) { return l.path == f.path; });
    // A link not among the user's links counts as a common one.
    if (is_link && !(user_link ? user_scope : common_scope)) continue;
    std::string refusal;
    if (footprint.Match(p, f.path, &refusal)) {
      add(f);
    } else {
      Log().Line("refused to delete " + f.path + ": " + refusal);
    }
  }
  // A file that fails to delete is logged, and the rest still go.
  for (const FootprintFile& f : to_delete) {
    if (Status removed = RemoveFootprintFile(p, f); !removed) {
      Log().Failed("delete " + f.path, removed);
    } else {
      Log().Done("delete " + f.path);
    }
  }

  // 4. The registry.
  const std::string company_key = CompanyKeyPath(target.company);
  // Records go only after the files, so a run cut short before here still finds what to delete the
  // next time.
  for (const Record& r : records) DeleteRecord(p, r.root, key, company_key);
  DeleteEntry(p, target, footprint.uninstall_folder());
  // This is reached also when some files failed to delete; only step 1 returns false.
  prompter.Tell(Notice::kUninstalled, target.language);
  return true;
}

}  // namespace lumiset
