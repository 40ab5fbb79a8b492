#pragma once

#include <string>

#include <functional>

#include "base/platform.h"
#include "install/prompter.h"
#include "ui/page_look.h"
#include "ui/wizard_page_win.h"

namespace lumiset {

// The question put to the user, on the installation worker's behalf, when
// a read or a write failed: Retry ends with Next (the worker repeats the
// failed operation), Abort Setup, Escape and the close box with Cancel.
// Under its texts it names the file and the system's reason.
class CopyErrorPrompt : public WizardPage {
 public:
  CopyErrorPrompt(HINSTANCE instance, const PageLook& look, std::string reason,
                  HWND parent = nullptr);

 protected:
  bool DoDataExchange(DataExchange direction) override;

 private:
  std::string reason_;
};

// The copy-error prompt of a run without a progress page: put to the user
// on the calling thread, the user-interface one; no notices. The look is
// asked only when a prompt is shown.
class DialogPromptUi final : public PromptUi {
 public:
  DialogPromptUi(HINSTANCE instance, std::function<const PageLook&()> look, Platform& p)
      : instance_(instance), look_(std::move(look)), p_(p) {}
  PromptAnswer AskCopyError(const CopyErrorDetails& details) override;
  void ShowNotice(Notice, int32_t) override {}

 private:
  HINSTANCE instance_;
  std::function<const PageLook&()> look_;
  Platform& p_;
};

}  // namespace lumiset
