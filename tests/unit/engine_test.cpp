// The installation engine over a fake machine: what it writes where, and
// that no failure, stop or fault leaves a part of a screensaver or reports
// a failure as success.
#include "install/installation.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

#include "base/language.h"
#include "base/byte_io.h"
#include "base/text.h"
#include "install/registration.h"
#include "package/default_uninstaller.h"
#include "package/package_format.h"
#include "setup/install_log.h"
#include "setup/startup.h"
#include "support/fake_platform.h"
#include "support/faulty_platform.h"
#include "support/test_package.h"

namespace lumiset {
namespace {

using testing::FakePlatform;
using testing::FaultyPlatform;
using testing::TestPackage;

constexpr RegistryRoot kUser = RegistryRoot::kCurrentUser;
constexpr RegistryRoot kMachine = RegistryRoot::kLocalMachine;
constexpr char kInstaller[] = "C:\\Downloads\\StarfieldSetup.exe";
constexpr char kSystem[] = "C:\\windows\\Sysnative";
// Files are written through the Sysnative path, while settings and links name the System32 path
// that other programs see, as kPublicScr does.
constexpr char kScr[] = "C:\\windows\\Sysnative\\starfield.scr";
constexpr char kPublicScr[] = "C:\\windows\\System32\\starfield.scr";
constexpr char kFolder[] = "C:\\Program Files (x86)\\Lumiset Samples\\Starfield";
constexpr char kMenu[] =
    "C:\\Users\\me\\Start Menu\\Programs\\Lumiset Samples\\Starfield Screensaver";
constexpr char kDesktopLink[] = "C:\\Users\\me\\Desktop\\Starfield Screensaver.lnk";
constexpr char kRecordKey[] = "SOFTWARE\\Lumiset Samples\\Starfield";
constexpr char kEntryKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Starfield Screensaver";

std::vector<uint8_t> Screensaver(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 99;
  for (auto& b : bytes) {
    // A fixed seed gives the same bytes on every run; the mask keeps each byte in 0 to 63.
    x = x * 1664525 + 1013904223;
    b = static_cast<uint8_t>(x >> 24 & 0x3F);
  }
  return bytes;
}

// The default uninstaller, told by its marker.
std::vector<uint8_t> DefaultUninstaller() {
  std::vector<uint8_t> program(2000, 'u');
  const std::string marker = LUMISET_DEFAULT_UNINSTALLER_MARKER;
  // The marker goes in from offset 100 in UTF-16LE, each character followed by a zero byte, which
  // is the form IsDefaultUninstaller looks for.
  for (size_t i = 0; i < marker.size(); ++i) {
    program[100 + 2 * i] = static_cast<uint8_t>(marker[i]);
    program[101 + 2 * i] = 0;
  }
  return program;
}

// Answers the copy-error prompt from a queue, as the user would.
class QueuedPromptUi : public PromptUi {
 public:
  // Records every prompt, then calls before_answer so a test can lift or change a fault before the
  // answer is given; an empty queue answers Abort, which makes the failure final.
  PromptAnswer AskCopyError(const CopyErrorDetails& details) override {
    asked.push_back(details);
    if (before_answer) before_answer();
    if (answers.empty()) return PromptAnswer::kAbort;
    const PromptAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowNotice(Notice, int32_t) override {}

  std::deque<PromptAnswer> answers;
  std::vector<CopyErrorDetails> asked;
  std::function<void()> before_answer;
};

// One installation, as the wizard runs it: start-up over the fake machine,
// the plan, then the engine on this thread.
class Engine : public ::testing::Test {
 public:
  // faulty_ forwards to fs_; fs_ is declared first, so it is already built when faulty_ takes it.
  Engine() : faulty_(fs_) {
    pkg_.screensaver = Screensaver(200000);
    pkg_.uninstaller = DefaultUninstaller();
  }

  // Builds the installer from pkg_ and starts it.
  void Load(const std::string& switches = "/q /m /s") {
    // Replaces any installer from an earlier Load, so a test can change pkg_ and load again in the
    // same fixture.
    fs_.AddFile(kInstaller, testing::BuildInstaller(pkg_));
    Start(switches);
  }
  // Starts the installer as it lies.
  void Start(const std::string& switches = "/q /m /s") {
    // Start-up reads through faulty_, so read hooks set before Start apply to it too.
    start_ = StartUp(faulty_, "setup.exe " + switches, /*vista_or_later=*/true);
    ASSERT_TRUE(start_);
    ASSERT_TRUE(start_->package) << start_->damage.ToString();
  }

  InstallResult Run() {
    // A new link for each run keeps a stop or pause from an earlier run out of this one. The link
    // stays in link_ afterwards, so tests can read its progress and hooks can reach it.
    link_ = std::make_unique<WorkerLink>();
    Prompter prompter(ShapeOf(start_->options), ui_, faulty_, link_.get());
    return Install(start_->options, *start_->package, start_->facts, faulty_, prompter, *link_);
  }

  // Run's outcome, with the failed step shown when it is not the expected one.
  InstallOutcome RunOk() {
    const InstallResult r = Run();
    // A run expected to succeed has no failed step; otherwise the failure is printed beside it.
    EXPECT_EQ(r.failed_step, "") << r.failure.ToString();
    return r.outcome;
  }

  std::optional<std::string> Record(const std::string& name, RegistryRoot root = kUser) {
    return fs_.Registry(root, kRecordKey, name);
  }
  std::optional<std::string> Entry(const char* name) {
    return fs_.Registry(kMachine, kEntryKey, name);
  }
  std::optional<std::string> Setting(const char* name) {
    return fs_.Registry(kUser, kDesktopKey, name);
  }
  std::string Text(const std::string& path) {
    const std::vector<uint8_t> b = fs_.FileBytes(path);
    return std::string(b.begin(), b.end());
  }
  // Staged files left in the system folder.
  std::vector<std::string> Staged() {
    // Matches the bare names in the system folder against the staged-file prefix.
    std::vector<std::string> out;
    for (const std::string& name : fs_.List(kSystem)) {
      if (name.starts_with(kStagedFilePrefix)) out.push_back(name);
    }
    return out;
  }

  FakePlatform fs_;
  FaultyPlatform faulty_;
  TestPackage pkg_;
  // Set by Start; tests and fault hooks read the parsed package from it, such as the screensaver
  // block's offset.
  std::optional<StartUpResult> start_;
  QueuedPromptUi ui_;
  std::unique_ptr<WorkerLink> link_;
};

TEST_F(Engine, InstallsEverythingInItsPlace) {
  Load();
  const InstallResult r = Run();
  EXPECT_EQ(r.outcome, InstallOutcome::Completed);
  EXPECT_TRUE(r.failed_step.empty()) << r.failed_step;
  EXPECT_EQ(fs_.FileBytes(kScr), pkg_.screensaver);
  EXPECT_EQ(link_->progress(), kProgressDone);
  EXPECT_TRUE(ui_.asked.empty());
  EXPECT_TRUE(Staged().empty());

  // Active, as other programs name it.
  EXPECT_EQ(Setting(kScreenSaveActiveValue), "1");
  EXPECT_EQ(Setting(kScreensaverPathValue), kPublicScr);
  EXPECT_EQ(fs_.screensaver_notifications, std::vector<bool>{true});

  // The uninstaller with its settings, which name what it removes.
  const std::string uninstaller = std::string(kFolder) + "\\Uninstall.exe";
  const std::string settings = std::string(kFolder) + "\\Uninstall.ini";
  EXPECT_EQ(fs_.FileBytes(uninstaller), pkg_.uninstaller);
  EXPECT_EQ(fs_.IniValue(settings, "uninstall", "company"), "Lumiset Samples");
  EXPECT_EQ(fs_.IniValue(settings, "uninstall", "scrtitle"), "Starfield");
  EXPECT_EQ(fs_.IniValue(settings, "uninstall", "scrfile"), "starfield");
  EXPECT_EQ(fs_.IniValue(settings, "uninstall", "language"), "1");

  // Links: the screensaver's starts it, never its settings.
  const std::string menu(kMenu);
  // The fake writes a link as four fields joined by |: target, arguments, working folder and
  // label.
  EXPECT_EQ(Text(menu + "\\Starfield Screensaver.lnk"),
            std::string(kPublicScr) + "|/s|C:\\windows\\System32|Starfield");
  EXPECT_EQ(Text(menu + "\\Uninstall Starfield Screensaver.lnk"),
            uninstaller + "||" + kFolder + "|Uninstall Starfield Screensaver");
  EXPECT_EQ(Text(kDesktopLink), std::string(kPublicScr) + "|/s|C:\\windows\\System32|Starfield");

  // The record lists what was created, in order.
  const std::vector<std::string> created = {uninstaller, settings,
                                            menu + "\\Starfield Screensaver.lnk",
                                            menu + "\\Uninstall Starfield Screensaver.lnk",
                                            kDesktopLink};
  // InstalledFileValueName numbers the record's entries from 0, in the order the files were
  // created.
  for (size_t i = 0; i < created.size(); ++i) {
    EXPECT_EQ(Record(InstalledFileValueName(i)), created[i]);
  }
  // Five files fill entries 0 to 4; a sixth entry would be a leftover.
  EXPECT_FALSE(Record("File0005"));
  EXPECT_EQ(Record(kRecordScreensaverValue), kScr);
  EXPECT_EQ(Record(kRecordLanguageValue), "1");
}

TEST_F(Engine, TheEntryHoldsWhatTheListOfProgramsShows) {
  pkg_.record.version = "2.1 beta";
  pkg_.record.about_url = "https://example.com/starfield";
  // The install date is expected as year, month and day run together, with month and day
  // zero-padded to two digits.
  fs_.local_date = {2026, 3, 7};
  Load();
  ASSERT_EQ(RunOk(), InstallOutcome::Completed);
  const std::string uninstaller = std::string(kFolder) + "\\Uninstall.exe";
  EXPECT_EQ(Entry(kEntryDisplayName), "Starfield Screensaver");
  // A path with blanks is quoted, so Windows never tries C:\Program.exe.
  EXPECT_EQ(Entry(kEntryUninstallString), "\"" + uninstaller + "\"");
  EXPECT_EQ(Entry(kEntryQuietUninstallString), "\"" + uninstaller + "\" /q");
  EXPECT_EQ(Entry(kEntryDisplayIcon), kPublicScr);
  EXPECT_EQ(Entry(kEntryPublisher), "Lumiset Samples");
  EXPECT_EQ(Entry(kEntryDisplayVersion), "2.1 beta");
  EXPECT_EQ(Entry(kEntryUrlInfoAbout), "https://example.com/starfield");
  EXPECT_EQ(Entry(kEntryInstallDate), "20260307");
  EXPECT_EQ(fs_.RegistryDword(kMachine, kEntryKey, kEntryNoModify), 1u);
  EXPECT_EQ(fs_.RegistryDword(kMachine, kEntryKey, kEntryNoRepair), 1u);
  // 200000 + 2000 bytes and the settings file, in KiB rounded up.
  EXPECT_EQ(fs_.RegistryDword(kMachine, kEntryKey, kEntryEstimatedSize), 198u);

  // Another package's own uninstaller: no quiet command; an older version's
  // values do not live on.
  pkg_.uninstaller = {'M', 'Z', 'o', 'w', 'n'};
  // Load again rebuilds the installer from the changed pkg_, and this run goes over the finished
  // installation.
  pkg_.record.version.clear();
  Load();
  ASSERT_EQ(RunOk(), InstallOutcome::Completed);
  EXPECT_FALSE(Entry(kEntryQuietUninstallString));
  EXPECT_FALSE(Entry(kEntryDisplayVersion));
}

TEST_F(Engine, NamesFollowTheInstallationsLanguage) {
  pkg_.record.language = kGerman;
  Load();
  ASSERT_EQ(RunOk(), InstallOutcome::Completed);
  const std::string menu =
      "C:\\Users\\me\\Start Menu\\Programs\\Lumiset Samples\\Starfield Bildschirmschoner";
  EXPECT_TRUE(fs_.HasFile(menu + "\\Starfield Bildschirmschoner.lnk"));
  EXPECT_TRUE(fs_.HasFile(menu + "\\Starfield Bildschirmschoner deinstallieren.lnk"));
  EXPECT_TRUE(fs_.HasFile("C:\\Users\\me\\Desktop\\Starfield Bildschirmschoner.lnk"));
  EXPECT_EQ(Entry(kEntryDisplayName), "Starfield Bildschirmschoner");
  EXPECT_TRUE(fs_.HasRegistryKey(kMachine, kEntryKey)) << "the key keeps its English name";

  // A later installation in English takes the German links with it.
  pkg_.record.language = kEnglish;
  // Same fixture, so the English run meets the German installation's record and removes its links.
  Load();
  ASSERT_EQ(RunOk(), InstallOutcome::Completed);
  EXPECT_FALSE(fs_.HasFolder(menu));
  EXPECT_FALSE(fs_.HasFile("C:\\Users\\me\\Desktop\\Starfield Bildschirmschoner.lnk"));
  EXPECT_TRUE(fs_.HasFile(kDesktopLink));
}

TEST_F(Engine, WithoutOptionsOnlyTheScreensaverAndTheUninstaller) {
  // With no uninstaller bytes, the checks below expect no package folder and no entry at all.
  pkg_.uninstaller.clear();
  Load("/q /d- /m- /s-");
  const InstallResult r = Run();
  EXPECT_EQ(r.outcome, InstallOutcome::Completed);
  EXPECT_FALSE(Record(InstalledFileValueName(0)));
  EXPECT_FALSE(Setting(kScreensaverPathValue));
  EXPECT_TRUE(fs_.screensaver_notifications.empty());
  EXPECT_FALSE(Record(kRecordPreviousPathPresentValue)) << "nothing replaced, nothing kept";
  EXPECT_FALSE(fs_.HasFolder("C:\\Program Files (x86)\\Lumiset Samples"));
  EXPECT_FALSE(fs_.HasRegistryKey(kMachine, kEntryKey));
  EXPECT_EQ(Record(kRecordScreensaverValue), kScr);
}

TEST_F(Engine, RunsTheCompanionProgramPrivatelyWithItsSwitch) {
  pkg_.companion = {'M', 'Z', 1, 2, 3};
  Load();
  ASSERT_EQ(RunOk(), InstallOutcome::Completed);
  // The companion is started once, with its own bytes and with /s as its only argument.
  ASSERT_EQ(fs_.programs_run.size(), 1u);
  EXPECT_EQ(fs_.programs_run[0].arguments, "/s");
  EXPECT_EQ(fs_.programs_run[0].program, pkg_.companion);

  // One that cannot start is an extra that failed: the installation goes on.
  fs_.process_starts = false;
  // Run repeats the same start-up without reloading; only the failing process start differs.
  EXPECT_EQ(Run().outcome, InstallOutcome::Completed);
}

// Whatever ends an installation before the new screensaver is in place, the
// earlier copy stays whole, no staged file is left, and nothing else is
// written.
TEST_F(Engine, AnEarlierCopyOutlivesEveryFailureBeforeThePlacement) {
  struct Case {
    const char* name;
    std::function<void(Engine&)> fault;
    InstallOutcome outcome;
    bool damaged;
    size_t prompts;
  };
  const Case cases[] = {
      {"disk full while decoding, then Abort",
       [](Engine& t) {
         t.faulty_.fail_write = [](const std::string& p, uint64_t at) {
           // Staged writes are reported under kScr, the destination; each write that starts past
           // byte 50000 fails, so the first such write brings the one prompt.
           return p == kScr && at > 50000;
         };
       },
       InstallOutcome::Failed, false, 1},
      {"the installer cannot be read, then Abort",
       [](Engine& t) {
         t.faulty_.fail_read = [&t](const std::string& p, uint64_t at) {
           // Reads of the installer fail from 30000 bytes into the screensaver's block, after
           // decoding has begun.
           return p == kInstaller && at > t.start_->package->screensaver_block_offset + 30000;
         };
       },
       InstallOutcome::Failed, false, 1},
      {"the screensaver is held by a running program, then Abort",
       [](Engine& t) { t.faulty_.fail_commit = [](const std::string& p) { return p == kScr; }; },
       InstallOutcome::Failed, false, 1},
      {"a damaged stream",
       [](Engine& t) {
         std::vector<uint8_t> installer = t.fs_.FileBytes(kInstaller);
         // One byte of the stream is inverted and the installer rewritten; Start parses it again,
         // since start_ still describes the old bytes.
         installer[t.start_->package->screensaver_block_offset + 12] ^= 0xFF;
         t.fs_.AddFile(kInstaller, installer);
         t.Start();
       },
       InstallOutcome::Failed, true, 0},
      {"stopped while decoding",
       [](Engine& t) {
         t.faulty_.fail_write = [&t](const std::string& p, uint64_t at) {
           // Never fails a write; instead it asks the run to stop midway, through the link Run
           // made, which is looked up at call time.
           if (p == kScr && at > 100000) t.link_->RequestStop();
           return false;
         };
       },
       InstallOutcome::Interrupted, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // fs_ is assigned in place, so faulty_ still forwards to it; the hooks live on faulty_ and
    // must be cleared by hand between cases.
    fs_ = FakePlatform();
    faulty_.fail_write = nullptr;
    faulty_.fail_read = nullptr;
    faulty_.fail_commit = nullptr;
    ui_.asked.clear();
    // An earlier copy and a setting naming it; both must survive every case unchanged.
    fs_.AddFile(kScr, "the working copy");
    fs_.SetRegistry(kUser, kDesktopKey, kScreensaverPathValue, kPublicScr);
    Load();
    // The fault is applied after Load, because some faults read start_ or parse the installer
    // again.
    c.fault(*this);
    const InstallResult r = Run();
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.damaged, c.damaged);
    EXPECT_TRUE(r.earlier_copy);
    EXPECT_EQ(ui_.asked.size(), c.prompts);
    EXPECT_EQ(Text(kScr), "the working copy");
    // front() is evaluated only when the expectation fails, so never on an empty list.
    EXPECT_TRUE(Staged().empty()) << Staged().front();
    EXPECT_FALSE(fs_.HasFolder(kFolder));
    EXPECT_FALSE(Record(kRecordScreensaverValue));
    EXPECT_EQ(Setting(kScreensaverPathValue), kPublicScr);
  }
}

TEST_F(Engine, DamagedBlocksFailAtOnceWithoutAPrompt) {
  struct Case {
    const char* name;
    // Given the installer's bytes and the offset of the screensaver's block, so the damage is made
    // in place.
    void (*damage)(std::vector<uint8_t>& installer, uint64_t block);
  };
  // Going by the case names, the magic starts at the block's offset, the capacity is at 4 and the
  // stream has begun by 12.
  const Case cases[] = {
      {"wrong magic", [](auto& f, uint64_t d) { f[d] = 'X'; }},
      {"capacity too small", [](auto& f, uint64_t d) { StoreU32(&f[d + 4], 10); }},
      {"stream damaged", [](auto& f, uint64_t d) { f[d + 12] ^= 0xFF; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away any screensaver an earlier case placed, so HasFile below judges this case alone;
    // on the first case there is nothing to remove, hence the ignored error.
    fs_.RemoveFile(kScr).IgnoreError();
    Load();
    std::vector<uint8_t> installer = fs_.FileBytes(kInstaller);
    c.damage(installer, start_->package->screensaver_block_offset);
    fs_.AddFile(kInstaller, installer);
    // Parses the damaged installer, since start_ still describes the bytes Load wrote.
    Start();
    ui_.asked.clear();
    const InstallResult r = Run();
    EXPECT_EQ(r.outcome, InstallOutcome::Failed);
    EXPECT_TRUE(r.damaged);
    // Damage is reported as kCorrupt and fails at once; no prompt offers a retry.
    EXPECT_EQ(r.failure.code(), StatusCode::kCorrupt);
    EXPECT_TRUE(ui_.asked.empty());
    EXPECT_FALSE(fs_.HasFile(kScr));
    EXPECT_TRUE(Staged().empty());
  }
}

TEST_F(Engine, RetryAfterTheCauseIsGonePlacesTheScreensaver) {
  fs_.AddFile(kScr, "running");
  Load();
  bool held = true;
  faulty_.fail_commit = [&](const std::string& p) { return held && p == kScr; };
  // The one write failure past 60000 brings prompt 1. After that Retry, the commit is refused,
  // which brings prompts 2 and 3. Before the third answer the hold is lifted, so the third Retry
  // commits.
  int write_failures = 1;
  faulty_.fail_write = [&](const std::string& p, uint64_t at) {
    // True only on the first call past 60000: the post-decrement takes the count to 0 and every
    // later call returns false.
    return p == kScr && at > 60000 && write_failures-- > 0;
  };
  ui_.answers = {PromptAnswer::kRetry, PromptAnswer::kRetry, PromptAnswer::kRetry};
  ui_.before_answer = [&] {
    if (ui_.asked.size() == 3) held = false;
  };
  const InstallResult r = Run();
  EXPECT_EQ(r.outcome, InstallOutcome::Completed);
  ASSERT_EQ(ui_.asked.size(), 3u) << "Retry while the cause persists brings the prompt back";
  // The prompt says which file and why.
  EXPECT_EQ(ui_.asked[0].step, std::string("install ") + kScr);
  EXPECT_EQ(ui_.asked[0].why.path(), kScr);
  // Every injected failure carries the same system error code, and the run reports it as kInUse.
  EXPECT_EQ(ui_.asked[0].why.code(), StatusCode::kInUse);
  EXPECT_EQ(ui_.asked[1].why.what(), "replace");
  EXPECT_EQ(fs_.FileBytes(kScr), pkg_.screensaver);
  EXPECT_TRUE(Staged().empty());
}

// With /n nobody answers: a destination held open is retried a bounded
// number of times, a moment apart, then the installation fails with the
// earlier copy whole; one that comes free in time installs.
TEST_F(Engine, WithNoInteractionTheInstallationAnswersItself) {
  // Three refusals let the fourth try through; 1000 outlasts every retry.
  for (const int held_for : {3, 1000}) {
    SCOPED_TRACE(held_for);
    // Overwrites what the first pass installed, so both passes start from the same earlier copy.
    fs_.AddFile(kScr, "the working copy");
    Load("/q /n");
    int refused = 0;
    // refused counts every commit try, including the one that succeeds.
    faulty_.fail_commit = [&](const std::string& p) { return p == kScr && refused++ < held_for; };
    // slept_ms is the fake's running total of requested sleeps, so only the difference belongs to
    // this run.
    const uint64_t slept_before = fs_.slept_ms;
    const InstallResult r = Run();
    EXPECT_TRUE(ui_.asked.empty());
    const uint64_t slept = fs_.slept_ms - slept_before;
    if (held_for == 3) {
      EXPECT_EQ(r.outcome, InstallOutcome::Completed);
      EXPECT_EQ(fs_.FileBytes(kScr), pkg_.screensaver);
    } else {
      EXPECT_EQ(r.outcome, InstallOutcome::Failed);
      EXPECT_EQ(refused, 11) << "the first try and ten retries";
      EXPECT_GE(slept, 4000u) << "the retries are spread over seconds";
      EXPECT_LE(slept, 10000u);
      EXPECT_EQ(Text(kScr), "the working copy");
      EXPECT_TRUE(Staged().empty());
    }
  }
}

// The companion runs once the installation is complete: a stop then has
// nothing left to undo.
TEST_F(Engine, AStopAfterTheCommitCompletesTheInstallation) {
  pkg_.companion = {'M', 'Z'};
  Load();
  // on_run fires as the companion starts, which is after the commit; the stop then finds nothing
  // left to undo.
  fs_.on_run = [&](const std::string&) { link_->RequestStop(); };
  const InstallResult r = Run();
  EXPECT_EQ(r.outcome, InstallOutcome::Completed) << "nothing half-done is left to report";
  EXPECT_EQ(fs_.FileBytes(kScr), pkg_.screensaver);
  EXPECT_TRUE(Record(kRecordScreensaverValue));
}

TEST_F(Engine, WaitsAtItsChecksWhileThePageAsksToPause) {
  Load();
  int paused_sleeps = 0;
  int32_t progress_while_paused = -1;
  // Each sleep of the paused run lands here; the fifth resumes it, so exactly five sleeps are
  // expected.
  fs_.on_sleep = [&] {
    progress_while_paused = link_->progress();
    if (++paused_sleeps == 5) link_->Resume();
  };
  // Built by hand instead of through Run, so the link can be paused before Install starts.
  link_ = std::make_unique<WorkerLink>();
  link_->Pause();
  Prompter prompter(ShapeOf(start_->options), ui_, faulty_, link_.get());
  EXPECT_EQ(
      Install(start_->options, *start_->package, start_->facts, faulty_, prompter, *link_).outcome,
      InstallOutcome::Completed);
  EXPECT_EQ(paused_sleeps, 5);
  EXPECT_EQ(progress_while_paused, kProgressStart) << "held at the decoding's first check";
}

// A step that fails for good, after the screensaver is in place, undoes
// the whole installation: the earlier screensaver, setting, record, entry
// and links are as they were, and nothing new is left.
TEST_F(Engine, AFailedLaterStepUndoesTheWholeInstallation) {
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> fail_create;
    std::string failed_step;
  };
  const Case cases[] = {
      {"the uninstaller",
       [](const std::string& p) { return p.ends_with("Uninstall.exe"); },
       std::string("write the uninstaller ") + kFolder + "\\Uninstall.exe"},
      {"the desktop link", [](const std::string& p) { return p == kDesktopLink; },
       std::string("create the shortcut ") + kDesktopLink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs_ = FakePlatform();
    faulty_.fail_create = nullptr;
    fs_.AddFile(kScr, "the working copy");
    // An earlier desktop link, a record naming it, the earlier copy and another active screensaver
    // are all things the undo must restore.
    fs_.AddFile(kDesktopLink, "the earlier link");
    fs_.SetRegistry(kUser, kDesktopKey, kScreensaverPathValue, "C:\\windows\\System32\\other.scr");
    fs_.SetRegistry(kUser, kRecordKey, InstalledFileValueName(0), kDesktopLink);
    fs_.SetRegistry(kUser, kRecordKey, kRecordScreensaverValue, kScr);
    Load();
    // Taken after Load, so the installer file itself is part of what must match.
    const std::string before = fs_.Dump();
    // Set only now, after the snapshot, so only the run meets it.
    faulty_.fail_create = c.fail_create;
    const InstallResult r = Run();
    EXPECT_EQ(r.outcome, InstallOutcome::Failed);
    EXPECT_FALSE(r.damaged);
    EXPECT_EQ(r.failed_step, c.failed_step);
    EXPECT_EQ(fs_.Dump(), before) << "everything is as it was";
  }
}

TEST_F(Engine, ProgramFilesFromTheRegistryWhenTheShellHasNone) {
  // With no Program Files folder from the shell, the folder comes from ProgramFilesDir in the
  // machine's registry.
  fs_.special_folders.erase(SpecialFolder::kProgramFiles);
  fs_.SetRegistry(kMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                  "D:\\Apps");
  fs_.AddFolder("D:\\Apps");
  Load();
  ASSERT_EQ(RunOk(), InstallOutcome::Completed);
  EXPECT_TRUE(fs_.HasFile("D:\\Apps\\Lumiset Samples\\Starfield\\Uninstall.exe"));
}

TEST_F(Engine, ASecondInstallationWithFewerFilesLeavesNoStaleEntries) {
  Load();
  ASSERT_EQ(RunOk(), InstallOutcome::Completed);
  // Entry 4 is the desktop link, the fifth file of a full installation.
  ASSERT_TRUE(Record("File0004"));
  // No Start-menu or desktop links this time, so fewer files are recorded.
  Load("/q /m- /s-");
  ASSERT_EQ(RunOk(), InstallOutcome::Completed);
  // Only the uninstaller and its settings remain, as entries 0 and 1.
  EXPECT_TRUE(Record("File0001"));
  EXPECT_FALSE(Record("File0002"));
  EXPECT_FALSE(Record("File0004"));
  EXPECT_FALSE(fs_.HasFile(kDesktopLink)) << "the earlier installation's link went with it";
}

// An upgrade whose screensaver file has another name leaves no orphan: the
// earlier installation's settings file names the file it placed, and whoever
// had it active keeps the new one active.
TEST_F(Engine, AnUpgradeUnderAnotherNameRemovesTheEarlierFile) {
  Load("/q /d-");
  ASSERT_EQ(RunOk(), InstallOutcome::Completed);
  // Made active by hand, since /d- keeps the run from doing it.
  fs_.SetRegistry(kUser, kDesktopKey, kScreensaverPathValue, kPublicScr);
  // Only the screensaver's file name changes; the folder and record key stay the same.
  pkg_.record.scr_file_name = "sf2";
  Load("/q /d-");
  ASSERT_EQ(RunOk(), InstallOutcome::Completed);
  EXPECT_FALSE(fs_.HasFile(kScr));
  EXPECT_EQ(fs_.FileBytes(std::string(kSystem) + "\\sf2.scr"), pkg_.screensaver);
  EXPECT_EQ(Setting(kScreensaverPathValue), "C:\\windows\\System32\\sf2.scr");
  EXPECT_EQ(fs_.IniValue(std::string(kFolder) + "\\Uninstall.ini", "uninstall", "scrfile"), "sf2");
}

// The setting an activation replaces is kept for the uninstallation; an
// installation over an earlier copy keeps the first one kept.
TEST_F(Engine, TheReplacedSettingIsKeptOnce) {
  fs_.SetRegistry(kUser, kDesktopKey, kScreensaverPathValue, "C:\\windows\\System32\\aurora.scr");
  Load();
  ASSERT_EQ(RunOk(), InstallOutcome::Completed);
  EXPECT_EQ(Record(kRecordPreviousPathPresentValue), "1");
  // The replaced path is kept along with flags that say whether it and the active value were
  // present.
  EXPECT_EQ(Record(kRecordPreviousPathValue), "C:\\windows\\System32\\aurora.scr");
  EXPECT_EQ(Record(kRecordPreviousActivePresentValue), "0") << "it was not there at all";
  // This second run replaces the package's own setting, and must not keep it over the one the
  // first run kept.
  Load();
  ASSERT_EQ(RunOk(), InstallOutcome::Completed);
  EXPECT_EQ(Record(kRecordPreviousPathValue), "C:\\windows\\System32\\aurora.scr");
}

TEST_F(Engine, APolicySettingTheScreensaverIsLeftToDecide) {
  // A policy under either hive is enough for the run to leave the user's setting alone.
  for (RegistryRoot root : {kUser, kMachine}) {
    SCOPED_TRACE(root == kUser ? "user" : "machine");
    fs_ = FakePlatform();
    fs_.SetRegistry(kUser, kDesktopKey, kScreensaverPathValue, "C:\\windows\\System32\\corp.scr");
    fs_.SetRegistry(root, kDesktopPolicyKey, kScreensaverPathValue,
                    "C:\\windows\\System32\\corp.scr");
    Load();
    const InstallResult r = Run();
    EXPECT_EQ(r.outcome, InstallOutcome::Completed);
    EXPECT_TRUE(r.policy_decides);
    EXPECT_EQ(fs_.FileBytes(kScr), pkg_.screensaver) << "the file is installed as usual";
    EXPECT_EQ(Setting(kScreensaverPathValue), "C:\\windows\\System32\\corp.scr");
    EXPECT_TRUE(fs_.screensaver_notifications.empty());
  }
}

TEST_F(Engine, ForAllUsersTheCommonFoldersAndTheMachinesRecord) {
  fs_.special_folders[SpecialFolder::kCommonPrograms] = "C:\\ProgramData\\Start Menu\\Programs";
  fs_.special_folders[SpecialFolder::kCommonDesktop] = "C:\\Users\\Public\\Desktop";
  fs_.AddFolder("C:\\Users\\Public\\Desktop");
  Load("/q /m /s /allusers");
  ASSERT_EQ(RunOk(), InstallOutcome::Completed);
  EXPECT_TRUE(fs_.HasFile("C:\\ProgramData\\Start Menu\\Programs\\Lumiset Samples\\"
                          "Starfield Screensaver\\Starfield Screensaver.lnk"));
  EXPECT_TRUE(fs_.HasFile("C:\\Users\\Public\\Desktop\\Starfield Screensaver.lnk"));
  EXPECT_FALSE(fs_.HasFile(kDesktopLink));
  // The record goes to the machine's hive, and the user's hive stays without one.
  EXPECT_EQ(Record(kRecordScreensaverValue, kMachine), kScr);
  EXPECT_FALSE(Record(kRecordScreensaverValue, kUser));
  EXPECT_FALSE(Setting(kScreensaverPathValue)) << "nobody's setting changes unless asked";

  // Same fixture: /d now asks for activation, and the change lands in the running account's
  // setting.
  Load("/q /allusers /d");
  ASSERT_EQ(RunOk(), InstallOutcome::Completed);
  EXPECT_EQ(Setting(kScreensaverPathValue), kPublicScr) << "/d by name: the running account's";
}

TEST_F(Engine, TheLogNamesEachStepAndWhyOneFailed) {
  constexpr char kLog[] = "C:\\logs\\setup.log";
  ASSERT_TRUE(fs_.MakeFolder("C:\\logs"));
  fs_.AddFile(kLog, "an earlier run's lines\r\n");
  Load("/q /n");
  faulty_.fail_commit = [](const std::string& p) { return p == kScr; };
  // The log is opened through faulty_; fail_commit matches only kScr, so writes to the log still
  // go through.
  ASSERT_TRUE(Log().Open(faulty_, kLog));
  EXPECT_EQ(Run().outcome, InstallOutcome::Failed);
  Log().Close();
  const std::string log = Text(kLog);
  EXPECT_TRUE(log.starts_with("an earlier run's lines\r\n")) << "a log is appended to, never cut";
  // With /n the refused commit is retried ten times, the first after 500 ms, and then given up.
  for (const char* expected : {
           "install C:\\windows\\Sysnative\\starfield.scr: failed: replace "
           "C:\\windows\\Sysnative\\starfield.scr: error 32\r\n",
           "no one to ask: retry 1 of 10 in 500 ms\r\n",
           "no one to ask: giving up after 10 retries\r\n",
           "installation: failed at \"install C:\\windows\\Sysnative\\starfield.scr\"\r\n",
       }) {
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\nin:\n" << log;
  }
}

TEST_F(Engine, ALogThatCannotBeWrittenChangesNothing) {
  constexpr char kLog[] = "C:\\setup.log";
  Load();
  // The folder does not exist, so opening fails and the run proceeds without a log.
  EXPECT_FALSE(Log().Open(faulty_, "C:\\missing\\setup.log"));
  EXPECT_EQ(Run().outcome, InstallOutcome::Completed);
  // Opened, then the disk fills: the log is dropped, the run goes on.
  faulty_.fail_write = [&](const std::string& path, uint64_t) { return path == kLog; };
  ASSERT_TRUE(Log().Open(faulty_, kLog));
  EXPECT_EQ(Run().outcome, InstallOutcome::Completed);
  Log().Close();
  // The screensaver is in place despite the log's failures.
  EXPECT_EQ(fs_.FileBytes(kScr), pkg_.screensaver);
}


namespace redirection {

// The user's own folders come from the user's registry, which any program
// of the user may change: an elevated run writes links there only where
// the user could, never into the machine's folders and never through a
// link. The screensaver still installs; the run fails and says why.
struct Case {
  const char* what;
  std::function<void(FakePlatform&)> arrange;
  const char* refused_link;  // the link the run failed to write
};

class LinksOnlyWhereTheUserCouldWrite : public Engine,
                                        public ::testing::WithParamInterface<Case> {};

TEST_P(LinksOnlyWhereTheUserCouldWrite, ElseTheRunFailsAndSaysWhy) {
  // Machine-wide folders are given so the cases can point the user's folders at or beside them.
  fs_.special_folders[SpecialFolder::kCommonPrograms] = "C:\\ProgramData\\Start Menu\\Programs";
  fs_.special_folders[SpecialFolder::kCommonDesktop] = "C:\\Users\\Public\\Desktop";
  GetParam().arrange(fs_);
  Load();
  // Taken after Load, so the failed run must leave no partial links or anything else behind.
  const std::string before = fs_.Dump();
  const InstallResult r = Run();
  EXPECT_EQ(r.outcome, InstallOutcome::Failed);
  EXPECT_NE(r.failed_step.find(GetParam().refused_link), std::string::npos) << r.failed_step;
  EXPECT_EQ(r.failure.code(), StatusCode::kAccessDenied) << r.failure.ToString();
  EXPECT_EQ(fs_.Dump(), before) << "nothing is installed, nothing written where it was refused";
}

INSTANTIATE_TEST_SUITE_P(
    Engine, LinksOnlyWhereTheUserCouldWrite,
    ::testing::Values(
        Case{"the desktop redirected into the system folder",
             [](FakePlatform& fs) {
               // The desktop is pointed at an existing folder under the system directory.
               fs.special_folders[SpecialFolder::kDesktop] = "C:\\WINDOWS\\system32\\drivers";
               fs.AddFolder("C:\\WINDOWS\\system32\\drivers");
             },
             "C:\\WINDOWS\\system32\\drivers"},
        Case{"the Start menu redirected into every user's Startup folder",
             [](FakePlatform& fs) {
               // The user's Start menu is pointed into the machine-wide Startup folder; the failed
               // step names the folder under ProgramData.
               fs.special_folders[SpecialFolder::kPrograms] =
                   "C:\\ProgramData\\Start Menu\\Programs\\Startup";
               fs.AddFolder("C:\\ProgramData\\Start Menu\\Programs\\Startup");
             },
             "folder C:\\ProgramData"},
        Case{"a desktop the user has no rights to",
             [](FakePlatform& fs) { fs.user_protected_folders.insert("c:\\users\\me\\desktop"); },
             "C:\\Users\\me\\Desktop"},
        Case{"a junction in place of the company's Start-menu folder",
             [](FakePlatform& fs) {
               fs.AddFolder("C:\\Users\\me\\Start Menu\\Programs\\Lumiset Samples");
               // The company folder exists but is marked as a reparse point, so writing into it
               // means going through it.
               fs.reparse_points.insert("c:\\users\\me\\start menu\\programs\\lumiset samples");
             },
             "folder C:\\Users\\me\\Start Menu\\Programs\\Lumiset Samples"},
        Case{"a link that leads the Start menu elsewhere",
             [](FakePlatform& fs) {
               fs.AddFolder("C:\\Users\\me\\Start Menu\\Programs\\Lumiset Samples");
               // The company folder is a symbolic link into the system directory.
               fs.symbolic_links["c:\\users\\me\\start menu\\programs\\lumiset samples"] =
                   "C:\\WINDOWS\\system32";
             },
             "folder C:\\Users\\me\\Start Menu\\Programs\\Lumiset Samples"}),
    [](const ::testing::TestParamInfo<Case>& info) {
      // Test names may hold only letters, digits and underscores, so only letters are kept: "a
      // link that leads the Start menu elsewhere" becomes "alinkthatleadstheStartmenuelsewhere".
      std::string name;
      for (const char* c = info.param.what; *c; ++c) {
        if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')) name += *c;
      }
      return name;
    });

}  // namespace redirection

// The entry's key holds only the title: another company's screensaver of
// the same title may have it. Nothing is changed then.
TEST_F(Engine, AnotherProgramsEntryStopsTheInstallationBeforeAnyChange) {
  // An entry under the same key from another publisher, with its uninstaller in that publisher's
  // own folder.
  fs_.SetRegistry(kMachine, kEntryKey, "DisplayName", "Starfield Screensaver");
  fs_.SetRegistry(kMachine, kEntryKey, "Publisher", "Other Co");
  fs_.SetRegistry(kMachine, kEntryKey, "UninstallString",
                  "\"C:\\Program Files (x86)\\Other Co\\Starfield\\Uninstall.exe\"");
  Load();
  const InstallResult r = Run();
  // The run fails before any change: no screensaver is placed, and the other entry and the record
  // stay untouched.
  EXPECT_EQ(r.outcome, InstallOutcome::Failed);
  EXPECT_FALSE(fs_.HasFile(kScr));
  EXPECT_EQ(Entry("Publisher"), "Other Co");
  EXPECT_FALSE(Record(kRecordScreensaverValue));

  // The same company's earlier entry, or one whose uninstaller lies in this
  // package's folder, is this package's to write over.
  for (const auto& [publisher, command] :
       {std::pair<std::string, std::string>{"Lumiset Samples", "C:\\elsewhere\\u.exe"},
        {"Renamed Co", "\"" + std::string(kFolder) + "\\Uninstall.exe\""}}) {
    // Each pair meets one of the two conditions on its own: the same publisher with a foreign
    // command, or a foreign publisher with this package's uninstaller, quoted.
    fs_.SetRegistry(kMachine, kEntryKey, "Publisher", publisher);
    fs_.SetRegistry(kMachine, kEntryKey, "UninstallString", command);
    // Each run reuses start_ without reloading and writes this package's Publisher over the entry.
    EXPECT_EQ(RunOk(), InstallOutcome::Completed) << publisher;
    EXPECT_EQ(Entry("Publisher"), "Lumiset Samples");
  }
}

// Nobody can end a companion program that waits in an unattended run: it
// gets a bounded wait there, and as long as it runs elsewhere.
TEST_F(Engine, TheCompanionsWaitIsBoundedOnlyWhenNobodyIsThere) {
  pkg_.companion = {'M', 'Z', 1, 2, 3};
  // Without /n the companion is waited on with no bound; with /n it gets only
  // kUnattendedCompanionWaitMs.
  for (const auto& [switches, wait] : {std::pair<std::string, uint32_t>{"/q", kWaitWithoutEnd},
                                       {"/q /n", kUnattendedCompanionWaitMs}}) {
    fs_.programs_run.clear();
    fs_.program_end = {false, 0, wait};
    Load(switches);
    EXPECT_EQ(RunOk(), InstallOutcome::Completed) << "a companion still running changes nothing";
    ASSERT_EQ(fs_.programs_run.size(), 1u);
    // max_wait_ms records the wait the run asked for when it started the companion.
    EXPECT_EQ(fs_.programs_run[0].max_wait_ms, wait) << switches;
  }
}

}  // namespace
}  // namespace lumiset
