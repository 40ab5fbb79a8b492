/*
 * The completed page, which on load shows or hides two notes according to flags fixed at
 * construction: one for a policy that decides the screensaver, one for a per-user installation.
 */
#include "ui/pages/completed_page_win.h"

#include "resource.h"

namespace lumiset {

CompletedPage::CompletedPage(HINSTANCE instance, const PageLook& look, bool policy_decides,
                             bool per_user, HWND parent)
    : WizardPage(instance, IDD_INSTALL_DONE, look, parent),
      policy_decides_(policy_decides),
      per_user_(per_user) {}

bool CompletedPage::DoDataExchange(DataExchange direction) {
  // The base exchange runs first; the notes are only set when loading.
  WizardPage::DoDataExchange(direction);
  if (direction == DataExchange::kLoad) {
    ShowItem(IDC_POLICY_NOTE, policy_decides_);
    ShowItem(IDC_USER_SCOPE_NOTE, per_user_);
  }
  return true;
}

}  // namespace lumiset
