// Installations and uninstallations are all or nothing: a change that fails
// for good at any step leaves the machine as it was; a process killed at any
// step leaves a state the next run undoes (or, past the commit, finishes),
// so that the machine ends as it was or installed, never in between. Tried
// at every single change a run makes, over the fake machine.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/platform_helpers.h"
#include "install/installation.h"
#include "setup/startup.h"
#include "support/cutting_platform.h"
#include "support/fake_platform.h"
#include "support/recording_prompt_ui.h"
#include "support/test_package.h"

namespace lumiset {
namespace {

using testing::CuttingPlatform;
using testing::FakePlatform;
using testing::TestPackage;

constexpr char kInstaller[] = "C:\\Downloads\\StarfieldSetup.exe";
constexpr char kOther[] = "C:\\windows\\System32\\other.scr";

TestPackage Package(const std::string& scr_file_name, int32_t language, uint8_t fill) {
  TestPackage pkg;
  pkg.record.scr_file_name = scr_file_name;
  pkg.record.language = static_cast<uint16_t>(language);
  pkg.screensaver = std::vector<uint8_t>(3000, fill);
  pkg.uninstaller = std::vector<uint8_t>(700, 'u');
  return pkg;
}

// A machine whose user had another screensaver active, with an earlier
// installation of the sample (English, Start-menu and desktop links), and
// the installer of an upgrade under another file name in German: a run of
// it takes every kind of step there is.
// The machine's copy, or the user's own (every file in the user's folders,
// the journal in the user's hive).
struct Case {
  const char* name;
  bool uninstall;
  const char* switches;
};

void Prepare(FakePlatform& fs, const Case& c) {
  fs.AddFile("C:\\WINDOWS\\Sysnative\\other.scr", "another screensaver");
  fs.SetRegistry(RegistryRoot::kCurrentUser, "Control Panel\\Desktop", "SCRNSAVE.EXE", kOther);
  fs.SetRegistry(RegistryRoot::kCurrentUser, "Control Panel\\Desktop", "ScreenSaveActive", "1");
  fs.AddFile(kInstaller, testing::BuildInstaller(Package("starfield", 1, 0x11)));
  std::optional<StartUpResult> start = StartUp(fs, c.switches, true);
  ASSERT_TRUE(start && start->package);
  testing::RecordingPromptUi ui;
  WorkerLink link;
  Prompter prompter(ShapeOf(start->options), ui, fs, &link);
  ASSERT_EQ(Install(start->options, *start->package, start->facts, fs, prompter, link).outcome,
            InstallOutcome::Completed);
  fs.AddFile(kInstaller, testing::BuildInstaller(Package("starfield2", 3, 0x22)));
}

// One run of the upgrade or of /u through `p`, nobody retrying a failure.
InstallResult RunOnce(FakePlatform& fs, Platform& p, const Case& c) {
  std::optional<StartUpResult> start = StartUp(fs, c.switches, true);
  testing::RecordingPromptUi ui;
  ui.answer = PromptAnswer::kAbort;
  WorkerLink link;
  // Someone to ask, who gives up at once: a failure is for good.
  Prompter prompter(RunShape{true, true, true, true}, ui, p, &link);
  if (c.uninstall) {
    return Uninstall(TargetOfPackage(*start->package, start->options), start->facts, p, prompter);
  }
  return Install(start->options, *start->package, start->facts, p, prompter, link);
}

// The machine after a run that completes.
std::string Completed(const Case& c) {
  FakePlatform fs;
  Prepare(fs, c);
  EXPECT_EQ(RunOnce(fs, fs, c).outcome, InstallOutcome::Completed);
  return fs.Dump();
}

int ChangesOf(const Case& c) {
  FakePlatform fs;
  Prepare(fs, c);
  CuttingPlatform counting(fs, CuttingPlatform::Mode::kCount, 0);
  EXPECT_EQ(RunOnce(fs, counting, c).outcome, InstallOutcome::Completed);
  return counting.changes();
}

// The journal of the run's scope, read as the next run reads it.
void RecoverAsTheNextRun(FakePlatform& fs, const Case& c) {
  std::optional<StartUpResult> start = StartUp(fs, c.switches, true);
  ASSERT_TRUE(start && start->package);
  RecoverUnfinishedRun(fs, ModelOf(start->package->company, start->package->title,
                                   start->package->scr_file_name, start->options.scope, false,
                                   start->facts));
}

class AllOrNothing : public ::testing::TestWithParam<Case> {};

TEST_P(AllOrNothing, AChangeThatFailsForGoodLeavesTheMachineAsItWas) {
  const std::string completed = Completed(GetParam());
  const int changes = ChangesOf(GetParam());
  ASSERT_GT(changes, 20);
  for (int at = 1; at <= changes; ++at) {
    SCOPED_TRACE("the change that fails: " + std::to_string(at) + " of " +
                 std::to_string(changes));
    FakePlatform fs;
    Prepare(fs, GetParam());
    const std::string before = fs.Dump();
    CuttingPlatform failing(fs, CuttingPlatform::Mode::kFailOnce, at);
    const InstallResult r = RunOnce(fs, failing, GetParam());
    if (r.outcome == InstallOutcome::Completed) {
      // The failure came after the commit, where nothing undoes the run:
      // a file set aside that could not go is deleted at the next restart,
      // and what is left of the journal the next run finishes.
      RecoverAsTheNextRun(fs, GetParam());
      if (fs.removed_at_restart.empty()) EXPECT_EQ(fs.Dump(), completed);
    } else {
      EXPECT_EQ(r.outcome, InstallOutcome::Failed);
      EXPECT_EQ(fs.Dump(), before);
    }
  }
}

TEST_P(AllOrNothing, AfterAKillAtAnyChangeTheNextRunEndsAsBeforeOrComplete) {
  const std::string completed = Completed(GetParam());
  const int changes = ChangesOf(GetParam());
  int undone = 0;
  int finished = 0;
  for (int at = 1; at <= changes; ++at) {
    SCOPED_TRACE("killed at change " + std::to_string(at) + " of " + std::to_string(changes));
    FakePlatform fs;
    Prepare(fs, GetParam());
    const std::string before = fs.Dump();
    {
      CuttingPlatform dying(fs, CuttingPlatform::Mode::kKill, at);
      // A killed process cleans nothing up: what it abandons stays. (Before
      // the kill no run leaves anything to clean up.)
      fs.killed = true;
      RunOnce(fs, dying, GetParam());
    }
    fs.killed = false;
    // The next run, of either kind, recognizes the journal first.
    RecoverAsTheNextRun(fs, GetParam());
    const std::string after = fs.Dump();
    if (after == before) {
      ++undone;
    } else {
      EXPECT_EQ(after, completed) << "neither as it was nor complete";
      ++finished;
    }
  }
  EXPECT_GT(undone, 0);
  EXPECT_GT(finished, 0) << "a kill while committing is finished, not undone";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AllOrNothing,
    ::testing::Values(Case{"Upgrade", false, "setup.exe /q /m /s"},
                      Case{"Uninstall", true, "setup.exe /q /m /s"},
                      Case{"UpgradeOfTheUsersOwn", false, "setup.exe /q /m /s /currentuser"},
                      Case{"UninstallOfTheUsersOwn", true, "setup.exe /q /m /s /currentuser"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumiset
