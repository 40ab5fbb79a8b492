/*
 * Tests lumiset::Uninstall, which removes an installation described by an UninstallTarget, and the
 * footprint helpers that judge paths. The Uninstall fixture sets up a full WOW64 installation in a
 * FakePlatform: the screensaver under Sysnative, a record in the user's hive and the machine's
 * installed-programs entry. It fills MachineFacts by hand and runs the engine through
 * FaultyPlatform with a Prompter whose notices are recorded. Tests then check which files,
 * folders, keys, screensaver settings and system.ini entries remain, and which refusals the
 * install log holds.
 */
#include "install/installation.h"

#include <gtest/gtest.h>

#include <functional>

#include "install/footprint.h"
#include "install/registration.h"
#include "setup/install_log.h"
#include "support/fake_platform.h"
#include "support/faulty_platform.h"
#include "support/recording_prompt_ui.h"

namespace lumiset {
namespace {

using testing::FakePlatform;
using testing::FaultyPlatform;

constexpr RegistryRoot kUser = RegistryRoot::kCurrentUser;
constexpr RegistryRoot kMachine = RegistryRoot::kLocalMachine;
// The same screensaver under its Sysnative and System32 names; settings name it by the System32
// form, and the engine must recognise that as kScr.
constexpr char kScr[] = "C:\\windows\\Sysnative\\starfield.scr";
constexpr char kPublicScr[] = "C:\\windows\\System32\\starfield.scr";
constexpr char kRecordKey[] = "SOFTWARE\\Lumiset Samples\\Starfield";
constexpr char kCompanyKey[] = "SOFTWARE\\Lumiset Samples";
constexpr char kEntryKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Starfield Screensaver";
// system.ini, whose boot section's scrnsave.exe can also name the screensaver.
constexpr char kIni[] = "C:\\WINDOWS\\system.ini";
constexpr char kFolder[] = "C:\\Program Files (x86)\\Lumiset Samples\\Starfield";
constexpr char kMenu[] =
    "C:\\Users\\me\\Start Menu\\Programs\\Lumiset Samples\\Starfield Screensaver";
constexpr char kDesktopLink[] = "C:\\Users\\me\\Desktop\\Starfield Screensaver.lnk";
// /u /q: nothing shown, failures told.
constexpr RunShape kQuiet{false, false, false, true};


// A complete installation of the sample, as the engine leaves it.
class Uninstall : public ::testing::Test {
 protected:
  // The record lists the uninstaller, its settings, the Start-menu link and the desktop link as
  // File0000 to File0003. The entry's UninstallString "x" names no uninstaller, so it is matched
  // through DisplayName and Publisher. The target's language 2 is what the success notice carries.
  Uninstall() : faulty_(fs_) {
    fs_.AddFile(kScr, "screensaver");
    Record({std::string(kFolder) + "\\Uninstall.exe", std::string(kFolder) + "\\Uninstall.ini",
            std::string(kMenu) + "\\Starfield Screensaver.lnk", kDesktopLink});
    fs_.SetRegistry(kMachine, kEntryKey, kEntryDisplayName, "Starfield Screensaver");
    fs_.SetRegistry(kMachine, kEntryKey, kEntryPublisher, "Lumiset Samples");
    fs_.SetRegistry(kMachine, kEntryKey, kEntryUninstallString, "x");
    facts_.system_dir = "C:\\windows\\Sysnative";
    facts_.windows_dir = "C:\\WINDOWS";
    facts_.wow64 = true;
    facts_.program_files = "C:\\Program Files (x86)";
    facts_.programs = "C:\\Users\\me\\Start Menu\\Programs";
    facts_.desktop = "C:\\Users\\me\\Desktop";
    target_ = {"Lumiset Samples", "Starfield", "starfield", 2, false};
  }
  // Each file is created with content "x" and listed under root. The screensaver and language
  // values are written even for an empty list, which the setting tests use.
  void Record(const std::vector<std::string>& files, RegistryRoot root = kUser) {
    for (size_t i = 0; i < files.size(); ++i) {
      fs_.AddFile(files[i], "x");
      fs_.SetRegistry(root, kRecordKey, InstalledFileValueName(i), files[i]);
    }
    fs_.SetRegistry(root, kRecordKey, kRecordScreensaverValue, kScr);
    fs_.SetRegistry(root, kRecordKey, kRecordLanguageValue, "2");
  }
  // Makes the screensaver active for the user under the given path, and writes system.ini's entry
  // only when ini is not empty.
  void Setting(const std::string& registry, const std::string& ini) {
    fs_.SetRegistry(kUser, kDesktopKey, kScreensaverPathValue, registry);
    fs_.SetRegistry(kUser, kDesktopKey, kScreenSaveActiveValue, "1");
    if (!ini.empty()) EXPECT_TRUE(fs_.WriteIniString(kIni, "boot", "scrnsave.exe", ini));
  }
  // The Prompter gets faulty_ as well; the result is true only for a Completed outcome.
  bool Run(RunShape shape = {}) {
    Prompter prompter(shape, notices_, faulty_);
    return lumiset::Uninstall(target_, facts_, faulty_, prompter).outcome ==
           InstallOutcome::Completed;
  }
  // Reads the user's screensaver setting from fs_, so a removed value shows as nullopt.
  std::optional<std::string> Value(const char* name) {
    return fs_.Registry(kUser, kDesktopKey, name);
  }

  FakePlatform fs_;
  FaultyPlatform faulty_;
  MachineFacts facts_;
  UninstallTarget target_;
  testing::RecordingPromptUi notices_;
};

TEST_F(Uninstall, RemovesFilesFoldersKeysAndReportsSuccess) {
  // A foreign key beside the company key must survive.
  fs_.AddRegistryKey(kUser, "SOFTWARE\\Other Company");
  EXPECT_TRUE(Run());
  EXPECT_FALSE(fs_.HasFile(kScr));
  EXPECT_FALSE(fs_.HasFolder("C:\\Program Files (x86)\\Lumiset Samples"));
  // Program Files (x86), Programs and Desktop stay even once emptied, while the company folders
  // below them go.
  EXPECT_TRUE(fs_.HasFolder("C:\\Program Files (x86)")) << "a shell folder is kept even when empty";
  EXPECT_FALSE(fs_.HasFolder("C:\\Users\\me\\Start Menu\\Programs\\Lumiset Samples"));
  EXPECT_TRUE(fs_.HasFolder("C:\\Users\\me\\Start Menu\\Programs"));
  EXPECT_FALSE(fs_.HasFile(kDesktopLink));
  EXPECT_TRUE(fs_.HasFolder("C:\\Users\\me\\Desktop"));
  EXPECT_FALSE(fs_.HasRegistryKey(kUser, kRecordKey));
  EXPECT_FALSE(fs_.HasRegistryKey(kUser, kCompanyKey)) << "the company key it left empty goes";
  EXPECT_TRUE(fs_.HasRegistryKey(kUser, "SOFTWARE\\Other Company"));
  EXPECT_FALSE(fs_.HasRegistryKey(kMachine, kEntryKey));
  ASSERT_EQ(notices_.notices.size(), 1u);
  EXPECT_EQ(notices_.notices[0], (std::pair<Notice, int32_t>{Notice::kUninstalled, 2}));
}

// The record lies in the user's hive: any program of the user can add to
// it. Only what an installation of this screensaver can have written goes;
// every other entry is refused, logged, and dropped from the record.
TEST_F(Uninstall, ARecordEntryOutsideTheInstallationsFootprintIsRefused) {
  // Each entry is refused for a different reason. documents, system_file and other_scr lie outside
  // the footprint. climbing resolves to C:\Windows\win.ini. Both Start-menu links lie under a
  // junction, through_junction even though it is the footprint's own link path. empty_folder_file
  // names a missing file in an empty foreign folder that must not be pruned.
  const std::string documents = "C:\\Users\\me\\Documents\\Taxes\\2025\\return.pdf";
  const std::string system_file = "C:\\windows\\Sysnative\\msxml3.dll";
  const std::string other_scr = "C:\\windows\\Sysnative\\aurora.scr";
  const std::string climbing = std::string(kFolder) + "\\..\\..\\..\\Windows\\win.ini";
  const std::string junction_link =
      "C:\\Users\\me\\Start Menu\\Programs\\Lumiset Samples\\Starfield Screensaver\\x.lnk";
  const std::string through_junction =
      "C:\\Users\\me\\Start Menu\\Programs\\Lumiset Samples\\Starfield Screensaver\\"
      "Starfield Screensaver.lnk";
  const std::string empty_folder_file = "C:\\Users\\me\\Videos\\missing.mp4";
  fs_.AddFolder("C:\\Users\\me\\Videos");
  fs_.AddFile("C:\\Windows\\win.ini", "[fonts]");
  fs_.AddFile(other_scr, "another screensaver");
  for (const std::string& f : {documents, system_file, junction_link}) fs_.AddFile(f, "keep");
  // Reparse points are keyed by lowercase path.
  fs_.reparse_points.insert("c:\\users\\me\\start menu\\programs\\lumiset samples");
  const std::vector<std::string> recorded = {documents,     system_file,       other_scr,
                                             climbing,      junction_link,     through_junction,
                                             empty_folder_file};
  for (size_t i = 0; i < recorded.size(); ++i) {
    fs_.SetRegistry(kUser, kRecordKey, InstalledFileValueName(i), recorded[i]);
  }
  // An entry past a gap in the list is judged too.
  const std::string past_gap = "C:\\Users\\me\\Music\\song.mp3";
  fs_.AddFile(past_gap, "keep");
  // Index 12 leaves a gap after index 6, yet its entry is judged too.
  fs_.SetRegistry(kUser, kRecordKey, InstalledFileValueName(12), past_gap);
  // The record's screensaver value names aurora, but kScr still goes and aurora stays, so the
  // screensaver comes from the target, not the record.
  fs_.SetRegistry(kUser, kRecordKey, kRecordScreensaverValue, other_scr);
  ASSERT_TRUE(fs_.MakeFolder("C:\\logs"));
  // The log is opened on faulty_ before the run so the refusals are written, and closed before its
  // bytes are read.
  ASSERT_TRUE(Log().Open(faulty_, "C:\\logs\\u.log"));
  EXPECT_TRUE(Run());
  Log().Close();

  for (const std::string& f : {documents, system_file, other_scr, junction_link, through_junction,
                               past_gap, std::string("C:\\Windows\\win.ini")}) {
    EXPECT_TRUE(fs_.HasFile(f)) << f;
  }
  EXPECT_TRUE(fs_.HasFolder("C:\\Users\\me\\Documents\\Taxes\\2025"));
  EXPECT_TRUE(fs_.HasFolder("C:\\Users\\me\\Videos")) << "no empty foreign folder goes either";
  EXPECT_FALSE(fs_.HasFile(kScr)) << "the package's own screensaver goes";
  EXPECT_FALSE(fs_.HasRegistryKey(kUser, kRecordKey)) << "the record is cleaned";
  const std::vector<uint8_t> bytes = fs_.FileBytes("C:\\logs\\u.log");
  const std::string log(bytes.begin(), bytes.end());
  // The log names the value (File0000), the hive and the reason, and the refused entry leaves the
  // record, which is why the record key goes as a whole.
  EXPECT_NE(log.find("refused to delete " + documents +
                     " (File0000 of the record in HKEY_CURRENT_USER): no installation of this "
                     "screensaver writes there; the entry leaves the record"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("refused to delete " + through_junction +
                     " (File0005 of the record in HKEY_CURRENT_USER): a junction or symbolic "
                     "link lies on the way"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("refused to delete " + past_gap + " (File0012 of"), std::string::npos) << log;
}

// What the installation wrote goes; what another program keeps under the
// same keys stays, and with it the keys that hold it.
TEST_F(Uninstall, RemovesOnlyWhatTheInstallationWroteInTheRegistry) {
  struct Case {
    const char* name;
    // add changes the fresh installation after the common setup and before the run.
    std::function<void(FakePlatform&)> add;
    bool record_stays;
    bool entry_stays;
  };
  const std::string nested = std::string(kRecordKey) + "\\Settings";
  // A foreign value or subkey keeps the record. A foreign value, another DisplayName, or another
  // publisher whose UninstallString names another company's uninstaller keeps the entry. An
  // UninstallString naming this package's Uninstall.exe removes the entry even under a renamed
  // publisher.
  const Case cases[] = {
      {"nothing foreign", [](FakePlatform&) {}, false, false},
      {"a foreign value in the record",
       [](FakePlatform& fs) { fs.SetRegistry(kUser, kRecordKey, "Speed", "7"); }, true, false},
      {"a foreign subkey of the record",
       [&](FakePlatform& fs) { fs.SetRegistry(kUser, nested + "\\Deeper", "v", "1"); }, true,
       false},
      {"a foreign value in the entry",
       [](FakePlatform& fs) { fs.SetRegistry(kMachine, kEntryKey, "Comments", "mine"); }, false,
       true},
      {"an entry of another product under the same name",
       [](FakePlatform& fs) {
         fs.SetRegistry(kMachine, kEntryKey, kEntryDisplayName, "Starfield Screensaver Pro");
       },
       false, true},
      {"another company's screensaver of the same title",
       [](FakePlatform& fs) {
         fs.SetRegistry(kMachine, kEntryKey, kEntryPublisher, "Other Co");
         fs.SetRegistry(kMachine, kEntryKey, kEntryUninstallString,
                        "\"C:\\Program Files (x86)\\Other Co\\Starfield\\Uninstall.exe\"");
       },
       false, true},
      {"this package's entry by its uninstaller, under another publisher name",
       [](FakePlatform& fs) {
         fs.SetRegistry(kMachine, kEntryKey, kEntryPublisher, "Renamed Co");
         fs.SetRegistry(kMachine, kEntryKey, kEntryUninstallString,
                        "\"" + std::string(kFolder) + "\\Uninstall.exe\"");
       },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty fake so the previous run's removals do not carry over.
    fs_ = FakePlatform();
    fs_.AddFile(kScr, "screensaver");
    Record({std::string(kFolder) + "\\Uninstall.exe"});
    // Every value the engine writes to the entry is filled, so before add the entry holds nothing
    // foreign.
    for (const char* value : kUninstallEntryValues) fs_.SetRegistry(kMachine, kEntryKey, value, "v");
    fs_.SetRegistry(kMachine, kEntryKey, kEntryDisplayName, "Starfield Screensaver");
    fs_.SetRegistry(kMachine, kEntryKey, kEntryPublisher, "Lumiset Samples");
    c.add(fs_);
    EXPECT_TRUE(Run());
    EXPECT_EQ(fs_.HasRegistryKey(kUser, kRecordKey), c.record_stays);
    EXPECT_EQ(fs_.HasRegistryKey(kMachine, kEntryKey), c.entry_stays);
  }
}

// While the screensaver file stays, nothing else changes: not the setting,
// not a file, not a key.
TEST_F(Uninstall, ALockedScreensaverChangesNothing) {
  // The setting names the System32 form of the screensaver.
  Setting(kPublicScr, "");
  faulty_.fail_rename = [](const std::string& path) { return path == kScr; };
  EXPECT_FALSE(Run(kQuiet));
  EXPECT_TRUE(fs_.HasFile(kScr));
  // The setting, its active flag, the uninstaller and the record all stay, and the failure notice
  // is given although the run is quiet.
  EXPECT_EQ(Value(kScreensaverPathValue), kPublicScr);
  EXPECT_EQ(Value(kScreenSaveActiveValue), "1");
  EXPECT_TRUE(fs_.HasFile(std::string(kFolder) + "\\Uninstall.exe"));
  EXPECT_TRUE(fs_.HasRegistryKey(kUser, kRecordKey));
  ASSERT_EQ(notices_.notices.size(), 1u) << "the failure is told even in a quiet run";
  EXPECT_EQ(notices_.notices[0].first, Notice::kUninstallFailed);
}

TEST_F(Uninstall, AReadOnlyScreensaverIsRemoved) {
  // The fake refuses to delete a file only when told; the platform's real
  // one clears attributes first, which this checks was asked for.
  bool cleared = false;
  // The rename fails until SetNormalAttributes has been asked for kScr, so completing proves the
  // engine asked for it before its last rename.
  faulty_.fail_rename = [&](const std::string& path) { return path == kScr && !cleared; };
  // Forwards every call to faulty_ and sets the flag when kScr's attributes are cleared.
  struct ClearingPlatform : ForwardingPlatform {
    ClearingPlatform(Platform& p, bool& flag) : ForwardingPlatform(p), flag_(flag) {}
    Status SetNormalAttributes(const std::string& path) override {
      if (path == kScr) flag_ = true;
      return ForwardingPlatform::SetNormalAttributes(path);
    }
    bool& flag_;
  } clearing(faulty_, cleared);
  Prompter prompter({}, notices_, clearing);
  EXPECT_EQ(lumiset::Uninstall(target_, facts_, clearing, prompter).outcome,
            InstallOutcome::Completed);
  EXPECT_FALSE(fs_.HasFile(kScr));
}

TEST_F(Uninstall, QuietUninstallShowsNothing) {
  EXPECT_TRUE(Run(kQuiet));
  EXPECT_TRUE(notices_.notices.empty());
}

// The setting goes back to what it was before the installation when that
// screensaver is still there; else it is switched off. Values that were not
// there before are removed rather than emptied, and system.ini is changed
// only where it names this screensaver.
TEST_F(Uninstall, TheScreensaverSettingGoesBackOrOff) {
  // Gives kScr an 8.3 name so the short-form setting resolves to it.
  fs_.short_names["c:\\windows\\sysnative\\starfield.scr"] = "STARFI~1.SCR";
  // aurora exists, so a previous setting naming it can come back; gone.scr does not.
  fs_.AddFile("C:\\windows\\Sysnative\\aurora.scr", "still there");
  struct Case {
    const char* name;
    std::string setting;  // SCRNSAVE.EXE before the uninstallation
    std::string ini;      // system.ini's entry, "" for none
    std::function<void(FakePlatform&)> kept;  // the record's previous setting
    std::optional<std::string> path;          // SCRNSAVE.EXE afterwards
    std::optional<std::string> active;
    std::string ini_after;
  };
  // Writes the record's previous setting: each Present flag is "1" or "0", and a value is written
  // only when present.
  auto previous = [](std::optional<std::string> path, std::optional<std::string> active) {
    return [=](FakePlatform& fs) {
      fs.SetRegistry(kUser, kRecordKey, kRecordPreviousPathPresentValue, path ? "1" : "0");
      if (path) fs.SetRegistry(kUser, kRecordKey, kRecordPreviousPathValue, *path);
      fs.SetRegistry(kUser, kRecordKey, kRecordPreviousActivePresentValue, active ? "1" : "0");
      if (active) fs.SetRegistry(kUser, kRecordKey, kRecordPreviousActiveValue, *active);
    };
  };
  const std::string aurora = "C:\\windows\\System32\\aurora.scr";
  // With nothing kept, a setting naming this screensaver in any case or form is emptied and
  // switched off. A kept aurora comes back active; a kept missing file is switched off. Present
  // flags of "0" remove both values. A setting naming another screensaver stays. system.ini's
  // entry is cleared only where it names this screensaver.
  const Case cases[] = {
      {"nothing kept: off, as always", kPublicScr, "", [](FakePlatform&) {}, "", "0", ""},
      {"Sysnative form, other case", "c:\\WINDOWS\\sysnative\\STARFIELD.SCR", "",
       [](FakePlatform&) {}, "", "0", ""},
      {"short form", "C:\\WINDOWS\\Sysnative\\STARFI~1.SCR", "", [](FakePlatform&) {}, "", "0",
       ""},
      {"the previous one comes back", kPublicScr, "", previous(aurora, "1"), aurora, "1", ""},
      {"the previous one is gone: off", kPublicScr, "",
       previous("C:\\windows\\System32\\gone.scr", "1"), "", "0", ""},
      {"there was none: the values go", kPublicScr, "", previous(std::nullopt, std::nullopt),
       std::nullopt, std::nullopt, ""},
      {"another one is active now: untouched", aurora, "", previous(std::nullopt, std::nullopt),
       aurora, "1", ""},
      {"system.ini names it", aurora, kPublicScr, [](FakePlatform&) {}, aurora, "1", ""},
      {"system.ini names another", kPublicScr, aurora, [](FakePlatform&) {}, "", "0", aurora},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs_.AddFile(kScr, "screensaver");
    Record({});
    Setting(c.setting, c.ini);
    c.kept(fs_);
    EXPECT_TRUE(Run());
    EXPECT_EQ(Value(kScreensaverPathValue), c.path);
    EXPECT_EQ(Value(kScreenSaveActiveValue), c.active);
    EXPECT_EQ(fs_.IniValue(kIni, "boot", "scrnsave.exe"), c.ini_after);
    // Resets system.ini's entry between cases; the result is ignored since the entry may not
    // exist.
    fs_.WriteIniString(kIni, "boot", "scrnsave.exe", "").IgnoreError();
  }
  // Nothing named it anywhere: system.ini gets no entry it did not have.
  FakePlatform clean;
  clean.AddFile(kScr, "screensaver");
  Prompter prompter({}, notices_, clean);
  EXPECT_EQ(lumiset::Uninstall(target_, facts_, clean, prompter).outcome,
            InstallOutcome::Completed);
  EXPECT_FALSE(clean.HasFile(kIni));
  EXPECT_FALSE(clean.Registry(kUser, kDesktopKey, kScreensaverPathValue));
}

// A record that is gone (another account's installation, say) still
// leaves nothing of the installation behind that is known by name.
TEST_F(Uninstall, WithoutARecordTheKnownFilesStillGo) {
  // Only the screensaver, uninstaller, desktop link and entry exist. With no record, they are
  // found by their known names, and the company folder is pruned once emptied.
  fs_ = FakePlatform();
  fs_.AddFile(kScr, "screensaver");
  fs_.AddFile(std::string(kFolder) + "\\Uninstall.exe", "x");
  fs_.AddFile(kDesktopLink, "x");
  fs_.SetRegistry(kMachine, kEntryKey, kEntryDisplayName, "Starfield Screensaver");
  fs_.SetRegistry(kMachine, kEntryKey, kEntryPublisher, "Lumiset Samples");
  EXPECT_TRUE(Run());
  EXPECT_FALSE(fs_.HasFile(kScr));
  EXPECT_FALSE(fs_.HasFile(kDesktopLink));
  EXPECT_FALSE(fs_.HasFolder("C:\\Program Files (x86)\\Lumiset Samples"));
  EXPECT_FALSE(fs_.HasRegistryKey(kMachine, kEntryKey));
}

TEST_F(Uninstall, AnInstallationForAllUsersIsFoundInTheMachinesRecord) {
  fs_ = FakePlatform();
  // The machine's own desktop, where an all-users installation puts its link.
  facts_.common_desktop = "C:\\Users\\Public\\Desktop";
  fs_.AddFile(kScr, "screensaver");
  // The record lies in the machine's hive and names the public link.
  Record({"C:\\Users\\Public\\Desktop\\Starfield Screensaver.lnk"}, kMachine);
  fs_.AddFile(kDesktopLink, "the user's own copy of the link");
  EXPECT_TRUE(Run());
  EXPECT_FALSE(fs_.HasFile("C:\\Users\\Public\\Desktop\\Starfield Screensaver.lnk"));
  // The user's desktop link under the same name stays, since only the scope holding a record is
  // removed, and the machine's record key goes.
  EXPECT_TRUE(fs_.HasFile(kDesktopLink)) << "only the scope that has a record";
  EXPECT_FALSE(fs_.HasRegistryKey(kMachine, kRecordKey));
}

TEST_F(Uninstall, AScreensaverAlreadyGoneIsNoError) {
  // Removed before the run; the run completes and the other files still go.
  EXPECT_TRUE(fs_.RemoveFile(kScr));
  EXPECT_TRUE(Run());
  EXPECT_FALSE(fs_.HasFile(kDesktopLink));
}

TEST_F(Uninstall, WithoutTheScreensaversNameNoScreensaverIsDeleted) {
  // With no screensaver name, no screensaver is deleted and the setting that names it is kept,
  // while the other files still go.
  target_.scr_file_name.clear();
  Setting(kPublicScr, "");
  EXPECT_TRUE(Run());
  EXPECT_TRUE(fs_.HasFile(kScr));
  EXPECT_EQ(Value(kScreensaverPathValue), kPublicScr);
  EXPECT_FALSE(fs_.HasFile(kDesktopLink));
}

TEST(Footprint, FolderClimbStopsAtTheTrustedFolderAndAtWhatStays) {
  // extra files beside the link decide how far pruning climbs; gone and kept list paths checked as
  // file or folder.
  struct Case {
    const char* name;
    std::vector<std::string> extra;  // files beside the one removed
    std::vector<std::string> gone;
    std::vector<std::string> kept;
  };
  const std::string root = "C:\\Users\\me\\Start Menu\\Programs";
  const std::string link = root + "\\Co\\T Screensaver\\T Screensaver.lnk";
  // Pruning empties T Screensaver and Co but never root. A non-empty Other keeps Co. A folder
  // holding only desktop.ini stays.
  const Case cases[] = {
      {"empties up to the trusted folder", {}, {root + "\\Co"}, {root}},
      {"stops at a folder that is not empty", {root + "\\Co\\Other\\x.lnk"},
       {root + "\\Co\\T Screensaver"}, {root + "\\Co", root + "\\Co\\Other\\x.lnk"}},
      {"a folder with desktop.ini stays", {root + "\\Co\\T Screensaver\\desktop.ini"}, {},
       {root + "\\Co\\T Screensaver"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fs;
    fs.AddFile(link);
    for (const std::string& f : c.extra) fs.AddFile(f);
    ASSERT_TRUE(fs.RemoveFile(link));
    // Starts at the link's folder; root is the stop and is never removed.
    PruneEmptyFolders(fs, link.substr(0, link.rfind('\\')), root);
    for (const std::string& g : c.gone) EXPECT_FALSE(fs.HasFile(g) || fs.HasFolder(g)) << g;
    for (const std::string& k : c.kept) EXPECT_TRUE(fs.HasFile(k) || fs.HasFolder(k)) << k;
  }
}

TEST(Footprint, PathsAreComparedResolved) {
  FakePlatform fs;
  MachineFacts facts;
  facts.system_dir = "C:\\windows\\Sysnative";
  facts.program_files = "C:\\Program Files (x86)";
  facts.programs = "C:\\Users\\me\\Start Menu\\Programs";
  facts.desktop = "C:\\Users\\me\\Desktop";
  fs.AddFolder("C:\\Program Files (x86)\\Co\\T");
  // Lets the PROGRA~2 form resolve to Program Files (x86).
  fs.short_names["c:\\program files (x86)"] = "PROGRA~2";
  const std::vector<FootprintFile> footprint =
      FootprintOf(InstallModel("Co", "T", "t", InstallScope::kMachine, false, FoldersOf(facts)));
  // Matches survive case changes, the short name, . and .. inside the folder, doubled separators,
  // and the desktop link's Bildschirmschoner name. Another .scr, a .. that leaves the package
  // folder, a .bak or .txt suffix and a relative path do not match.
  const std::pair<std::string, bool> cases[] = {
      {"C:\\Program Files (x86)\\Co\\T\\Uninstall.exe", true},
      {"c:\\PROGRAM FILES (X86)\\co\\t\\uninstall.EXE", true},
      {"C:\\PROGRA~2\\Co\\T\\Uninstall.exe", true},
      {"C:\\Program Files (x86)\\Co\\T\\.\\x\\..\\Uninstall.exe", true},
      {"C:\\Program Files (x86)\\\\Co\\T\\Uninstall.ini", true},
      {"C:\\Users\\me\\Desktop\\T Bildschirmschoner.lnk", true},
      {"C:\\windows\\Sysnative\\t.scr", true},
      {"C:\\windows\\Sysnative\\other.scr", false},
      {"C:\\Program Files (x86)\\Co\\T\\..\\Uninstall.exe", false},
      {"C:\\Program Files (x86)\\Co\\T\\Uninstall.exe.bak", false},
      {"C:\\Users\\me\\Desktop\\T Screensaver.txt", false},
      {"relative\\Uninstall.exe", false},
  };
  for (const auto& [path, matches] : cases) {
    std::string refusal;
    // On a mismatch the refusal text is streamed after the path.
    EXPECT_EQ(MatchFootprint(fs, facts, footprint, path, &refusal).has_value(), matches)
        << path << ": " << refusal;
  }
}

// The user's links are deleted only where the user could delete them: a
// desktop redirected into the machine's folders, or one the user has no
// rights to, keeps what lies there, whatever the record says.
TEST_F(Uninstall, LinksInFoldersTheUserCannotChangeStay) {
  // arrange changes the fake or the facts after the record is written; link is where the kept link
  // lies.
  struct Case {
    const char* what;
    std::function<void(FakePlatform&, MachineFacts&)> arrange;
    std::string link;
  };
  // First the user's desktop is marked protected; then the desktop is redirected to the common
  // one, so the record's link resolves into the machine's folder.
  const Case cases[] = {
      {"a desktop the user has no rights to",
       [](FakePlatform& fs, MachineFacts&) {
         fs.user_protected_folders.insert("c:\\users\\me\\desktop");
       },
       kDesktopLink},
      {"a desktop redirected to every user's",
       [](FakePlatform&, MachineFacts& facts) {
         facts.common_desktop = "C:\\Users\\Public\\Desktop";
         facts.desktop = facts.common_desktop;
       },
       "C:\\Users\\Public\\Desktop\\Starfield Screensaver.lnk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs_ = FakePlatform();
    fs_.AddFile(kScr, "screensaver");
    Record({kDesktopLink});
    fs_.AddFile(c.link, "someone's link");
    c.arrange(fs_, facts_);
    EXPECT_TRUE(Run());
    // The link stays while the screensaver still goes and the run completes.
    EXPECT_TRUE(fs_.HasFile(c.link));
    EXPECT_FALSE(fs_.HasFile(kScr));
  }
}

// An upgrade to another file name that was cut short, and undone: the
// uninstaller's settings (which only administrators write) name the file of
// the version installed. Removing the package removes that one too, with
// the setting that names it.
TEST_F(Uninstall, TheScreensaverTheSettingsNameGoesToo) {
  // kScr is gone and nova, named by the settings' scrfile, is the installed version, although the
  // target still names starfield.
  const std::string nova = "C:\\windows\\Sysnative\\nova.scr";
  ASSERT_TRUE(fs_.RemoveFile(kScr));
  fs_.AddFile(nova, "the version installed");
  ASSERT_TRUE(fs_.WriteIniString(std::string(kFolder) + "\\Uninstall.ini", "uninstall", "scrfile",
                                 "nova"));
  // The setting names nova in its System32 form, so it is switched off ("0") when nova is deleted.
  Setting("C:\\windows\\System32\\nova.scr", "");
  EXPECT_TRUE(Run());
  EXPECT_FALSE(fs_.HasFile(nova));
  EXPECT_EQ(Value(kScreenSaveActiveValue), "0");
}

}  // namespace
}  // namespace lumiset
