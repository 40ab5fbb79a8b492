#pragma once

#include "ui/page_look.h"
#include "ui/wizard_page_win.h"

namespace lumiset {

// The final page of a completed installation: Finish ends with Next,
// Escape and the close box with Cancel. When a Group Policy decides the
// active screensaver, it says that the organisation's settings decide; for
// an installation of the user's own, where it is and how to make it active
// again (the Screen Saver Settings dialog does not list it).
class CompletedPage : public WizardPage {
 public:
  CompletedPage(HINSTANCE instance, const PageLook& look, bool policy_decides, bool per_user,
                HWND parent = nullptr);

 protected:
  bool DoDataExchange(DataExchange direction) override;

 private:
  bool policy_decides_;
  bool per_user_;
};

}  // namespace lumiset
