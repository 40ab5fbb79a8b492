#include "install/apply.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/platform_helpers.h"
#include "base/text.h"
#include "install/journal.h"
#include "install/user_folders.h"
#include "package/package_format.h"
#include "setup/install_log.h"

namespace lumiset {
namespace {


// "12.3 s".
std::string SecondsText(uint32_t ms) {
  return std::to_string(ms / 1000) + "." + std::to_string(ms / 100 % 10) + " s";
}

// The screensaver block, read from the held installer file piece by piece:
// each piece moves the progress on and is a stop check.
class BlockSource final : public ByteSource {
 public:
  BlockSource(ReadableFile& file, uint64_t begin, uint64_t end, WorkerLink& link, Platform& p)
      : file_(file), begin_(begin), pos_(begin), end_(end), link_(link), p_(p) {}

  bool Read(uint8_t* dst, size_t max, size_t* got) override {
    *got = 0;
    if (link_.StopRequested(p_)) {
      stopped_ = true;
      return false;
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(max, end_ - pos_));
    if (n != 0) {
      failure_ = file_.ReadAt(pos_, dst, n);
      if (!failure_) return false;
    }
    pos_ += n;
    *got = n;
    const uint64_t total = end_ - begin_;
    if (total != 0) {
      link_.ReportProgress(static_cast<int32_t>(
          kProgressStart + (kProgressPlaced - kProgressStart) * (pos_ - begin_) / total));
    }
    return true;
  }
  bool stopped() const { return stopped_; }
  const Status& failure() const { return failure_; }

 private:
  ReadableFile& file_;
  uint64_t begin_;
  uint64_t pos_;
  uint64_t end_;
  WorkerLink& link_;
  Platform& p_;
  bool stopped_ = false;
  Status failure_;
};

// Why a step ended the run without a retry.
enum class Stop { kNone, kStopped, kDamaged, kRefused };

class Applier {
 public:
  Applier(const Plan& plan, const FileSources& sources, const MachineFacts& facts, Platform& p,
          Prompter& prompter, WorkerLink& link, std::string_view what)
      : plan_(plan),
        sources_(sources),
        facts_(facts),
        p_(p),
        prompter_(prompter),
        link_(link),
        what_(what),
        journal_(p, plan.journal_root, plan.journal_key) {}

  InstallResult Run() {
    result_.policy_decides = plan_.policy_decides;
    result_.earlier_copy = plan_.earlier_copy;
    LogPlan(plan_, what_);
    link_.ReportProgress(kProgressStart);
    const size_t count = plan_.actions.size();
    for (size_t i = 0; i < count; ++i) {
      if (link_.StopRequested(p_)) return Undo(InstallOutcome::Interrupted);
      const Action& action = plan_.actions[i];
      if (!Do(action)) {
        return Undo(stop_ == Stop::kStopped ? InstallOutcome::Interrupted
                                            : InstallOutcome::Failed);
      }
      if (action.source != FileSource::kScreensaver || action.kind != ActionKind::kPlaceFile) {
        link_.ReportProgress(static_cast<int32_t>(
            kProgressPlaced + (kProgressDone - kProgressPlaced) * (i + 1) / count));
      }
    }
    // The last moment a stop undoes the run.
    if (link_.StopRequested(p_)) return Undo(InstallOutcome::Interrupted);
    // What the commit removes once the files set aside are gone (the
    // folders and keys left empty) is noted too, so that a run killed while
    // committing is finished whole.
    Status marked = NoteAfterCommit();
    if (marked) marked = journal_.MarkCommitting();
    if (!marked) {
      Fail("note the end of the " + std::string(what_), marked);
      return Undo(InstallOutcome::Failed);
    }
    FinishRun(p_, noted_, journal_);
    Log().Line(std::string(what_) + ": completed");
    After();
    link_.ReportProgress(kProgressDone);
    return result_;
  }

 private:
  void Fail(std::string step, Status why) {
    if (result_.failed_step.empty()) {
      result_.failed_step = std::move(step);
      result_.failure = std::move(why);
    }
  }

  // Undoes every step noted, latest first, and ends the run.
  InstallResult Undo(InstallOutcome outcome) {
    result_.outcome = outcome;
    if (outcome == InstallOutcome::Interrupted) {
      Log().Line("stopped by the user: what was changed is undone");
    }
    bool whole = true;
    for (auto it = noted_.rbegin(); it != noted_.rend(); ++it) whole &= UndoEntry(p_, *it);
    journal_.Remove(noted_.size());
    if (!noted_.empty()) {
      Log().Line("undone: " + std::to_string(noted_.size()) + " steps, latest first" +
                 (whole ? "; the machine is as it was" : "; what could not be put back is logged"));
    }
    if (outcome == InstallOutcome::Failed) {
      Log().Line(std::string(what_) + ": failed at \"" + result_.failed_step + "\"");
    } else {
      Log().Line(std::string(what_) + ": stopped by the user");
    }
    return result_;
  }

  // The name of a file of ours beside `path`.
  std::string Beside(const std::string& path) {
    return FolderOf(path) + "\\" + kStagedFilePrefix + p_.RandomName() + ".tmp";
  }

  // Notes the step, then does it, retried as the prompter decides. False
  // when the run ends here (stop_ and result_ say why).
  bool Do(const Action& action) {
    const std::string step = DescribeAction(action);
    JournalEntry entry;
    entry.kind = action.kind;
    entry.path = action.path;
    entry.existed = action.existed;
    entry.root = action.root;
    entry.section = action.section;
    entry.name = action.name;
    entry.before = action.before;
    if (action.kind == ActionKind::kPlaceFile) {
      entry.staged = Beside(action.path);
      if (action.existed) entry.aside = Beside(action.path);
    } else if (action.kind == ActionKind::kRemoveFile) {
      entry.aside = Beside(action.path);
    }
    if (Status noted = journal_.Note(noted_.size(), entry); !noted) {
      Log().Failed(step, noted);
      Fail(step, noted);
      return false;
    }
    noted_.push_back(entry);
    for (;;) {
      stop_ = Stop::kNone;
      const Status done = Attempt(action, noted_.back());
      if (done) {
        Log().Done(step);
        return true;
      }
      if (stop_ == Stop::kStopped) return false;
      if (stop_ != Stop::kNone) {
        Log().Failed(step, done);
        if (stop_ == Stop::kDamaged) {
          result_.damaged = true;
          Log().Line("the screensaver block is damaged: this installer is, and no retry can help");
        }
        Fail(step, done);
        return false;
      }
      if (prompter_.AskRetry(step, done)) continue;
      if (link_.stop_requested()) {
        stop_ = Stop::kStopped;
        return false;
      }
      Fail(step, done);
      return false;
    }
  }

  Status Attempt(const Action& action, JournalEntry& entry) {
    switch (action.kind) {
      case ActionKind::kPlaceFile:
        return PlaceFile(action, entry);
      case ActionKind::kRemoveFile: {
        if (action.user_item) {
          if (Status allowed = CheckUserItem(p_, facts_, action.path); !allowed) {
            stop_ = Stop::kRefused;
            return allowed;
          }
        }
        if (!PathIsFile(p_, action.path)) return Status::Ok();
        // A read-only file could not be moved; attributes are set on what
        // a link leads to, so only a plain file's.
        if (CheckNoLinkOnTheWay(p_, action.path)) p_.SetNormalAttributes(action.path).IgnoreError();
        return p_.RenameFile(action.path, entry.aside);
      }
      case ActionKind::kMakeFolder:
        if (action.user_item) {
          if (Status allowed = CheckUserFolder(p_, facts_, action.path); !allowed) {
            stop_ = Stop::kRefused;
            return allowed;
          }
        }
        if (p_.QueryPath(action.path) == Platform::PathKind::kFolder) return Status::Ok();
        return p_.MakeFolder(action.path);
      case ActionKind::kSetValue:
        switch (action.value.kind) {
          case RegistryValue::Kind::kText:
            return p_.WriteRegistryString(action.root, action.path, action.name,
                                          action.value.text);
          case RegistryValue::Kind::kNumber:
            return p_.WriteRegistryDword(action.root, action.path, action.name,
                                         action.value.number);
          case RegistryValue::Kind::kAbsent:
            break;
        }
        if (!p_.RegistryValueExists(action.root, action.path, action.name)) return Status::Ok();
        return p_.DeleteRegistryValue(action.root, action.path, action.name);
      case ActionKind::kSetIni:
        return p_.WriteIniString(action.path, action.section, action.name, action.value.text);
      case ActionKind::kMakeKey:
        return p_.MakeRegistryKey(action.root, action.path);
      case ActionKind::kPruneFolder:
      case ActionKind::kPruneKey:
        break;  // never planned: the commit does them
    }
    return Status::Ok();
  }

  // Keeps the file at the name under its second name, writes the new one
  // beside it and puts it in its place in one step: until then the earlier
  // file stays whole, and nothing partial ever bears the name.
  Status PlaceFile(const Action& action, JournalEntry& entry) {
    if (action.user_item) {
      if (Status allowed = CheckUserItem(p_, facts_, action.path); !allowed) {
        stop_ = Stop::kRefused;
        return allowed;
      }
    }
    if (PathIsFile(p_, entry.staged)) p_.RemoveFile(entry.staged).IgnoreError();
    StatusOr<std::unique_ptr<StagedFile>> created = p_.CreateStagedFile(action.path, entry.staged);
    if (!created) return created.status();
    StagedFile& staged = *created.value();
    if (Status written = Write(action, staged); !written) return written;
    // The last moment a stop leaves the name as it was.
    if (link_.StopRequested(p_)) {
      stop_ = Stop::kStopped;
      return Status::Failure("stopped before", action.path, 0);
    }
    // The file at the name stays under a second name until the commit. A
    // file held by a running program could not be replaced: it is tried
    // first, before that second name is made, which could not go again
    // while the program holds it.
    if (!entry.aside.empty() && !PathIsFile(p_, entry.aside) && PathIsFile(p_, action.path)) {
      if (Status free = p_.CheckReplaceable(action.path); !free) return free;
      if (Status kept = KeepAside(action.path, entry.aside); !kept) return kept;
    }
    // A read-only earlier file could not be replaced.
    if (CheckNoLinkOnTheWay(p_, action.path) && PathIsFile(p_, action.path)) {
      p_.SetNormalAttributes(action.path).IgnoreError();
    }
    return staged.Commit();
  }

  // A second name for the file at `path`; a copy where the file system has
  // no such names.
  Status KeepAside(const std::string& path, const std::string& aside) {
    if (p_.LinkFile(path, aside)) return Status::Ok();
    StatusOr<std::unique_ptr<ReadableFile>> from = p_.OpenForRead(path, /*share_write=*/false);
    if (!from) return from.status();
    StatusOr<std::unique_ptr<WritableFile>> to = p_.CreateForWrite(aside, /*create_new=*/true);
    if (!to) return to.status();
    std::vector<uint8_t> buffer(64u << 10);
    const uint64_t size = from.value()->Size();
    for (uint64_t at = 0; at < size;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - at));
      if (Status read = from.value()->ReadAt(at, buffer.data(), n); !read) return read;
      if (Status written = to.value()->Write(buffer.data(), n); !written) return written;
      at += n;
    }
    return to.value()->Close();
  }

  Status Write(const Action& action, StagedFile& staged) {
    switch (action.source) {
      case FileSource::kScreensaver:
        return DecodeScreensaver(staged);
      case FileSource::kUninstaller:
        return staged.Write(sources_.uninstaller.data(), sources_.uninstaller.size());
      case FileSource::kUninstallSettings:
        return staged.Write(action.bytes.data(), action.bytes.size());
      case FileSource::kLink: {
        StatusOr<std::vector<uint8_t>> link =
            p_.ShellLinkBytes(action.link.target, action.link.arguments, action.link.description,
                              action.link.working_folder);
        if (!link) return link.status();
        return staged.Write(link->data(), link->size());
      }
    }
    return Status::Ok();
  }

  // Decodes the block straight from the held installer file.
  Status DecodeScreensaver(StagedFile& staged) {
    ReadableFile& installer = *sources_.installer;
    const uint64_t begin = sources_.screensaver_offset;
    const uint64_t end = begin + sources_.screensaver_length;
    uint8_t header[kBlockHeaderSize];
    if (Status read = installer.ReadAt(begin, header, sizeof header); !read) return read;
    const std::optional<BlockHeader> block = ParseBlockHeader(header);
    if (!block) {
      stop_ = Stop::kDamaged;
      return Status::Corrupt("read the screensaver block's header in", facts_.module_path);
    }
    BlockSource source(installer, begin + kBlockHeaderSize, end, link_, p_);
    FileSink sink(staged);
    switch (InflateStream(source, sink, block->capacity)) {
      case DecodeStatus::kOk:
        return Status::Ok();
      case DecodeStatus::kReadFailed:
        if (source.stopped()) {
          stop_ = Stop::kStopped;
          return Status::Failure("stopped while decoding", "", 0);
        }
        return source.failure();
      case DecodeStatus::kWriteFailed:
        return sink.failure();
      default:
        stop_ = Stop::kDamaged;
        return Status::Corrupt("decode the screensaver block in", facts_.module_path);
    }
  }

  Status NoteAfterCommit() {
    std::vector<JournalEntry> prunes;
    for (const AfterCommit::Prune& prune : plan_.after.folders) {
      JournalEntry e;
      e.kind = ActionKind::kPruneFolder;
      e.path = prune.folder;
      e.aside = prune.root;
      prunes.push_back(std::move(e));
    }
    for (const auto& [root, key] : plan_.after.keys) {
      JournalEntry e;
      e.kind = ActionKind::kPruneKey;
      e.root = root;
      e.path = key;
      prunes.push_back(std::move(e));
    }
    for (JournalEntry& e : prunes) {
      if (Status noted = journal_.Note(noted_.size(), e); !noted) return noted;
      noted_.push_back(std::move(e));
    }
    return Status::Ok();
  }

  // What follows the commit: nothing here can fail the run.
  void After() {
    if (plan_.after.notify) p_.NotifyScreensaverActive(plan_.after.notify_active);
    if (plan_.after.run_companion) RunCompanion();
  }

  void RunCompanion() {
    // An extra: when it cannot run, the log says why and the installation
    // is complete all the same. Nobody can close a window it opens in an
    // unattended run, so the wait for it is bounded there.
    constexpr char kStep[] = "run the companion program";
    const uint32_t wait = plan_.after.companion_wait_ms;
    Log().Line(std::string(kStep) + ": started" +
               (wait == kWaitWithoutEnd
                    ? std::string()
                    : ", waiting at most " + std::to_string(wait / 1000) + " s"));
    const StatusOr<ProgramEnd> ran = p_.RunPrivateProgram(sources_.companion, "/s", wait);
    if (!ran) return Log().Failed(kStep, ran.status());
    const std::string after = " after " + SecondsText(ran->elapsed_ms);
    if (ran->ended) {
      Log().Line("the companion program ended with exit code " + std::to_string(ran->exit_code) +
                 after);
    } else {
      Log().Line("the companion program still runs" + after +
                 ": the installation is complete without it");
    }
  }

  const Plan& plan_;
  const FileSources& sources_;
  const MachineFacts& facts_;
  Platform& p_;
  Prompter& prompter_;
  WorkerLink& link_;
  std::string_view what_;
  Journal journal_;
  std::vector<JournalEntry> noted_;
  InstallResult result_;
  Stop stop_ = Stop::kNone;
};

}  // namespace

InstallResult Apply(const Plan& plan, const FileSources& sources, const MachineFacts& facts,
                    Platform& p, Prompter& prompter, WorkerLink& link, std::string_view what) {
  return Applier(plan, sources, facts, p, prompter, link, what).Run();
}

}  // namespace lumiset
