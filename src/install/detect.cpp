/*
 * Reads, once, what the machine holds of one package's installation into a Detected value, which
 * planning then reads in place of the machine. It notes which of the paths and keys a plan may
 * touch exist, storing them case-folded so that the lookup methods fold their argument the same
 * way. It reads the uninstaller's settings, the installed-programs entry and each root's record,
 * matching every recorded file against the footprint. It also collects footprint files outside any
 * record, the other scope's recorded files, the screensaver setting, system.ini's value and the
 * spellings under which the setting may name the screensaver.
 */
#include "install/detect.h"

#include <algorithm>

#include "base/platform_helpers.h"
#include "base/text.h"
#include "install/footprint.h"
#include "install/screensaver_setting.h"
#include "package/install_names.h"

namespace lumiset {
namespace {

// The user's root comes first, so records and judged files keep that order.
constexpr RegistryRoot kRoots[] = {RegistryRoot::kCurrentUser, RegistryRoot::kLocalMachine};


// Every name a record may hold, its file slots included.
std::vector<std::string> RecordValueNames() {
  // Read back whole, absent ones included, so that a plan can restore each value as it stood.
  std::vector<std::string> names = {kRecordScreensaverValue,
                                    kRecordLanguageValue,
                                    kRecordPreviousPathValue,
                                    kRecordPreviousPathPresentValue,
                                    kRecordPreviousActiveValue,
                                    kRecordPreviousActivePresentValue};
  for (size_t i = 0; i < kInstalledFileSlots; ++i) names.push_back(InstalledFileValueName(i));
  return names;
}

}  // namespace

bool Detected::Exists(const std::string& path) const {
  // An empty path never counts; folding lets "C:\Foo" and "c:\FOO" find the same entry.
  return !path.empty() && existing.count(FoldPathCase(path)) != 0;
}

namespace {

std::string KeyName(RegistryRoot root, const std::string& key) {
  // The prefix keeps one key name under two roots apart, e.g. "u:software\x" against
  // "m:software\x".
  return (root == RegistryRoot::kLocalMachine ? "m:" : "u:") + FoldPathCase(key);
}

}  // namespace

bool Detected::KeyExists(RegistryRoot root, const std::string& key) const {
  return existing_keys.count(KeyName(root, key)) != 0;
}

bool Detected::OtherCopyOwns(const std::string& path) const {
  return !path.empty() && other_copy_files.count(FoldPathCase(path)) != 0;
}

bool Detected::Found() const {
  // An unfinished journal or unrecorded footprint files alone do not make this true.
  return screensaver_present || !records.empty() || settings_present ||
         entry_owner == EntryOwner::kThisPackage;
}

Detected Detect(Platform& p, const InstallModel& model, const MachineFacts& facts,
                int32_t language) {
  Detected d;
  d.unfinished = Journal::Read(p, model.JournalRoot(), model.JournalKey());

  auto note = [&](const std::string& path) {
    if (!path.empty() && p.QueryPath(path)) d.existing.insert(FoldPathCase(path));
  };
  // `path` and each folder above it.
  auto note_folders = [&](const std::string& path, const std::string& root) {
    // An empty root means that place is not in use, so nothing of it is noted.
    if (root.empty()) return;
    // The loop stops at three characters or fewer, so a drive root is never noted: "C:\A\B" notes
    // "C:\A\B" and "C:\A", then FolderOf gives "C:" and the loop ends.
    for (std::string at = path; at.size() > 3; at = FolderOf(at)) note(at);
  };
  const std::vector<FootprintFile> footprint = FootprintOf(model);
  for (const FootprintFile& file : footprint) note(file.path);
  note_folders(model.ProgramFolder(), model.ProgramRoot());
  // Links may lie in the user's or the all-users Start menu, so both are noted.
  for (const bool all_users : {false, true}) {
    const InstallModel links(model.company(), model.title(), model.scr_file_name(),
                             model.scope(), all_users, model.folders());
    note_folders(links.StartMenuFolder(language), links.ProgramsFolder());
  }
  d.screensaver_present = d.Exists(model.ScreensaverPath());
  // The keys a plan writes into, and each above them.
  const auto note_keys = [&](RegistryRoot root, const std::string& key) {
    // A name without a backslash ends the loop: "Software\A\B" notes itself and "Software\A",
    // never "Software" alone.
    for (std::string at = key; at.find('\\') != std::string::npos; at = FolderOf(at)) {
      if (p.RegistryKeyExists(root, at)) d.existing_keys.insert(KeyName(root, at));
    }
  };
  for (const RegistryRoot root : kRoots) note_keys(root, model.RecordKey());
  note_keys(model.EntryRoot(), model.EntryKey());
  note_keys(RegistryRoot::kCurrentUser, kDesktopKey);

  // The settings of an earlier installation, which only administrators can
  // write for the machine scope, name the screensaver file it placed.
  const std::string settings = model.UninstallSettingsPath();
  d.settings_present = PathIsFile(p, settings);
  if (d.settings_present) {
    const std::string name = p.ReadIniString(settings, kUninstallSection, kScrFileKey);
    // Only a name NameProblem accepts is kept; its screensaver path is then noted like the
    // footprint's.
    if (!name.empty() && !NameProblem(name)) {
      d.earlier_scr_file_name = name;
      note(model.ScreensaverPathOf(name));
    }
  }

  const RegistryRoot entry_root = model.EntryRoot();
  const std::string entry_key = model.EntryKey();
  d.entry_owner = OwnerOfEntry(p, entry_root, entry_key, model.company(), model.ProgramFolder());
  d.entry_publisher = p.ReadRegistryString(entry_root, entry_key, kEntryPublisher).value_or("");
  for (const char* name : kUninstallEntryValues) {
    d.entry.emplace_back(name, p.ReadRegistryValue(entry_root, entry_key, name));
  }

  const std::string record_key = model.RecordKey();
  const std::vector<std::string> record_names = RecordValueNames();
  for (const RegistryRoot root : kRoots) {
    // Any one of these three values marks a record as present in that root.
    const bool present = p.RegistryValueExists(root, record_key, kRecordScreensaverValue) ||
                         p.RegistryValueExists(root, record_key, InstalledFileValueName(0)) ||
                         p.RegistryValueExists(root, record_key, kRecordPreviousPathPresentValue);
    if (!present) continue;
    DetectedRecord record;
    record.root = root;
    record.files = ReadRecordedFiles(p, root, record_key);
    record.kept_setting = KeptPreviousSetting(p, root, record_key);
    if (record.kept_setting && record.kept_setting->path) {
      // The kept path is checked in its Sysnative form when facts.wow64 is set.
      record.kept_file_present =
          PathIsFile(p, ToSysnativePath(*record.kept_setting->path, facts.wow64));
    }
    for (const std::string& name : record_names) {
      record.values.emplace_back(name, p.ReadRegistryValue(root, record_key, name));
    }
    for (const RecordedFile& file : record.files) {
      JudgedFile judged{root, file.slot, file.path, std::nullopt, {}};
      // An empty recorded path is refused without matching it against the footprint.
      if (file.path.empty()) {
        judged.refusal = "no path an installation writes is that long";
      } else {
        judged.match = MatchFootprint(p, facts, footprint, file.path, &judged.refusal);
      }
      d.judged.push_back(std::move(judged));
    }
    d.records.push_back(std::move(record));
  }
  // What an installation writes is known by name: what exists of it counts
  // too, so a lost record leaves nothing behind.
  for (const FootprintFile& file : footprint) {
    // The screensaver path is skipped; screensaver_present reports it instead.
    if (!d.Exists(file.path) || file.path == model.ScreensaverPath()) continue;
    JudgedFile found{RegistryRoot::kCurrentUser, 0, file.path, std::nullopt, {}};
    found.match = MatchFootprint(p, facts, footprint, file.path, &found.refusal);
    d.unrecorded.push_back(std::move(found));
  }

  // The other scope's records, read from the registry only: a machine run
  // never reads the user's folders.
  const InstallModel other(model.company(), model.title(), model.scr_file_name(),
                           model.scope() == InstallScope::kMachine ? InstallScope::kPerUser
                                                                   : InstallScope::kMachine,
                           false, model.folders());
  // This record key belongs to the opposite scope, and only the registry is read through it.
  for (const RegistryRoot root : kRoots) {
    for (const RecordedFile& file : ReadRecordedFiles(p, root, other.RecordKey())) {
      if (!file.path.empty()) d.other_copy_files.insert(FoldPathCase(file.path));
    }
  }

  d.setting_path = p.ReadRegistryValue(RegistryRoot::kCurrentUser, kDesktopKey,
                                       kScreensaverPathValue);
  d.setting_active = p.ReadRegistryValue(RegistryRoot::kCurrentUser, kDesktopKey,
                                         kScreenSaveActiveValue);
  d.system_ini = WithBackslash(facts.windows_dir) + kSystemIniName;
  d.system_ini_value = p.ReadIniString(d.system_ini, kSystemIniSection, kSystemIniKey);
  d.policy_decides = ScreensaverSetByPolicy(p);
  auto names_of = [&](const std::string& scr) {
    // Holds the long path and its native system form, plus both forms of the short path when one
    // is returned: four names at most.
    std::vector<std::string> names = {scr, ToNativeSystemPath(scr, facts.wow64)};
    if (std::optional<std::string> short_path = p.ShortPathName(scr)) {
      names.push_back(*short_path);
      names.push_back(ToNativeSystemPath(*short_path, facts.wow64));
    }
    return names;
  };
  d.own_names = names_of(model.ScreensaverPath());
  // Filled only when the settings named an acceptable earlier file name.
  if (!d.earlier_scr_file_name.empty()) {
    d.earlier_names = names_of(model.ScreensaverPathOf(d.earlier_scr_file_name));
  }
  return d;
}

}  // namespace lumiset
