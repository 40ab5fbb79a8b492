/*
 * Tests the uninstaller program's entry points against a FakePlatform wrapped in a FaultyPlatform.
 * It covers command-line parsing, including the rerun's own switch and the round trip through
 * CleanupArguments, and the outcomes of RunDefaultUninstaller. It also checks which confirmation
 * and notices appear and in what language, and what RemoveUninstallerFiles leaves. The
 * UninstallProgram fixture builds one 32-bit WOW64 installation in fs_ and gathers MachineFacts
 * from it. Each Run goes through faulty_, so faults injected there reach the code while the
 * assertions read fs_ directly.
 */
#include "uninstall_run.h"

#include <gtest/gtest.h>

#include <utility>

#include "install/registration.h"
#include "setup/machine_facts.h"
#include "base/language.h"
#include "base/text.h"
#include "setup/switches.h"
#include "support/fake_platform.h"
#include "support/faulty_platform.h"
#include "support/recording_prompt_ui.h"

namespace lumiset {
namespace {

using testing::FakePlatform;
using testing::FaultyPlatform;

constexpr RegistryRoot kUser = RegistryRoot::kCurrentUser;
constexpr RegistryRoot kMachine = RegistryRoot::kLocalMachine;
// The installation's paths: the screensaver under Sysnative, the uninstaller and its settings
// under Program Files (x86), and the Start-menu link; assertions compare against these strings.
constexpr char kScr[] = "C:\\WINDOWS\\Sysnative\\starfield.scr";
constexpr char kFolder[] = "C:\\Program Files (x86)\\Lumiset Samples\\Starfield";
constexpr char kProgram[] = "C:\\Program Files (x86)\\Lumiset Samples\\Starfield\\Uninstall.exe";
constexpr char kSettings[] = "C:\\Program Files (x86)\\Lumiset Samples\\Starfield\\Uninstall.ini";
constexpr char kLink[] =
    "C:\\Users\\me\\Start Menu\\Programs\\Lumiset Samples\\Starfield Screensaver\\"
    "Starfield Screensaver.lnk";
// The user's record: InstalledFileValueName(i) values list the files, and ScreensaverFile and
// AppLanguage sit beside them.
constexpr char kRecordKey[] = "SOFTWARE\\Lumiset Samples\\Starfield";
// The machine's installed-programs entry for the package, under HKEY_LOCAL_MACHINE.
constexpr char kEntryKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Starfield Screensaver";

TEST(UninstallerArguments, QuietAnywhereAndTheRerunsOwnSwitch) {
  // No case in this table yields a parsed cleanup request; only the round trip below does.
  struct Case {
    const char* command_line;
    bool quiet;
    bool cleanup_switch;
  };
  // /q is seen in either case and after other switches, but a q inside the program's own path is
  // not. The rerun's switch alone, or followed by anything but the exact form CleanupArguments
  // writes (one number, a bare or broken path, doubled spaces, an extra word), sets cleanup_switch
  // without a request and never implies quiet.
  const Case cases[] = {
      {"\"C:\\Program Files\\Co\\T\\Uninstall.exe\"", false, false},
      {"\"C:\\Program Files\\Co\\T\\Uninstall.exe\" /q", true, false},
      {"Uninstall.exe /f /Q", true, false},
      {"\"C:\\Quiet\\q\\Uninstall.exe\"", false, false},
      // The rerun's switch with arguments this program never writes.
      {"u.exe /lumiset-remove-uninstaller", false, true},
      {"u.exe /lumiset-remove-uninstaller x \"C:\\a\\Uninstall.exe\"", false, true},
      {"u.exe /lumiset-remove-uninstaller 12 C:\\a\\Uninstall.exe", false, true},
      {"u.exe /lumiset-remove-uninstaller 12 \"C:\\a\"b\\Uninstall.exe\"", false, true},
      {"u.exe /lumiset-remove-uninstaller 12 \"C:\\a\\Uninstall.exe\"", false, true},
      {"u.exe /lumiset-remove-uninstaller 12 x \"C:\\a\\Uninstall.exe\"", false, true},
      {"u.exe /lumiset-remove-uninstaller 12  13 \"C:\\a\\Uninstall.exe\"", false, true},
  };
  for (const Case& c : cases) {
    const UninstallerArguments parsed = ParseUninstallerArguments(c.command_line);
    EXPECT_EQ(parsed.quiet, c.quiet) << c.command_line;
    EXPECT_EQ(parsed.cleanup_switch, c.cleanup_switch) << c.command_line;
    EXPECT_FALSE(parsed.cleanup) << c.command_line;
  }

  // Round trip: the arguments CleanupArguments writes, placed after a quoted program path, parse
  // back to the same two handles and path, and the rerun is not quiet.
  CleanupRequest request;
  request.process_handle = 0x1F4;
  request.copy_handle = 0x2A8;
  request.uninstaller_path = kProgram;
  const UninstallerArguments parsed =
      ParseUninstallerArguments("\"C:\\Temp\\copy.exe\" " + CleanupArguments(request));
  ASSERT_TRUE(parsed.cleanup);
  EXPECT_EQ(parsed.cleanup->process_handle, 0x1F4u);
  EXPECT_EQ(parsed.cleanup->copy_handle, 0x2A8u);
  EXPECT_EQ(parsed.cleanup->uninstaller_path, kProgram);
  EXPECT_FALSE(parsed.quiet);
}


// A 32-bit installation under WOW64 with the Start-menu link, as the stub
// leaves it, and the uninstaller it wrote.
class UninstallProgram : public ::testing::Test {
 protected:
  // faulty_ is built on fs_, so faults set on faulty_ affect what the code under test sees.
  // Settings language "3" and record AppLanguage "3" are what the tests expect to come out as
  // kGerman.
  UninstallProgram() : faulty_(fs_) {
    fs_.AddFile(kScr, "screensaver");
    fs_.AddFile(kProgram, "MZ");
    WriteSettings(fs_, {{"company", "Lumiset Samples"},
                        {"scrtitle", "Starfield"},
                        {"scrfile", "starfield"},
                        {"language", "3"}});
    fs_.AddFile(kLink, "link");
    // The record ends with five values: ScreensaverFile, the three files and AppLanguage;
    // NoChangesNothing counts them.
    fs_.SetRegistry(kUser, kRecordKey, "ScreensaverFile", kScr);
    const char* files[] = {kProgram, kSettings, kLink};
    for (size_t i = 0; i < std::size(files); ++i) {
      fs_.SetRegistry(kUser, kRecordKey, InstalledFileValueName(i), files[i]);
    }
    fs_.SetRegistry(kUser, kRecordKey, "AppLanguage", "3");
    // The entry holds three values, DisplayName, UninstallString and the NoModify DWORD, which
    // NoChangesNothing counts too.
    fs_.SetRegistry(kMachine, kEntryKey, "DisplayName", "Starfield Bildschirmschoner");
    fs_.SetRegistry(kMachine, kEntryKey, "UninstallString", kProgram);
    EXPECT_TRUE(fs_.WriteRegistryDword(kMachine, kEntryKey, "NoModify", 1));
    // Gathered last, from the finished fake; tests that change user_lang_id must gather again, as
    // the language tests do.
    facts_ = GatherMachineFacts(fs_, true);
  }

  // Writes kSettings as one [uninstall] section of key=value lines ending in CRLF; keys not passed
  // are absent, which is how tests drop company, scrtitle, scrfile or language.
  static void WriteSettings(FakePlatform& fs,
                            const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string text = "[uninstall]\r\n";
    for (const auto& [key, value] : keys) text += key + "=" + value + "\r\n";
    fs.AddFile(kSettings, text);
  }

  // program defaults to the installed uninstaller; the confirm callback records every title and
  // language it is asked with and returns answer.
  UninstallOutcome Run(bool quiet, bool answer = true,
                       const std::string& program = kProgram) {
    return RunDefaultUninstaller(faulty_, facts_, program, quiet,
                                 [this, answer](const std::string& title, int32_t language) {
                                   asked_.emplace_back(title, language);
                                   return answer;
                                 },
                                 notices_);
  }
  // Checks every piece outside the uninstaller's own folder, including the company's Start-menu
  // folder. kProgram and kSettings are checked apart, since they stay until the program removes
  // itself after ending.
  bool NothingLeft() const {
    return !fs_.HasFile(kScr) && !fs_.HasFile(kLink) && !fs_.HasRegistryKey(kUser, kRecordKey) &&
           !fs_.HasRegistryKey(kMachine, kEntryKey) &&
           !fs_.HasFolder("C:\\Users\\me\\Start Menu\\Programs\\Lumiset Samples");
  }

  FakePlatform fs_;
  FaultyPlatform faulty_;
  MachineFacts facts_;
  testing::RecordingPromptUi notices_;
  std::vector<std::pair<std::string, int32_t>> asked_;
};

// A quiet run removes the installation with exit code 0, asks nothing and shows no notice, while
// the uninstaller and its settings are still present.
TEST_F(UninstallProgram, QuietRemovesEverythingAndShowsNothing) {
  EXPECT_EQ(Run(/*quiet=*/true), UninstallOutcome::kRemoved);
  EXPECT_EQ(ExitCodeOf(UninstallOutcome::kRemoved), 0);
  EXPECT_TRUE(NothingLeft());
  EXPECT_TRUE(fs_.HasFile(kProgram)) << "it removes itself once it has ended";
  EXPECT_TRUE(fs_.HasFile(kSettings));
  EXPECT_TRUE(asked_.empty());
  EXPECT_TRUE(notices_.notices.empty());
}

// The confirmation uses the settings' scrtitle as title and the installation's language, and the
// one notice afterwards uses the same language.
TEST_F(UninstallProgram, AsksInTheInstallationsLanguageThenReportsThere) {
  EXPECT_EQ(Run(/*quiet=*/false), UninstallOutcome::kRemoved);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], (std::pair<std::string, int32_t>{"Starfield", kGerman}));
  EXPECT_TRUE(NothingLeft());
  ASSERT_EQ(notices_.notices.size(), 1u);
  EXPECT_EQ(notices_.notices[0], (std::pair<Notice, int32_t>{Notice::kUninstalled, kGerman}));
}

// Declining gives kDeclined with exit code 1. The file list is unchanged, and the record and entry
// keep all 5 and 3 values.
TEST_F(UninstallProgram, NoChangesNothing) {
  const std::vector<std::string> files = fs_.List("C:");
  EXPECT_EQ(Run(/*quiet=*/false, /*answer=*/false), UninstallOutcome::kDeclined);
  EXPECT_EQ(ExitCodeOf(UninstallOutcome::kDeclined), 1);
  EXPECT_EQ(fs_.List("C:"), files);
  EXPECT_EQ(fs_.RegistryValueNames(kUser, kRecordKey).size(), 5u);
  EXPECT_EQ(fs_.RegistryValueNames(kMachine, kEntryKey).size(), 3u);
  EXPECT_TRUE(notices_.notices.empty());
}

TEST_F(UninstallProgram, MissingSettingsFailInTheUsersLanguage) {
  // The facts must be gathered again so the new user language counts; the expectations show it
  // maps to kFrench.
  fs_.user_lang_id = 0x040C;
  facts_ = GatherMachineFacts(fs_, true);
  // Without company or scrtitle, and with no language key, the settings cannot be used, so the
  // failure is told in the user's language. No confirmation is asked and the screensaver stays.
  for (const char* missing : {"company", "scrtitle"}) {
    SCOPED_TRACE(missing);
    // Cleared per key so the count of one refers to this run only.
    notices_.notices.clear();
    std::vector<std::pair<std::string, std::string>> keys = {{"company", "Lumiset Samples"},
                                                             {"scrtitle", "Starfield"}};
    std::erase_if(keys, [&](const auto& k) { return k.first == missing; });
    WriteSettings(fs_, keys);
    EXPECT_EQ(Run(/*quiet=*/false), UninstallOutcome::kFailed);
    ASSERT_EQ(notices_.notices.size(), 1u);
    EXPECT_EQ(notices_.notices[0], (std::pair<Notice, int32_t>{Notice::kSettingsMissing, kFrench}));
    EXPECT_EQ(Run(/*quiet=*/true), UninstallOutcome::kFailed);
    // The quiet run adds nothing, so the count is still the non-quiet run's single notice.
    EXPECT_EQ(notices_.notices.size(), 1u) << "nothing more under /q";
    EXPECT_TRUE(fs_.HasFile(kScr));
    EXPECT_TRUE(asked_.empty());
  }
}

// Only administrators can write Program Files; a copy of the uninstaller
// and its settings anywhere else (a user's Downloads) removes nothing.
TEST_F(UninstallProgram, ACopyOutsideItsInstallationsFolderRemovesNothing) {
  const std::string downloads = "C:\\Users\\me\\Downloads";
  fs_.AddFile(downloads + "\\Uninstall.exe", "MZ");
  // The copy's settings are byte for byte the real ones, so only the location differs.
  fs_.AddFile(downloads + "\\Uninstall.ini", std::string(reinterpret_cast<const char*>(
                                                 fs_.FileBytes(kSettings).data()),
                                             fs_.FileBytes(kSettings).size()));
  const std::vector<std::string> files = fs_.List("C:");
  // Quiet: it fails and every file and the record stay.
  EXPECT_EQ(Run(/*quiet=*/true, true, downloads + "\\Uninstall.exe"), UninstallOutcome::kFailed);
  EXPECT_EQ(fs_.List("C:"), files);
  EXPECT_TRUE(fs_.HasRegistryKey(kUser, kRecordKey));
  // Not quiet: the single notice says the program is not in its folder, and no confirmation is
  // asked.
  EXPECT_EQ(Run(/*quiet=*/false, true, downloads + "\\Uninstall.exe"), UninstallOutcome::kFailed);
  ASSERT_EQ(notices_.notices.size(), 1u);
  EXPECT_EQ(notices_.notices[0].first, Notice::kNotInItsFolder);
  // RemoveUninstallerFiles refuses the copy too and leaves the Downloads folder.
  EXPECT_FALSE(RemoveUninstallerFiles(fs_, facts_, downloads + "\\Uninstall.exe"));
  EXPECT_TRUE(fs_.HasFolder(downloads));
}

TEST_F(UninstallProgram, ALockedScreensaverFailsAndKeepsTheInstallation) {
  // Any rename of the screensaver fails, compared without case.
  faulty_.fail_rename = [](const std::string& path) {
    return AsciiLower(path) == AsciiLower(kScr);
  };
  // The failure keeps the settings and the machine's entry and is told in the installation's
  // language.
  EXPECT_EQ(Run(/*quiet=*/false), UninstallOutcome::kFailed);
  ASSERT_EQ(notices_.notices.size(), 1u);
  EXPECT_EQ(notices_.notices[0], (std::pair<Notice, int32_t>{Notice::kUninstallFailed, kGerman}));
  EXPECT_TRUE(fs_.HasFile(kSettings));
  EXPECT_TRUE(fs_.HasRegistryKey(kMachine, kEntryKey));

  notices_.notices.clear();
  // Under /q the same failure shows no notice from this program.
  EXPECT_EQ(Run(/*quiet=*/true), UninstallOutcome::kFailed);
  EXPECT_TRUE(notices_.notices.empty());
}

// The screensaver to delete comes from the settings, which only
// administrators can write, never from the user's record. Settings of
// older installations lack it: the installed-programs entry names it then.
TEST_F(UninstallProgram, TheScreensaverComesFromWhereOnlyAdministratorsWrite) {
  // outcome defaults to kRemoved; only settings changed by hand fail.
  struct Case {
    const char* name;
    std::string scrfile;  // the settings' key, "" for none
    std::string icon;     // the entry's DisplayIcon
    bool deleted;
    UninstallOutcome outcome = UninstallOutcome::kRemoved;
  };
  // From the entry's icon, C:\windows\System32\starfield.scr reaches kScr under Sysnative,
  // compared without case. An icon outside the system folder, or one whose .. leaves it, deletes
  // nothing yet still ends kRemoved. A device name or a path in scrfile fails the whole run.
  const Case cases[] = {
      {"named in the settings", "starfield", "", true},
      {"from the entry's icon", "", "C:\\windows\\System32\\starfield.scr", true},
      {"an icon outside the system folder", "", "C:\\Data\\starfield.scr", false},
      {"an icon that climbs out", "", "C:\\windows\\System32\\..\\starfield.scr", false},
      {"no source at all", "", "", false},
      // Settings no installation writes were changed: nothing is removed.
      {"a device name", "COM1", "C:\\windows\\System32\\starfield.scr", false,
       UninstallOutcome::kFailed},
      {"a path", "..\\starfield", "C:\\windows\\System32\\starfield.scr", false,
       UninstallOutcome::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier cases removed the screensaver and uninstaller, so each case adds them back.
    fs_.AddFile(kScr, "screensaver");
    fs_.AddFile(kProgram, "MZ");
    std::vector<std::pair<std::string, std::string>> keys = {{"company", "Lumiset Samples"},
                                                             {"scrtitle", "Starfield"}};
    if (!c.scrfile.empty()) keys.emplace_back("scrfile", c.scrfile);
    WriteSettings(fs_, keys);
    fs_.SetRegistry(kMachine, kEntryKey, "DisplayName", "Starfield Screensaver");
    if (!c.icon.empty()) fs_.SetRegistry(kMachine, kEntryKey, "DisplayIcon", c.icon);
    // The user's record names another file: it never counts.
    fs_.SetRegistry(kUser, kRecordKey, "ScreensaverFile", "C:\\windows\\Sysnative\\aurora.scr");
    fs_.AddFile("C:\\windows\\Sysnative\\aurora.scr", "another one");
    EXPECT_EQ(Run(/*quiet=*/true), c.outcome);
    EXPECT_EQ(fs_.HasFile(kScr), !c.deleted);
    // aurora.scr, named only by the user's record, survives every case.
    EXPECT_TRUE(fs_.HasFile("C:\\windows\\Sysnative\\aurora.scr"));
    // A failed run leaves the entry's DisplayName and the uninstaller in place.
    if (c.outcome == UninstallOutcome::kFailed) {
      EXPECT_TRUE(fs_.Registry(kMachine, kEntryKey, "DisplayName")) << "the entry stays";
      EXPECT_TRUE(fs_.HasFile(kProgram)) << "the uninstaller stays";
    }
  }
}

TEST_F(UninstallProgram, AnUnknownLanguageFallsBackToTheRecordThenTheUsers) {
  // The user's language is the last fallback; the expectations show it maps to kRussian.
  fs_.user_lang_id = 0x0419;
  facts_ = GatherMachineFacts(fs_, true);
  struct Case {
    const char* stored;    // in the settings
    const char* recorded;  // in the user's record
    int32_t expected;
  };
  // "3" in the settings gives kGerman. The unknown "9" falls back to the record's "5", kItalian.
  // "x" with record "0" reaches the user's kRussian, as do two empty values, so "0" counts as no
  // language.
  const Case cases[] = {{"3", "5", kGerman}, {"9", "5", kItalian}, {"x", "0", kRussian},
                        {"", "", kRussian}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    asked_.clear();
    WriteSettings(fs_, {{"company", "Lumiset Samples"},
                        {"scrtitle", "Starfield"},
                        {"language", c.stored}});
    fs_.SetRegistry(kUser, kRecordKey, "AppLanguage", c.recorded);
    // Declining keeps the installation whole for the next case, and the callback still records the
    // language.
    EXPECT_EQ(Run(/*quiet=*/false, /*answer=*/false), UninstallOutcome::kDeclined);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].second, c.expected);
  }
}

TEST_F(UninstallProgram, ItsOwnFilesGoWithTheirEmptiedFolders) {
  // A second screensaver's uninstaller in the company folder.
  fs_.AddFile("C:\\Program Files (x86)\\Lumiset Samples\\Aurora\\Uninstall.exe", "MZ");
  // Removes the Starfield folder. The company folder stays, since Aurora's folder is not empty,
  // and so does Program Files (x86).
  EXPECT_TRUE(RemoveUninstallerFiles(fs_, facts_, kProgram));
  EXPECT_FALSE(fs_.HasFolder(kFolder));
  EXPECT_TRUE(fs_.HasFolder("C:\\Program Files (x86)\\Lumiset Samples\\Aurora"))
      << "another screensaver's folder keeps the company folder";
  EXPECT_TRUE(fs_.HasFolder("C:\\Program Files (x86)"));

  // A copy of the program under another name, as in a build tree, never
  // removes itself.
  fs_.AddFile("C:\\build\\lumiset-uninstall.exe", "MZ");
  // Only a program with the installed name removes itself; RemoveUninstallerFiles refuses the
  // renamed copy and leaves it.
  EXPECT_FALSE(RemovesItself("C:\\build\\lumiset-uninstall.exe"));
  EXPECT_FALSE(RemoveUninstallerFiles(fs_, facts_, "C:\\build\\lumiset-uninstall.exe"));
  EXPECT_TRUE(fs_.HasFile("C:\\build\\lumiset-uninstall.exe"));
}

}  // namespace
}  // namespace lumiset
