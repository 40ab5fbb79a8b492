/*
 * Tests RunWizard by driving it through a scripted WizardUi that logs each page it is shown,
 * replays canned page answers and install outcomes, and records the RunOptions handed to the
 * progress page, with a FakePlatform standing in for the system. The Driver fixture fills in a
 * package with both texts, resets the log, loads the answers and results, and keeps RunWizard's
 * exit code. The tests compare page sequences and exit codes for Next, Back and Cancel, check that
 * choices carry over only on Next, cover quiet and silent runs, and check the display-properties
 * launch after a successful run.
 */
#include "wizard/wizard_driver.h"

#include <gtest/gtest.h>

#include <deque>

#include "support/fake_platform.h"

namespace lumiset {
namespace {

using testing::FakePlatform;

// Plays the user: each page takes the next scripted answer and is logged.
// The installation itself is scripted too: the driver's part ends where the
// engine's begins.
class ScriptedUi : public WizardUi {
 public:
  // Next() takes these front first; once the deque is empty every page answers Next, so Run({})
  // walks straight through the wizard.
  std::deque<PageResult> answers;
  // When this is empty, RunProgress returns a default InstallResult, which the tests treat as
  // completed: FullInteractiveRun ends on "done" with no results given.
  std::deque<InstallResult> results;
  std::vector<std::string> log;
  // What the welcome page writes into the choices when it is left with Next; all four are ticked
  // by default.
  SetupChoices ticks{true, true, true, true};
  // Each progress page appends the options it received, so tests can see which choices reached the
  // installation.
  std::vector<RunOptions> runs;

  PageResult ShowWelcome(SetupChoices& choices) override {
    log.push_back("welcome");
    const PageResult r = Next();
    // Back and Cancel leave the caller's choices untouched, which ChoicesAreKeptOnlyOnNext relies
    // on.
    if (r == PageResult::Next) choices = ticks;
    return r;
  }
  PageResult ShowInformation(const std::string&) override {
    log.push_back("information");
    return Next();
  }
  PageResult ShowLicence(const std::string&) override {
    log.push_back("licence");
    return Next();
  }
  InstallResult RunProgress(const RunOptions& run) override {
    log.push_back("progress");
    runs.push_back(run);
    InstallResult r;
    if (!results.empty()) {
      r = results.front();
      results.pop_front();
    }
    return r;
  }
  PageResult ShowFinal(const InstallResult& r) override {
    // Anything that is neither Completed nor Failed is logged as "interrupted".
    log.push_back(r.outcome == InstallOutcome::Completed ? "done"
                  : r.outcome == InstallOutcome::Failed  ? "error"
                                                         : "interrupted");
    return Next();
  }

 private:
  PageResult Next() {
    if (answers.empty()) return PageResult::Next;
    const PageResult r = answers.front();
    answers.pop_front();
    return r;
  }
};

// Builds a scripted install outcome; damaged defaults to false.
InstallResult Outcome(InstallOutcome outcome, bool damaged = false) {
  InstallResult r;
  r.outcome = outcome;
  r.damaged = damaged;
  return r;
}

class Driver : public ::testing::Test {
 protected:
  // Both texts are non-empty and the information page is enabled, so a default run shows welcome,
  // information and licence.
  Driver() {
    package_.defaults.show_info_page = true;
    package_.info_text = "info";
    package_.licence_text = "licence";
    package_.company = "Co";
    package_.title = "T";
    package_.scr_file_name = "t";
    facts_.system_dir = "C:\\windows\\Sysnative";
    facts_.wow64 = true;
    facts_.desktop = "C:\\Users\\me\\Desktop";
  }
  std::vector<std::string> Run(std::deque<PageResult> answers,
                               std::deque<InstallResult> results = {}) {
    // The fixture is reused across runs within one test, so the log is cleared; runs and the
    // fake's records are not.
    ui_.log.clear();
    ui_.answers = std::move(answers);
    ui_.results = std::move(results);
    exit_code_ = RunWizard(options_, package_, fs_, ui_);
    return ui_.log;
  }

  FakePlatform fs_;
  RunOptions options_;
  PackageInfo package_;
  MachineFacts facts_;
  ScriptedUi ui_;
  int32_t exit_code_ = 42;
};

using Log = std::vector<std::string>;
// Short names so the answer scripts read as sequences of clicks.
constexpr PageResult N = PageResult::Next, C = PageResult::Cancel, B = PageResult::Back;

TEST_F(Driver, FullInteractiveRun) {
  EXPECT_EQ(Run({}), (Log{"welcome", "information", "licence", "progress", "done"}));
  EXPECT_EQ(exit_code_, kExitSucceeded);
  ASSERT_EQ(ui_.runs.size(), 1u);
  EXPECT_TRUE(ui_.runs[0].choices.set_as_default) << "the welcome page's ticks were taken";
  EXPECT_TRUE(ui_.runs[0].choices.desktop_icon);
}

// Leaving the wizard before anything is installed is no success: a script
// or a deployment tool must not take it for an installation.
TEST_F(Driver, Transitions) {
  struct Case {
    const char* name;
    std::deque<PageResult> answers;
    bool info;
    Log expected;
    int32_t exit_code;
  };
  // Example for the last case: with no information page, N leaves welcome, B on the licence
  // returns to welcome, N and N pass welcome and licence, and the final page takes the default
  // Next.
  const Case cases[] = {
      {"cancel on welcome", {C}, true, {"welcome"}, kExitFailed},
      {"cancel on information", {N, C}, true, {"welcome", "information"}, kExitFailed},
      {"no on licence", {N, N, C}, true, {"welcome", "information", "licence"}, kExitFailed},
      {"back from information", {N, B, N, N, N}, true,
       {"welcome", "information", "welcome", "information", "licence", "progress", "done"}, 0},
      {"back from licence to information", {N, N, B, N, N}, true,
       {"welcome", "information", "licence", "information", "licence", "progress", "done"}, 0},
      {"back from licence to welcome without information", {N, B, N, N}, false,
       {"welcome", "licence", "welcome", "licence", "progress", "done"}, 0},
  };
  for (const Case& c : cases) {
    // Set before each run because the cases share one fixture.
    package_.defaults.show_info_page = c.info;
    EXPECT_EQ(Run(c.answers), c.expected) << c.name;
    EXPECT_EQ(exit_code_, c.exit_code) << c.name;
  }
}

TEST_F(Driver, EmptyTextsSkipTheirPages) {
  package_.info_text.clear();
  package_.licence_text.clear();
  EXPECT_EQ(Run({}), (Log{"welcome", "progress", "done"}));
}

TEST_F(Driver, ChoicesAreKeptOnlyOnNext) {
  options_.choices = {true, false, false, false};
  ui_.ticks = {false, false, false, true};
  // Trace: welcome N takes the ticks, information N, licence B, information B, welcome N takes the
  // ticks again, then information N and licence N. The run gets the ticks, not options_.choices.
  Run({N, N, B, B, N, N, N});
  ASSERT_EQ(ui_.runs.size(), 1u);
  EXPECT_FALSE(ui_.runs[0].choices.set_as_default);
  EXPECT_TRUE(ui_.runs[0].choices.desktop_icon);
}

TEST_F(Driver, FailureThenBackThenSuccessEndsWithZero) {
  // The error page is answered with B and returns to welcome. The whole wizard is then repeated,
  // and the second progress page takes the Completed result.
  EXPECT_EQ(Run({N, N, N, B, N, N, N, N},
                {Outcome(InstallOutcome::Failed), Outcome(InstallOutcome::Completed)}),
            (Log{"welcome", "information", "licence", "progress", "error", "welcome",
                 "information", "licence", "progress", "done"}));
  EXPECT_EQ(exit_code_, kExitSucceeded);
}

TEST_F(Driver, FailureThenBackThenCancelIsAFailure) {
  // After B on the error page, the welcome page is cancelled, so the earlier failure stands.
  Run({N, N, N, B, C}, {Outcome(InstallOutcome::Failed)});
  EXPECT_EQ(exit_code_, kExitFailed);
}

TEST_F(Driver, InterruptedFailedAndDamagedRunsEndWithOne) {
  Run({}, {Outcome(InstallOutcome::Interrupted)});
  EXPECT_EQ(ui_.log.back(), "interrupted");
  EXPECT_EQ(exit_code_, kExitFailed);
  // A damaged installer is not tried again, whatever the page answers.
  EXPECT_EQ(Run({N, N, N, B}, {Outcome(InstallOutcome::Failed, /*damaged=*/true)}),
            (Log{"welcome", "information", "licence", "progress", "error"}));
  EXPECT_EQ(exit_code_, kExitFailed);
}

TEST_F(Driver, QuietModeShowsNoPage) {
  options_.quiet = true;
  options_.show_pages = false;
  // With show_pages off, only the progress page is shown, for both success and failure.
  EXPECT_EQ(Run({}), (Log{"progress"}));
  EXPECT_EQ(exit_code_, kExitSucceeded);
  EXPECT_EQ(Run({}, {Outcome(InstallOutcome::Failed)}), Log{"progress"});
  EXPECT_EQ(exit_code_, kExitFailed);
}

TEST_F(Driver, QuietWithFinalPagesRetriesAtOnceOnBack) {
  options_.quiet = true;
  // In quiet mode, B on the error page goes straight back to the progress page without the earlier
  // pages; the final Next comes from the empty script.
  EXPECT_EQ(Run({B, N}, {Outcome(InstallOutcome::Failed), Outcome(InstallOutcome::Completed)}),
            (Log{"progress", "error", "progress", "done"}));
  EXPECT_EQ(exit_code_, kExitSucceeded);
}

// Silent with progress: the progress page only; nobody is asked to click a
// final page, and the run ends by itself.
TEST_F(Driver, SilentWithProgressShowsNoFinalPage) {
  options_.quiet = true;
  // no_interaction also drops the final page that plain quiet mode shows.
  options_.no_interaction = true;
  EXPECT_EQ(Run({}), Log{"progress"});
  EXPECT_EQ(exit_code_, kExitSucceeded);
  EXPECT_EQ(Run({}, {Outcome(InstallOutcome::Failed)}), Log{"progress"});
  EXPECT_EQ(exit_code_, kExitFailed);
}

TEST_F(Driver, DisplayPropertiesThroughSysnativeUnderWow64) {
  options_.choices.open_display_properties = true;
  Run({});
  ASSERT_EQ(fs_.shell_opened.size(), 1u);
  // Under WOW64 the fake records control.exe through the Sysnative folder, opened with
  // desk.cpl,,1, followed by a 3000 ms sleep.
  EXPECT_EQ(fs_.shell_opened[0].first, "C:\\WINDOWS\\Sysnative\\control.exe");
  EXPECT_EQ(fs_.shell_opened[0].second, "desk.cpl,,1");
  EXPECT_EQ(fs_.slept_ms, 3000u);

  // Without WOW64, the bare program name is launched.
  fs_.wow64 = false;
  fs_.shell_opened.clear();
  Run({});
  EXPECT_EQ(fs_.shell_opened[0].first, "control.exe");
}

TEST_F(Driver, NoDisplayPropertiesAfterAFailureOrWhenNotAsked) {
  options_.choices.open_display_properties = true;
  // The welcome ticks are all true, so the request stands, but the failed run must not open
  // anything.
  Run({}, {Outcome(InstallOutcome::Failed)});
  // The second run succeeds, but the welcome page now clears the request.
  ui_.ticks.open_display_properties = false;
  Run({});
  EXPECT_TRUE(fs_.shell_opened.empty());
}

}  // namespace
}  // namespace lumiset
