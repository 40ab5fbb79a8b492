/*
 * Writes the installer's log through one process-wide InstallLog, reached by Log(), which appends
 * timestamped lines ending in CRLF to a UTF-8 file. Open must succeed first; until it does, and
 * after any write fails, every logging call does nothing. Done, Failed, IfFailed and StartUpFacts
 * turn a step's outcome or the start-up state into text and hand each line to Line. Line, Open and
 * Close all hold a single spin flag, so lines written from two threads never interleave.
 */
#include "setup/install_log.h"

#include <atomic>

#include "package/install_model.h"

namespace lumiset {
namespace {

// Lines come from two threads; a write is short, so a spin is enough (the
// win32 thread model of the toolchain has no std::mutex).
class SpinGuard {
 public:
  // Spins until the flag was clear. The acquire pairs with the release in the destructor, so the
  // next holder sees the last holder's writes. The flag is not reentrant: a thread that already
  // holds it and builds another guard spins forever.
  explicit SpinGuard(std::atomic_flag& flag) : flag_(flag) {
    while (flag_.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~SpinGuard() { flag_.clear(std::memory_order_release); }
  SpinGuard(const SpinGuard&) = delete;
  SpinGuard& operator=(const SpinGuard&) = delete;

 private:
  std::atomic_flag& flag_;
};

// One flag guards Open, Line and Close of every InstallLog. Done, Failed, IfFailed and
// StartUpFacts take no guard themselves, because each one reaches Line, which would then wait on
// its own thread.
std::atomic_flag g_log_busy = ATOMIC_FLAG_INIT;

const char* OnOff(bool flag) { return flag ? "on" : "off"; }

}  // namespace

bool InstallLog::Open(Platform& p, const std::string& path) {
  SpinGuard guard(g_log_busy);
  p_ = &p;
  // Asked before opening, because opening for append may create the file; only a file that did not
  // exist before gets the byte-order mark.
  const bool existed = p.QueryPath(path).has_value();
  StatusOr<std::unique_ptr<WritableFile>> opened = p.OpenForAppend(path);
  file_ = opened ? std::move(opened).value() : nullptr;
  // A byte-order mark opens a new log, so that editors take it for UTF-8.
  static constexpr char kBom[] = "\xEF\xBB\xBF";
  if (file_ && !existed && !file_->Write(kBom, sizeof kBom - 1)) file_.reset();
  return file_ != nullptr;
}

void InstallLog::Line(std::string_view text) {
  SpinGuard guard(g_log_busy);
  if (!file_) return;
  std::string line = p_->LocalTimeText();
  if (!line.empty()) line += "  ";
  line += text;
  line += "\r\n";
  // A failed write drops the file, so every later line is skipped rather than retried.
  if (!file_->Write(line.data(), line.size())) file_.reset();
}

void InstallLog::Done(std::string_view step) {
  if (!is_open()) return;
  Line(std::string(step) + ": ok");
}

// With an ok status, the line reads only "step: failed", with no reason.
void InstallLog::Failed(std::string_view step, const Status& why) {
  if (!is_open()) return;
  std::string text = std::string(step) + ": failed";
  if (!why.ok()) {
    text += ": " + why.ToString();
    // A failure without a system code has no system text ("Success" is none).
    const std::string message =
        why.system_code() != 0 ? p_->SystemMessage(why.system_code()) : std::string();
    if (!message.empty()) text += " (" + message + ")";
  }
  Line(text);
}

void InstallLog::IfFailed(std::string_view step, const Status& status) {
  if (!status) Failed(step, status);
}

void InstallLog::StartUpFacts(const StartUpResult& start, std::string_view command_line) {
  if (!is_open()) return;
  const RunOptions& o = start.options;
  Line("started: " + std::string(command_line));
  Line("installer: " + start.facts.module_path);
  Line(std::string("options: quiet ") + OnOff(o.quiet) + ", uninstall " + OnOff(o.uninstall) +
       ", pages " + OnOff(o.show_pages) + ", no interaction " + OnOff(o.no_interaction) +
       ", make active " + OnOff(o.choices.set_as_default) + ", display properties " +
       OnOff(o.choices.open_display_properties) + ", start menu " +
       OnOff(o.choices.start_menu_entry) + ", desktop " + OnOff(o.choices.desktop_icon) +
       ", scope " +
       (o.scope == InstallScope::kPerUser ? "this user alone"
        : o.all_users                     ? "the machine, links and record every user's"
                                          : "the machine, links and record this user's") +
       " (" + o.scope_reason + ")");
  // Without a package, only its damage is logged, and the screensaver's path is not worked out.
  if (!start.package) {
    Line("package: damaged or incomplete, cannot be read: " + start.damage.ToString());
    return;
  }
  const PackageInfo& pkg = *start.package;
  Line("package: \"" + pkg.title + "\" by \"" + pkg.company + "\", language " +
       std::to_string(pkg.language) + ", screensaver block of " +
       std::to_string(pkg.screensaver_block_length) + " bytes at " +
       std::to_string(pkg.screensaver_block_offset) + ", detect existing " +
       OnOff(pkg.defaults.detect_existing) + (pkg.uninstaller.empty() ? "" : ", uninstaller") +
       (pkg.companion_program.empty() ? "" : ", companion program"));
  const InstallModel model(pkg.company, pkg.title, pkg.scr_file_name, o.scope, o.all_users,
                           FoldersOf(start.facts));
  Line("screensaver goes to: " + model.ScreensaverPath());
}

void InstallLog::Close() {
  SpinGuard guard(g_log_busy);
  if (file_) file_->Close().IgnoreError();
  file_.reset();
}

InstallLog& Log() {
  static InstallLog log;
  return log;
}

}  // namespace lumiset
