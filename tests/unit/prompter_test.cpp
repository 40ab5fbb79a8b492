/*
 * Tests Prompter, which stands between the installer's steps and a prompt UI. ShapeOf reduces
 * RunOptions to a RunShape, and the shape decides which notices reach the UI and whether retry
 * questions are asked or replaced by timed automatic retries. The tests also cover how a failure
 * is described. RecordingPromptUi records what was shown and asked, and FakePlatform records the
 * time slept.
 */
#include "install/prompter.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/fake_platform.h"
#include "support/recording_prompt_ui.h"

namespace lumiset {
namespace {

// Only quiet, show_pages and no_interaction vary between the cases.
RunShape Shape(bool quiet, bool pages, bool nobody_there) {
  RunOptions options;
  options.quiet = quiet;
  options.show_pages = pages;
  options.no_interaction = nobody_there;
  return ShapeOf(options);
}


// Who is told what, by the run's switches: the success report only where
// pages show, the damaged installer only in an interactive run, failures
// unless nobody is there.
TEST(Prompter, EachNoticeGoesOutByTheRunsPolicy) {
  struct Case {
    const char* name;
    RunShape shape;
    std::vector<Notice> told;
  };
  const std::vector<Notice> all = {Notice::kUninstalled, Notice::kUninstallFailed,
                                   Notice::kDamagedInstaller, Notice::kSettingsMissing,
                                   Notice::kNotInItsFolder};
  // By these cases, kUninstalled goes out only with show_pages, kDamagedInstaller only without
  // quiet, the other notices whenever someone is there, and no_interaction silences them all.
  const Case cases[] = {
      {"interactive", Shape(false, true, false), all},
      {"/u alone", Shape(false, false, false),
       {Notice::kUninstallFailed, Notice::kDamagedInstaller, Notice::kSettingsMissing,
        Notice::kNotInItsFolder}},
      {"/q", Shape(true, false, false),
       {Notice::kUninstallFailed, Notice::kSettingsMissing, Notice::kNotInItsFolder}},
      {"/q /f", Shape(true, true, false),
       {Notice::kUninstalled, Notice::kUninstallFailed, Notice::kSettingsMissing,
        Notice::kNotInItsFolder}},
      {"/n", Shape(false, true, true), {}},
      {"/q /f /n", Shape(true, true, true), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakePlatform p;
    testing::RecordingPromptUi ui;
    Prompter prompter(c.shape, ui, p);
    // Notices are sent in the order of all, so the recorded list can be compared directly.
    for (Notice notice : all) prompter.Tell(notice, 1);
    std::vector<Notice> told;
    for (const auto& [notice, language] : ui.notices) told.push_back(notice);
    EXPECT_EQ(told, c.told);
  }
}

TEST(Prompter, NobodyIsAskedWhenNobodyIsThere) {
  testing::FakePlatform p;
  testing::RecordingPromptUi ui;
  ui.answer = PromptAnswer::kRetry;
  Prompter asking(Shape(true, false, false), ui, p);
  // A quiet run with someone present still puts the question to the UI, and the kRetry answer
  // makes AskRetry return true.
  EXPECT_TRUE(asking.AskRetry("write", Status::Failure("write", "C:\\x", 32)));
  EXPECT_EQ(ui.asked.size(), 1u) << "a quiet run still asks";
  Prompter unattended(Shape(true, false, true), ui, p);
  // With nobody there, each retry sleeps kUnattendedRetryMs instead of asking, up to
  // kUnattendedRetries attempts, and the next call returns false.
  for (int i = 0; i < Prompter::kUnattendedRetries; ++i) {
    EXPECT_TRUE(unattended.AskRetry("write", Status::Failure("write", "C:\\x", 32)));
  }
  EXPECT_FALSE(unattended.AskRetry("write", Status::Failure("write", "C:\\x", 32)));
  EXPECT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(p.slept_ms, Prompter::kUnattendedRetries * Prompter::kUnattendedRetryMs);
  // Each step has retries of its own.
  EXPECT_TRUE(unattended.AskRetry("write another", Status::Failure("write", "C:\\y", 32)));
}

TEST(Prompter, AFailureReadsAsTheFileAndTheSystemsReason) {
  struct Reasons : testing::FakePlatform {
    std::string SystemMessage(uint32_t code) override {
      return code == 32 ? "The file is in use by another program" : "";
    }
  } p;
  // A system failure reads as the path, a newline and the system's text for the code.
  EXPECT_EQ(DescribeFailure(p, Status::Failure("replace", "C:\\w\\s.scr", 32)),
            "C:\\w\\s.scr\nThe file is in use by another program");
  // A corrupt status has no system code, so its action is followed by a fixed note that the data
  // is damaged.
  EXPECT_EQ(DescribeFailure(p, Status::Corrupt("decode the screensaver block in", "C:\\Setup.exe")),
            "C:\\Setup.exe\ndecode the screensaver block in (the data is damaged)");
  // An OK status describes as empty text.
  EXPECT_EQ(DescribeFailure(p, Status::Ok()), "");
}

}  // namespace
}  // namespace lumiset
