// The model spells every path an installation makes, and the footprint the
// uninstallation trusts is made from it: over every language, both places
// of the links and the record, and the welcome page's options, whatever an
// installation plans is within the footprint, and the uninstallation of
// the result leaves the machine as it was before.
#include "package/install_model.h"

#include <gtest/gtest.h>

#include <string>

#include "base/language.h"
#include "base/platform_helpers.h"
#include "install/footprint.h"
#include "install/installation.h"
#include "setup/startup.h"
#include "support/fake_platform.h"
#include "support/recording_prompt_ui.h"
#include "support/test_package.h"

namespace lumiset {
namespace {

using testing::FakePlatform;

// The installer file's path on the fake machine; the built package is written here before the
// snapshot, so the snapshot expects it to still be there after uninstallation.
constexpr char kInstaller[] = "C:\\Downloads\\StarfieldSetup.exe";

// Which optional links an installation is asked for; each flag turns one switch on or off in
// SwitchesOf.
struct Options {
  bool start_menu;
  bool desktop;
  bool activate;
};

// Each flag picks a switch or its minus form, and the scope is appended last, so {true, false,
// true} with " /allusers" gives "setup.exe /q /n /m /s- /d /allusers".
std::string SwitchesOf(std::string_view scope, const Options& o) {
  return std::string("setup.exe /q /n") + (o.start_menu ? " /m" : " /m-") +
         (o.desktop ? " /s" : " /s-") + (o.activate ? " /d" : " /d-") + std::string(scope);
}

TEST(InstallModel, WhatAnInstallationPlansIsInItsFootprintAndGoesWithItsUninstallation) {
  // Four of the eight flag combinations: none, all, and two mixed ones, so each flag is seen both
  // on and off.
  const Options options[] = {{false, false, false}, {true, false, true}, {false, true, false},
                             {true, true, true}};
  // The bound is inclusive, so kLanguageCount itself is also run as a language.
  for (int32_t language = kEnglish; language <= kLanguageCount; ++language) {
    // The machine with the user's or every user's links, and the user's own.
    for (const char* scope : {"", " /allusers", " /currentuser"}) {
      for (const Options& o : options) {
        const std::string switches = SwitchesOf(scope, o);
        // Tags any failure below with the language and the full command line, since the loops run
        // every case in one test.
        SCOPED_TRACE("language " + std::to_string(language) + ": " + switches);
        // A fresh fake machine for each case, so files or keys left by one case cannot hide or
        // cause a failure in the next.
        FakePlatform fs;
        // The common special folders point at folders added below, so links placed there have
        // existing parents.
        fs.special_folders[SpecialFolder::kCommonPrograms] = "C:\\ProgramData\\Start Menu\\Programs";
        fs.special_folders[SpecialFolder::kCommonDesktop] = "C:\\Users\\Public\\Desktop";
        // The machine's own folders and keys, which every Windows has.
        for (const char* folder : {"C:\\Program Files (x86)", "C:\\Users\\me\\Start Menu\\Programs",
                                   "C:\\Users\\me\\AppData\\Local\\Programs",
                                   "C:\\ProgramData\\Start Menu\\Programs",
                                   "C:\\Users\\Public\\Desktop"}) {
          fs.AddFolder(folder);
        }
        // These keys exist before installation and are in the snapshot, so the final comparison
        // also fails if uninstallation deletes them.
        fs.AddRegistryKey(RegistryRoot::kLocalMachine,
                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
        fs.AddRegistryKey(RegistryRoot::kCurrentUser, "Control Panel\\Desktop");
        fs.AddRegistryKey(RegistryRoot::kCurrentUser,
                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
        testing::TestPackage pkg;
        pkg.record.language = static_cast<uint16_t>(language);
        // The uninstaller's contents are arbitrary; only its presence in the built installer
        // matters here.
        pkg.uninstaller = std::vector<uint8_t>(500, 'u');
        fs.AddFile(kInstaller, testing::BuildInstaller(pkg));
        // Taken after the installer is written, so the comparison at the end covers every folder,
        // file and key of the set-up machine.
        const std::string before = fs.Dump();

        // Startup must both succeed and find a package, or nothing below can run.
        std::optional<StartUpResult> start = StartUp(fs, switches, true);
        ASSERT_TRUE(start && start->package);
        const PackageInfo& package = *start->package;
        // The model is built from what startup resolved, so the same scope and folders feed the
        // footprint, detection and the plan.
        const InstallModel model = ModelOf(package.company, package.title, package.scr_file_name,
                                           start->options.scope, start->options.all_users,
                                           start->facts);
        // The footprint comes from the same model as the plan, which is what lets the loop below
        // check one against the other.
        const std::vector<FootprintFile> footprint = FootprintOf(model);
        const Detected detected = Detect(fs, model, start->facts, package.language);
        StatusOr<Plan> plan = PlanInstall(model, detected, RequestOf(start->options, package, fs));
        ASSERT_TRUE(plan) << plan.status().ToString();
        // Only file placements are checked against the footprint; every other kind of action is
        // skipped.
        for (const Action& action : plan->actions) {
          if (action.kind != ActionKind::kPlaceFile) continue;
          std::string refusal;
          // On a mismatch the refusal text is filled in and printed with the path.
          EXPECT_TRUE(MatchFootprint(fs, start->facts, footprint, action.path, &refusal))
              << action.path << ": " << refusal;
        }

        testing::RecordingPromptUi ui;
        WorkerLink link;
        Prompter prompter(ShapeOf(start->options), ui, fs, &link);
        // Both steps must complete, or the snapshot comparison would mean nothing.
        ASSERT_EQ(Install(start->options, package, start->facts, fs, prompter, link).outcome,
                  InstallOutcome::Completed);
        ASSERT_EQ(Uninstall(TargetOfPackage(package, start->options), start->facts, fs, prompter)
                      .outcome,
                  InstallOutcome::Completed);
        // Equal dumps mean uninstallation removed exactly what installation added.
        EXPECT_EQ(fs.Dump(), before);
      }
    }
  }
}

// The names of every kind of thing, for one package in either scope: the
// one place they are put together.
TEST(InstallModel, SpellsEachPathOnce) {
  // Distinct made-up folders, so each expected path shows which folder it was built from.
  InstallFolders folders;
  folders.system = "C:\\Windows\\Sysnative";
  folders.system_public = "C:\\Windows\\System32";
  folders.program_files = "C:\\Program Files (x86)";
  folders.local_programs = "C:\\Users\\me\\AppData\\Local\\Programs";
  folders.programs = "C:\\Users\\me\\Programs";
  folders.desktop = "C:\\Users\\me\\Desktop";
  folders.common_programs = "C:\\ProgramData\\Programs";
  folders.common_desktop = "C:\\Users\\Public\\Desktop";
  const InstallModel machine("Co", "Nova", "nova", InstallScope::kMachine, true, folders);
  // A machine installation puts the screensaver in the system folder but names it by the public
  // one.
  EXPECT_EQ(machine.ScreensaverPath(), "C:\\Windows\\Sysnative\\nova.scr");
  EXPECT_EQ(machine.ScreensaverPublicPath(), "C:\\Windows\\System32\\nova.scr");
  EXPECT_EQ(machine.UninstallerPath(), "C:\\Program Files (x86)\\Co\\Nova\\Uninstall.exe");
  // The German link sits in the common programs folder under the company, with the localized title
  // as both folder and file name.
  EXPECT_EQ(machine.ScreensaverLink(kGerman),
            "C:\\ProgramData\\Programs\\Co\\Nova Bildschirmschoner\\Nova Bildschirmschoner.lnk");
  EXPECT_EQ(machine.DesktopLink(kEnglish), "C:\\Users\\Public\\Desktop\\Nova Screensaver.lnk");
  EXPECT_EQ(machine.EntryRoot(), RegistryRoot::kLocalMachine);
  EXPECT_EQ(machine.EntryKey(),
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Nova Screensaver");
  EXPECT_EQ(machine.RecordRoot(), RegistryRoot::kLocalMachine);
  EXPECT_EQ(machine.RecordKey(), "SOFTWARE\\Co\\Nova");

  // all_users is passed as true, yet the per-user scope still reports false.
  const InstallModel user("Co", "Nova", "nova", InstallScope::kPerUser, true, folders);
  EXPECT_FALSE(user.all_users()) << "a per-user installation is nobody else's";
  EXPECT_EQ(user.ScreensaverPath(), "C:\\Users\\me\\AppData\\Local\\Programs\\Co\\Nova\\nova.scr");
  // Per-user, the public path is the same as the real one.
  EXPECT_EQ(user.ScreensaverPublicPath(), user.ScreensaverPath());
  EXPECT_EQ(user.EntryRoot(), RegistryRoot::kCurrentUser);
  EXPECT_EQ(user.DesktopLink(kEnglish), "C:\\Users\\me\\Desktop\\Nova Screensaver.lnk");
  EXPECT_EQ(user.ActivateLink(kEnglish),
            "C:\\Users\\me\\Programs\\Co\\Nova Screensaver\\Activate Nova Screensaver.lnk");
  EXPECT_EQ(user.SettingsLink(kEnglish),
            "C:\\Users\\me\\Programs\\Co\\Nova Screensaver\\Nova Screensaver Settings.lnk");
  EXPECT_EQ(machine.ActivateLink(kEnglish), "") << "the settings dialog lists the machine's";
  // Kept apart from the record a machine installation keeps for the user.
  EXPECT_EQ(user.RecordRoot(), RegistryRoot::kCurrentUser);
  // The PerUser subkey keeps this record apart from the machine's "SOFTWARE\Co\Nova".
  EXPECT_EQ(user.RecordKey(), "SOFTWARE\\Co\\Nova\\PerUser");
  EXPECT_EQ(user.JournalRoot(), RegistryRoot::kCurrentUser);

  // A folder the machine does not have leaves every path in it empty.
  folders.common_desktop.clear();
  // With common_desktop cleared, the machine's desktop link comes back empty rather than a bare
  // file name.
  EXPECT_EQ(InstallModel("Co", "Nova", "nova", InstallScope::kMachine, true, folders)
                .DesktopLink(kEnglish),
            "");
}

}  // namespace
}  // namespace lumiset
