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
void Prepare(FakePlatform& fs) {
  fs.AddFile("C:\\WINDOWS\\Sysnative\\other.scr", "another screensaver");
  fs.SetRegistry(RegistryRoot::kCurrentUser, "Control Panel\\Desktop", "SCRNSAVE.EXE", kOther);
  fs.SetRegistry(RegistryRoot::kCurrentUser, "Control Panel\\Desktop", "ScreenSaveActive", "1");
  fs.AddFile(kInstaller, testing::BuildInstaller(Package("starfield", 1, 0x11)));
  std::optional<StartUpResult> start = StartUp(fs, "setup.exe /q /m /s", true);
  ASSERT_TRUE(start && start->package);
  testing::RecordingPromptUi ui;
  WorkerLink link;
  Prompter prompter(ShapeOf(start->options), ui, fs, &link);
  ASSERT_EQ(Install(start->options, *start->package, start->facts, fs, prompter, link).outcome,
            InstallOutcome::Completed);
  fs.AddFile(kInstaller, testing::BuildInstaller(Package("starfield2", 3, 0x22)));
}

enum class Run { kUpgrade, kUninstall };

// One run of the upgrade or of /u through `p`, nobody retrying a failure.
InstallResult RunOnce(FakePlatform& fs, Platform& p, Run run) {
  std::optional<StartUpResult> start = StartUp(fs, "setup.exe /q /m /s", true);
  testing::RecordingPromptUi ui;
  ui.answer = PromptAnswer::kAbort;
  WorkerLink link;
  // Someone to ask, who gives up at once: a failure is for good.
  Prompter prompter(RunShape{true, true, true, true}, ui, p, &link);
  if (run == Run::kUninstall) {
    return Uninstall(TargetOfPackage(*start->package, start->options), start->facts, p, prompter);
  }
  return Install(start->options, *start->package, start->facts, p, prompter, link);
}

// The machine after a run that completes.
std::string Completed(Run run) {
  FakePlatform fs;
  Prepare(fs);
  EXPECT_EQ(RunOnce(fs, fs, run).outcome, InstallOutcome::Completed);
  return fs.Dump();
}

int ChangesOf(Run run) {
  FakePlatform fs;
  Prepare(fs);
  CuttingPlatform counting(fs, CuttingPlatform::Mode::kCount, 0);
  EXPECT_EQ(RunOnce(fs, counting, run).outcome, InstallOutcome::Completed);
  return counting.changes();
}

class AllOrNothing : public ::testing::TestWithParam<Run> {};

TEST_P(AllOrNothing, AChangeThatFailsForGoodLeavesTheMachineAsItWas) {
  const std::string completed = Completed(GetParam());
  const int changes = ChangesOf(GetParam());
  ASSERT_GT(changes, 20);
  for (int at = 1; at <= changes; ++at) {
    SCOPED_TRACE("the change that fails: " + std::to_string(at) + " of " +
                 std::to_string(changes));
    FakePlatform fs;
    Prepare(fs);
    const std::string before = fs.Dump();
    CuttingPlatform failing(fs, CuttingPlatform::Mode::kFailOnce, at);
    const InstallResult r = RunOnce(fs, failing, GetParam());
    if (r.outcome == InstallOutcome::Completed) {
      // The failure came after the commit, where nothing undoes the run:
      // a file set aside that could not go is deleted at the next restart,
      // and what is left of the journal the next run finishes.
      RecoverUnfinishedRun(fs, ModelOf("Lumiset Samples", "Starfield", "starfield2", InstallScope::kMachine, false,
                                       GatherMachineFacts(fs, true)));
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
    Prepare(fs);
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
    std::optional<StartUpResult> start = StartUp(fs, "setup.exe /q", true);
    ASSERT_TRUE(start && start->package);
    RecoverUnfinishedRun(fs, ModelOf(start->package->company, start->package->title,
                                     start->package->scr_file_name, InstallScope::kMachine, false,
                                     start->facts));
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

INSTANTIATE_TEST_SUITE_P(Runs, AllOrNothing, ::testing::Values(Run::kUpgrade, Run::kUninstall),
                         [](const ::testing::TestParamInfo<Run>& info) {
                           return info.param == Run::kUpgrade ? "Upgrade" : "Uninstall";
                         });

}  // namespace
}  // namespace lumiset
