#include "install/plan.h"

#include <algorithm>
#include <utility>

#include "base/language.h"
#include "base/text.h"
#include "install/detect.h"
#include "install/registration.h"
#include "package/install_model.h"
#include "package/install_names.h"
#include "setup/install_log.h"

namespace lumiset {
namespace {


bool SamePath(const std::string& a, const std::string& b) {
  return FoldPathCase(a) == FoldPathCase(b);
}

// "YYYYMMDD", or empty for a date the clock cannot have given.
std::string DateText(const CalendarDate& date) {
  if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > 31) {
    return {};
  }
  std::string text;
  for (const auto& [value, digits] : {std::pair{date.year, 4}, {date.month, 2}, {date.day, 2}}) {
    const std::string number = std::to_string(value);
    text += std::string(static_cast<size_t>(digits) - number.size(), '0') + number;
  }
  return text;
}

// A command line's program: quoted when it holds a blank, so that Windows
// never tries "C:\Program.exe" first.
std::string CommandOf(const std::string& program) {
  return program.find(' ') == std::string::npos ? program : "\"" + program + "\"";
}

// The uninstaller's settings, as UTF-16 with a byte-order mark: Windows
// reads such a file in its wide and its ANSI functions alike, and no
// character of a name is lost.
std::vector<uint8_t> UninstallSettings(const InstallModel& model, int32_t language) {
  const std::pair<const char*, std::string> keys[] = {
      {kCompanyKey, model.company()},
      {kTitleKey, model.title()},
      {kScrFileKey, model.scr_file_name()},
      {kLanguageKey, std::to_string(language)},
  };
  std::string text = std::string("[") + kUninstallSection + "]\r\n";
  for (const auto& [key, value] : keys) text += std::string(key) + "=" + value + "\r\n";
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  auto push = [&](char32_t unit) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>((unit >> 8) & 0xFF));
  };
  for (size_t i = 0; i < text.size();) {
    const std::optional<char32_t> c = NextCodePoint(text, &i);
    char32_t unit = c.value_or(U'\uFFFD');
    if (!c) ++i;
    if (unit >= 0x10000) {
      unit -= 0x10000;
      push(0xD800 + (unit >> 10));
      push(0xDC00 + (unit & 0x3FF));
    } else {
      push(unit);
    }
  }
  return bytes;
}

RegistryValue ValueIn(const std::vector<std::pair<std::string, RegistryValue>>& values,
                      std::string_view name) {
  for (const auto& [n, v] : values) {
    if (n == name) return v;
  }
  return {};
}

// Builds a plan's actions.
class Planner {
 public:
  explicit Planner(Plan& plan) : plan_(plan) {}

  void Place(std::string path, FileSource source, bool existed, bool user_item = false) {
    Action& a = Add(ActionKind::kPlaceFile, std::move(path), user_item);
    a.source = source;
    a.existed = existed;
  }
  void Link(std::string path, LinkSpec link, bool existed, bool user_item) {
    Place(std::move(path), FileSource::kLink, existed, user_item);
    plan_.actions.back().link = std::move(link);
  }
  void Remove(std::string path, bool user_item = false) {
    Add(ActionKind::kRemoveFile, std::move(path), user_item);
  }
  // Each folder down to `folder` that `detected` did not find (normally
  // those below `root`).
  void MakeFolders(const std::string& folder, const std::string& root, const Detected& detected,
                   bool user_item) {
    std::vector<std::string> missing;
    for (std::string at = folder; !root.empty() && at.size() > 3 && !detected.Exists(at);
         at = FolderOf(at)) {
      missing.insert(missing.begin(), at);
    }
    for (std::string& at : missing) Add(ActionKind::kMakeFolder, std::move(at), user_item);
  }
  // Each key down to `key` that `detected` did not find, below SOFTWARE.
  void MakeKeys(RegistryRoot root, const std::string& key, const Detected& detected) {
    std::vector<std::string> missing;
    for (std::string at = key; at.find('\\') != std::string::npos && !detected.KeyExists(root, at);
         at = FolderOf(at)) {
      missing.insert(missing.begin(), at);
    }
    for (std::string& at : missing) {
      Action& a = Add(ActionKind::kMakeKey, std::move(at), false);
      a.root = root;
    }
  }
  void Set(RegistryRoot root, std::string key, std::string name, RegistryValue value,
           RegistryValue before) {
    if (value == before) return;
    Action& a = Add(ActionKind::kSetValue, std::move(key), false);
    a.root = root;
    a.name = std::move(name);
    a.value = std::move(value);
    a.before = std::move(before);
  }
  void SetIni(std::string file, std::string section, std::string key, std::string text,
              std::string before) {
    if (text == before) return;
    Action& a = Add(ActionKind::kSetIni, std::move(file), false);
    a.section = std::move(section);
    a.name = std::move(key);
    a.value = RegistryValue::Text(std::move(text));
    a.before = RegistryValue::Text(std::move(before));
  }

 private:
  Action& Add(ActionKind kind, std::string path, bool user_item) {
    Action& a = plan_.actions.emplace_back();
    a.kind = kind;
    a.path = std::move(path);
    a.user_item = user_item;
    return a;
  }

  Plan& plan_;
};

}  // namespace

StatusOr<Plan> PlanInstall(const InstallModel& model, const Detected& d,
                           const InstallRequest& request) {
  if (request.uninstaller && d.entry_owner == EntryOwner::kAnother) {
    return Status::Failure(StatusCode::kAccessDenied,
                           "use the installed-programs entry of another program (by \"" +
                               d.entry_publisher + "\"):",
                           model.EntryKey());
  }
  Plan plan;
  plan.journal_root = model.JournalRoot();
  plan.journal_key = model.JournalKey();
  plan.earlier_copy = d.screensaver_present;
  Planner add(plan);
  const std::string scr = model.ScreensaverPath();
  const std::string scr_public = model.ScreensaverPublicPath();
  const bool per_user = model.scope() == InstallScope::kPerUser;
  constexpr RegistryRoot kUser = RegistryRoot::kCurrentUser;

  // The screensaver, then an earlier installation's of another name.
  // A per-user installation's files are in the user's own folders, where
  // only what the user could do is done.
  if (per_user) add.MakeFolders(model.ScreensaverFolder(), model.ProgramRoot(), d, true);
  add.Place(scr, FileSource::kScreensaver, d.screensaver_present, per_user);
  const std::string& earlier = d.earlier_scr_file_name;
  const bool earlier_other = !earlier.empty() && !SamePath(earlier, model.scr_file_name()) &&
                             d.Exists(model.ScreensaverPathOf(earlier));
  if (earlier_other) add.Remove(model.ScreensaverPathOf(earlier), per_user);

  // The setting. Whoever had the earlier file active keeps it active,
  // under its new name.
  const std::string setting = d.setting_path.text;
  const bool activate = request.activate && !d.policy_decides;
  plan.policy_decides = request.activate && d.policy_decides;
  if (plan.policy_decides) {
    plan.notes.push_back(
        "the screensaver is not made active: a Group Policy sets it on this computer");
  }
  const RegistryRoot record_root = model.RecordRoot();
  const std::string record_key = model.RecordKey();
  const DetectedRecord* earlier_record = nullptr;
  for (const DetectedRecord& r : d.records) {
    if (r.root == record_root) earlier_record = &r;
  }
  const std::vector<std::pair<std::string, RegistryValue>> no_values;
  const auto& record_values = earlier_record ? earlier_record->values : no_values;
  add.MakeKeys(record_root, record_key, d);
  if (activate || earlier_other) add.MakeKeys(kUser, kDesktopKey, d);
  if (activate) {
    // The setting it replaces is kept once, for the uninstallation to
    // bring back: not over what an earlier installation kept, and not when
    // it names this screensaver already.
    if (!ValueIn(record_values, kRecordPreviousPathPresentValue).present() &&
        !NamesOneOf(setting, d.own_names)) {
      const auto keep = [&](const char* present_name, const char* value_name,
                            const RegistryValue& value) {
        add.Set(record_root, record_key, present_name,
                RegistryValue::Text(value.present() ? "1" : "0"),
                ValueIn(record_values, present_name));
        if (value.present()) {
          add.Set(record_root, record_key, value_name, RegistryValue::Text(value.text),
                  ValueIn(record_values, value_name));
        }
      };
      keep(kRecordPreviousPathPresentValue, kRecordPreviousPathValue, d.setting_path);
      keep(kRecordPreviousActivePresentValue, kRecordPreviousActiveValue, d.setting_active);
    }
    add.Set(kUser, kDesktopKey, kScreenSaveActiveValue, RegistryValue::Text("1"),
            d.setting_active);
    add.Set(kUser, kDesktopKey, kScreensaverPathValue, RegistryValue::Text(scr_public),
            d.setting_path);
    plan.after.notify = true;
    plan.after.notify_active = true;
  } else if (earlier_other && NamesOneOf(setting, d.earlier_names)) {
    add.Set(kUser, kDesktopKey, kScreensaverPathValue, RegistryValue::Text(scr_public),
            d.setting_path);
  }

  // The uninstaller with its settings and the installed-programs entry.
  std::vector<std::string> created;
  const bool uninstaller = request.uninstaller && !model.ProgramRoot().empty();
  if (uninstaller) {
    if (!per_user) add.MakeFolders(model.ProgramFolder(), model.ProgramRoot(), d, false);
    add.Place(model.UninstallerPath(), FileSource::kUninstaller, d.Exists(model.UninstallerPath()),
              per_user);
    std::vector<uint8_t> settings = UninstallSettings(model, request.language);
    const uint64_t settings_size = settings.size();
    add.Place(model.UninstallSettingsPath(), FileSource::kUninstallSettings,
              d.Exists(model.UninstallSettingsPath()), per_user);
    plan.actions.back().bytes = std::move(settings);
    created = {model.UninstallerPath(), model.UninstallSettingsPath()};

    const RegistryRoot root = model.EntryRoot();
    const std::string key = model.EntryKey();
    add.MakeKeys(root, key, d);
    const auto text = [](std::string value) {
      return value.empty() ? RegistryValue() : RegistryValue::Text(std::move(value));
    };
    constexpr uint64_t kKib = 1024;
    const uint64_t kib = (request.installed_bytes + settings_size + kKib - 1) / kKib;
    const std::pair<const char*, RegistryValue> values[] = {
        {kEntryDisplayName, text(LocalizedScreensaverName(model.title(), request.language))},
        {kEntryUninstallString, text(CommandOf(model.UninstallerPath()))},
        // Only the default uninstaller is known to run without asking.
        {kEntryQuietUninstallString,
         text(request.uninstaller_is_default ? "\"" + model.UninstallerPath() + "\" /q" : "")},
        // The list is shown by a 64-bit program, which has no Sysnative.
        {kEntryDisplayIcon, text(scr_public)},
        {kEntryPublisher, text(model.company())},
        {kEntryDisplayVersion, text(request.version)},
        {kEntryUrlInfoAbout, text(request.about_url)},
        {kEntryEstimatedSize,
         RegistryValue::Number(static_cast<uint32_t>(std::min<uint64_t>(kib, UINT32_MAX)))},
        {kEntryInstallDate, text(DateText(request.date))},
        // Nothing to modify or repair: the list offers only removal.
        {kEntryNoModify, RegistryValue::Number(1)},
        {kEntryNoRepair, RegistryValue::Number(1)},
        // Where deployment tools and winget find the installation's files.
        {kEntryInstallLocation, text(model.ProgramFolder())},
    };
    for (const auto& [name, value] : values) {
      // A date the clock cannot give leaves the earlier one.
      if (name == std::string_view(kEntryInstallDate) && !value.present()) continue;
      add.Set(root, key, name, value, ValueIn(d.entry, name));
    }
  }

  // The links. The screensaver's starts it, never its settings.
  const int32_t language = request.language;
  const bool user_links = model.LinksInUserFolders();
  const std::string system32 = model.folders().system_public;
  // A screensaver of the user's own may load files beside it.
  const std::string working = per_user ? model.ProgramFolder() : system32;
  const LinkSpec screensaver_link{scr_public, "/s", model.title(), working};
  // The Screen Saver Settings dialog lists only the system folder's
  // screensavers: a per-user installation always gets its way back, a link
  // that makes it the active screensaver again (the default uninstaller's
  // /activate, which changes only the user's own setting).
  const bool activate_link = per_user && uninstaller && request.uninstaller_is_default;
  if ((request.start_menu || activate_link) && !model.ProgramsFolder().empty()) {
    add.MakeFolders(model.StartMenuFolder(language), model.ProgramsFolder(), d, user_links);
  }
  const auto link = [&](const std::string& path, LinkSpec spec) {
    if (d.OtherCopyOwns(path)) {
      plan.notes.push_back("the shortcut " + path +
                           " is the other copy's (for the machine, or this user's own): it stays");
      return;
    }
    add.Link(path, std::move(spec), d.Exists(path), user_links);
    created.push_back(path);
  };
  if (activate_link && !model.ProgramsFolder().empty()) {
    link(model.ActivateLink(language),
         {model.UninstallerPath(), kActivateSwitch, LocalizedActivateName(model.title(), language),
          model.ProgramFolder()});
  }
  if (request.start_menu && !model.ProgramsFolder().empty()) {
    link(model.ScreensaverLink(language), screensaver_link);
    if (per_user) {
      link(model.SettingsLink(language),
           {scr_public, "/c", LocalizedSettingsName(model.title(), language), working});
    }
    if (uninstaller) {
      link(model.UninstallLink(language),
           {model.UninstallerPath(), "", LocalizedUninstallName(model.title(), language),
            model.ProgramFolder()});
    }
  }
  if (request.desktop && !model.DesktopFolder().empty()) {
    link(model.DesktopLink(language), screensaver_link);
  }

  // The record of what was created; an earlier, longer list does not live
  // on after it.
  add.Set(record_root, record_key, kRecordScreensaverValue, RegistryValue::Text(scr),
          ValueIn(record_values, kRecordScreensaverValue));
  for (size_t slot = 0; slot < kInstalledFileSlots; ++slot) {
    const std::string name = InstalledFileValueName(slot);
    add.Set(record_root, record_key, name,
            slot < created.size() ? RegistryValue::Text(created[slot]) : RegistryValue(),
            ValueIn(record_values, name));
  }
  add.Set(record_root, record_key, kRecordLanguageValue,
          RegistryValue::Text(std::to_string(language)),
          ValueIn(record_values, kRecordLanguageValue));

  // What an earlier installation made that this one does not (links in
  // another language, say), within its footprint.
  for (const JudgedFile& file : d.judged) {
    if (file.root != record_root || !file.match || SamePath(file.match->path, scr)) continue;
    if (std::any_of(created.begin(), created.end(),
                    [&](const std::string& c) { return SamePath(c, file.match->path); }) ||
        !d.Exists(file.match->path) || d.OtherCopyOwns(file.match->path)) {
      continue;
    }
    add.Remove(file.match->path, file.match->user_item);
    plan.after.folders.push_back({FolderOf(file.match->path), file.match->root});
  }

  plan.after.run_companion = request.companion;
  plan.after.companion_wait_ms = request.companion_wait_ms;
  return plan;
}

Plan PlanUninstall(const InstallModel& model, const Detected& d,
                   const UninstallRequest& request) {
  Plan plan;
  plan.journal_root = model.JournalRoot();
  plan.journal_key = model.JournalKey();
  plan.earlier_copy = d.screensaver_present;
  Planner add(plan);
  constexpr RegistryRoot kUser = RegistryRoot::kCurrentUser;

  // The screensaver first: while it stays (in use, say), nothing changes.
  // The uninstaller's settings, which only administrators write, may name
  // the file of another version of the package: that one goes too.
  const std::string scr = model.ScreensaverPath();
  const bool per_user = model.scope() == InstallScope::kPerUser;
  if (d.screensaver_present) add.Remove(scr, per_user);
  // A per-user screensaver lies in the program folder, which goes with its
  // last file.
  if (per_user) plan.after.folders.push_back({model.ScreensaverFolder(), model.ProgramRoot()});
  std::vector<std::string> names = d.own_names;
  const std::string& earlier = d.earlier_scr_file_name;
  if (!earlier.empty() && !SamePath(earlier, model.scr_file_name())) {
    if (d.Exists(model.ScreensaverPathOf(earlier))) {
      add.Remove(model.ScreensaverPathOf(earlier), per_user);
    }
    names.insert(names.end(), d.earlier_names.begin(), d.earlier_names.end());
  }

  // The setting, when it names the screensaver: back to the one the
  // installation replaced while that screensaver is there (or it named
  // none), else off; a value that was not there before goes.
  if (NamesOneOf(d.system_ini_value, names)) {
    add.SetIni(d.system_ini, kSystemIniSection, kSystemIniKey, "", d.system_ini_value);
  }
  if (NamesOneOf(d.setting_path.text, names)) {
    const DetectedRecord* kept = nullptr;
    for (const DetectedRecord& r : d.records) {
      if (r.kept_setting && !kept) kept = &r;
    }
    const auto text = [](const std::optional<std::string>& v) {
      return v ? RegistryValue::Text(*v) : RegistryValue();
    };
    RegistryValue path = RegistryValue::Text("");
    RegistryValue active = RegistryValue::Text("0");
    if (kept) {
      const ScreensaverSetting& previous = *kept->kept_setting;
      const std::string previous_path = previous.path.value_or("");
      if (previous_path.empty() || kept->kept_file_present) {
        path = text(previous.path);
        active = text(previous.active);
        plan.notes.push_back("the screensaver setting goes back to what it was: " +
                             (previous_path.empty() ? std::string("none") : previous_path));
      } else {
        plan.notes.push_back("the previous screensaver " + previous_path +
                             " is gone: the screensaver is switched off");
        // Off, without creating what was not there.
        path = previous.path ? RegistryValue::Text("") : RegistryValue();
      }
    }
    add.Set(kUser, kDesktopKey, kScreenSaveActiveValue, active, d.setting_active);
    add.Set(kUser, kDesktopKey, kScreensaverPathValue, path, d.setting_path);
    plan.after.notify = true;
    plan.after.notify_active = active.text == "1" && !path.text.empty();
  }

  // The files, within the footprint only; what a record lists outside it
  // is refused, logged, and leaves with the record.
  const auto root_name = [](RegistryRoot root) {
    return root == RegistryRoot::kLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  };
  std::vector<std::string> removed;
  const auto remove = [&](const FootprintFile& file) {
    if (SamePath(file.path, scr) || !d.Exists(file.path)) return;
    if (d.OtherCopyOwns(file.path)) {
      plan.notes.push_back(file.path + " is the other copy's (for the machine, or this user's "
                                       "own): it stays");
      return;
    }
    if (request.uninstaller_removes_itself &&
        SamePath(FolderOf(file.path), model.ProgramFolder())) {
      return;
    }
    if (std::any_of(removed.begin(), removed.end(),
                    [&](const std::string& r) { return SamePath(r, file.path); })) {
      return;
    }
    removed.push_back(file.path);
    add.Remove(file.path, file.user_item);
    plan.after.folders.push_back({FolderOf(file.path), file.root});
  };
  for (const JudgedFile& file : d.judged) {
    if (file.match) {
      remove(*file.match);
    } else if (file.path.empty()) {
      plan.notes.push_back("refused the entry " + InstalledFileValueName(file.slot) +
                           " of the record in " + root_name(file.root) + ": " + file.refusal +
                           "; the entry leaves the record");
    } else {
      plan.notes.push_back("refused to delete " + file.path + " (" +
                           InstalledFileValueName(file.slot) + " of the record in " +
                           root_name(file.root) + "): " + file.refusal +
                           "; the entry leaves the record");
    }
  }
  // Files known by name: the links of the places that have a record, or of
  // both when none has.
  const auto has_record = [&](RegistryRoot root) {
    return d.records.empty() || std::any_of(d.records.begin(), d.records.end(),
                                            [&](const DetectedRecord& r) { return r.root == root; });
  };
  for (const JudgedFile& file : d.unrecorded) {
    if (!file.match) {
      plan.notes.push_back("refused to delete " + file.path + ": " + file.refusal);
      continue;
    }
    const bool link = file.path.ends_with(".lnk");
    if (link && !has_record(file.match->user_item ? RegistryRoot::kCurrentUser
                                                  : RegistryRoot::kLocalMachine)) {
      continue;
    }
    remove(*file.match);
  }

  // The registry: the records, the entry when it is this package's, then
  // the keys they leave empty.
  for (const DetectedRecord& r : d.records) {
    for (const auto& [name, value] : r.values) {
      if (value.present()) add.Set(r.root, model.RecordKey(), name, RegistryValue(), value);
    }
    // The record's key and those above it up to the company's (a user's own
    // copy keeps its record one level deeper).
    for (std::string key = model.RecordKey(); key.size() >= model.CompanyKey().size();
         key = FolderOf(key)) {
      plan.after.keys.emplace_back(r.root, key);
    }
  }
  if (d.entry_owner != EntryOwner::kNone) {
    const std::string shown = ValueIn(d.entry, kEntryDisplayName).text;
    bool named = false;
    for (int32_t language = kEnglish; language <= kLanguageCount; ++language) {
      named |= shown == LocalizedScreensaverName(model.title(), language);
    }
    if (d.entry_owner == EntryOwner::kThisPackage && named) {
      for (const auto& [name, value] : d.entry) {
        if (value.present()) add.Set(model.EntryRoot(), model.EntryKey(), name, {}, value);
      }
      plan.after.keys.emplace_back(model.EntryRoot(), model.EntryKey());
    } else {
      plan.notes.push_back("the installed-programs entry " + model.EntryKey() + " (\"" + shown +
                           "\" by \"" + d.entry_publisher + "\") is another program's: it stays");
    }
  }
  return plan;
}

std::string DescribeAction(const Action& a) {
  switch (a.kind) {
    case ActionKind::kPlaceFile:
      switch (a.source) {
        case FileSource::kScreensaver:
          return "install " + a.path;
        case FileSource::kUninstaller:
          return "write the uninstaller " + a.path;
        case FileSource::kUninstallSettings:
          return "write the uninstaller's settings " + a.path;
        case FileSource::kLink:
          return "create the shortcut " + a.path;
      }
      return a.path;
    case ActionKind::kRemoveFile:
      return "delete " + a.path;
    case ActionKind::kMakeFolder:
      return "create the folder " + a.path;
    case ActionKind::kSetValue: {
      std::string key = (a.root == RegistryRoot::kLocalMachine ? "HKEY_LOCAL_MACHINE\\"
                                                                : "HKEY_CURRENT_USER\\") +
                        a.path + " " + a.name;
      if (!a.value.present()) return "delete " + key;
      return "set " + key + " = " +
             (a.value.kind == RegistryValue::Kind::kNumber ? std::to_string(a.value.number)
                                                           : "\"" + a.value.text + "\"");
    }
    case ActionKind::kSetIni:
      return "set " + a.path + " [" + a.section + "] " + a.name + " = \"" + a.value.text + "\"";
    case ActionKind::kPruneFolder:
      return "remove the folder " + a.path + " when it is left empty";
    case ActionKind::kPruneKey:
      return "delete the key " + a.path + " when it is left empty";
    case ActionKind::kMakeKey:
      return std::string("create the key ") +
             (a.root == RegistryRoot::kLocalMachine ? "HKEY_LOCAL_MACHINE\\"
                                                    : "HKEY_CURRENT_USER\\") +
             a.path;
  }
  return {};
}

void LogPlan(const Plan& plan, std::string_view what) {
  if (!Log().is_open()) return;
  for (const std::string& note : plan.notes) Log().Line(note);
  Log().Line(std::string(what) + ": the plan, " + std::to_string(plan.actions.size()) + " steps");
  for (size_t i = 0; i < plan.actions.size(); ++i) {
    Log().Line("  " + std::to_string(i + 1) + ". " + DescribeAction(plan.actions[i]));
  }
}

}  // namespace lumiset
