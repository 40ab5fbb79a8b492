/*
 * Turns notices, failures and retry questions into what the user sees, according to the run's
 * shape. AskRetry either hands a failure to the UI's copy-error prompt or, with nobody to ask,
 * pauses and retries a bounded number of times per step, watching the link's stop flag. Tell
 * decides from the shape whether a notice reaches the UI at all.
 */
#include "install/prompter.h"

#include "base/language.h"
#include "package/install_names.h"
#include "setup/install_log.h"

namespace lumiset {
namespace {

// The unattended pause is slept in slices of this length, so a stop request ends it within one
// slice; 500 ms makes five checks.
constexpr uint32_t kPollMs = 100;

}  // namespace

NoticeMessage MessageOf(Notice notice) {
  switch (notice) {
    case Notice::kUninstalled: return {8003, MessageIcon::kInformation};
    case Notice::kUninstallFailed: return {8002, MessageIcon::kError};
    case Notice::kDamagedInstaller: return {8004, MessageIcon::kError};
    case Notice::kSettingsMissing: return {8011, MessageIcon::kError};
    case Notice::kNotInItsFolder: return {8012, MessageIcon::kError};
    case Notice::kScopeRefused: return {8007, MessageIcon::kError};
  }
  // Only reached for a value outside the enumerators; it falls back to the generic failure
  // message.
  return {8002, MessageIcon::kError};
}

void MessageBoxPromptUi::ShowNotice(Notice notice, int32_t language) {
  const NoticeMessage message = MessageOf(notice);
  if (notice == Notice::kUninstallFailed) p_.Beep(MessageIcon::kInformation);
  p_.ShowLocalizedMessage(LocalizedId(message.string_id, language),
                          std::string(LocalizedCaption(language)), message.icon);
}

std::string DescribeFailure(Platform& p, const Status& why) {
  if (why.ok()) return {};
  // The system's own text for the code comes first; what() is used when there is no code or the
  // platform returns no text.
  std::string reason = why.system_code() != 0 ? p.SystemMessage(why.system_code()) : std::string();
  if (reason.empty()) {
    reason = std::string(why.what());
    if (why.code() == StatusCode::kCorrupt) reason += " (the data is damaged)";
  }
  // The path is put on its own line first unless the reason already contains it.
  if (why.path().empty() || reason.find(why.path()) != std::string::npos) return reason;
  return std::string(why.path()) + "\n" + reason;
}

bool Prompter::StopRequested() { return link_ && link_->StopRequested(p_); }

bool Prompter::AskRetry(std::string_view step, const Status& why) {
  Log().Failed(step, why);
  if (!shape_.may_ask) {
    // The count starts over only when a different step fails, so one step that keeps failing gets
    // ten retries and returns false on its eleventh failure.
    if (step != retried_step_) {
      retried_step_ = step;
      unattended_retries_ = 0;
    }
    if (unattended_retries_ >= kUnattendedRetries) {
      Log().Line("no one to ask: giving up after " + std::to_string(kUnattendedRetries) +
                 " retries");
      return false;
    }
    ++unattended_retries_;
    Log().Line("no one to ask: retry " + std::to_string(unattended_retries_) + " of " +
               std::to_string(kUnattendedRetries) + " in " +
               std::to_string(kUnattendedRetryMs) + " ms");
    for (uint32_t waited = 0; waited < kUnattendedRetryMs; waited += kPollMs) {
      if (StopRequested()) return false;
      p_.SleepMs(kPollMs);
    }
    return true;
  }
  const PromptAnswer answer = ui_.AskCopyError({std::string(step), why});
  Log().Line(answer == PromptAnswer::kRetry ? "the user chose Retry" : "the user chose Abort Setup");
  return answer == PromptAnswer::kRetry;
}

void Prompter::Tell(Notice notice, int32_t language) {
  bool told = false;
  switch (notice) {
    case Notice::kUninstalled: told = shape_.final_page; break;
    case Notice::kDamagedInstaller:
    case Notice::kScopeRefused: told = shape_.wizard && shape_.may_ask; break;
    case Notice::kUninstallFailed:
    case Notice::kSettingsMissing:
    case Notice::kNotInItsFolder: told = shape_.may_ask; break;
  }
  // Notices this run shape does not tell are dropped here.
  if (!told) return;
  ui_.ShowNotice(notice, language);
}

}  // namespace lumiset
