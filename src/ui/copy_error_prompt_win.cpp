/*
 * A wizard page that shows the reason a file copy failed, and a prompt interface that opens it
 * modally on the calling thread. DialogPromptUi describes the failure through the platform, runs
 * the page, and maps Next to a retry and any other ending to an abort.
 */
#include "ui/copy_error_prompt_win.h"

#include "resource.h"
#include "win32/text_win.h"

namespace lumiset {

CopyErrorPrompt::CopyErrorPrompt(HINSTANCE instance, const PageLook& look, std::string reason,
                                 HWND parent)
    : WizardPage(instance, IDD_COPY_ERROR, look, parent), reason_(std::move(reason)) {
  SetPicture(IDB_ERROR);
}

bool CopyErrorPrompt::DoDataExchange(DataExchange direction) {
  WizardPage::DoDataExchange(direction);
  if (direction == DataExchange::kLoad) {
    // Line feeds as the static control breaks lines.
    std::wstring text;
    for (wchar_t c : Utf8ToWide(reason_)) {
      // Each line feed is preceded by a carriage return: "a\nb" becomes "a\r\nb".
      if (c == L'\n') text += L'\r';
      text += c;
    }
    SetWindowTextW(Item(IDC_ERROR_REASON), text.c_str());
  }
  return true;
}

PromptAnswer DialogPromptUi::AskCopyError(const CopyErrorDetails& details) {
  CopyErrorPrompt prompt(instance_, look_(), DescribeFailure(p_, details.why));
  // Cancel and a failed dialog (kDialogFailed) both count as an abort.
  return ToPageResult(prompt.DoModal()) == PageResult::Next ? PromptAnswer::kRetry
                                                            : PromptAnswer::kAbort;
}

}  // namespace lumiset
