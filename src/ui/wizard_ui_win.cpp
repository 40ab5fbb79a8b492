/*
 * The Win32 front end of the wizard. The welcome, information and licence pages are created on
 * first use and kept, so showing one again reuses the same object and asks for the look only once.
 * RunProgress runs the installation either directly on the calling thread with dialog prompts, or
 * inside a progress page whose callback relays prompts through the worker link. ShowFinal picks
 * the closing page from the outcome.
 */
#include "ui/wizard_ui_win.h"

#include "install/installation.h"
#include "install/prompter.h"
#include "ui/copy_error_prompt_win.h"
#include "ui/pages/completed_page_win.h"
#include "ui/pages/error_page_win.h"
#include "ui/pages/existing_copy_page_win.h"
#include "ui/pages/interrupted_page_win.h"
#include "ui/progress_page_win.h"

namespace lumiset {

Win32WizardUi::Win32WizardUi(HINSTANCE instance, Platform& p, LookProvider look,
                             const PackageInfo& package, const MachineFacts& facts)
    : instance_(instance), platform_(p), look_(std::move(look)), package_(package), facts_(facts) {}

Win32WizardUi::~Win32WizardUi() = default;

PageResult Win32WizardUi::ShowWelcome(SetupChoices& choices) {
  if (!welcome_) {
    welcome_ = std::make_unique<WelcomePage>(instance_, look_(),
                                             package_.defaults.show_setup_options);
  }
  welcome_->set_choices(choices);
  const PageResult result = ToPageResult(welcome_->DoModal());
  // Choices are copied back only on Next, so Back or Cancel leaves the caller's choices unchanged.
  if (result == PageResult::Next) choices = welcome_->choices();
  return result;
}

PageResult Win32WizardUi::ShowInformation(const std::string& text) {
  if (!information_) information_ = std::make_unique<InformationPage>(instance_, look_());
  information_->set_text(text);
  return ToPageResult(information_->DoModal());
}

PageResult Win32WizardUi::ShowLicence(const std::string& text) {
  if (!licence_) licence_ = std::make_unique<LicencePage>(instance_, look_());
  licence_->set_text(text);
  return ToPageResult(licence_->DoModal());
}

InstallResult Win32WizardUi::RunProgress(const RunOptions& run) {
  const RunShape shape = ShapeOf(run);
  if (!shape.progress) {
    // Without a progress page, Install runs synchronously here, and its prompts open as modal
    // dialogs on this thread.
    DialogPromptUi ui(instance_, look_, platform_);
    WorkerLink link;
    Prompter prompter(shape, ui, platform_, &link);
    return Install(run, package_, facts_, platform_, prompter, link);
  }
  InstallResult result;
  // This failed result stands when the page's callback never runs, so the caller always sees an
  // outcome.
  result.outcome = InstallOutcome::Failed;
  result.failed_step = "start the installation's thread";
  ProgressPage page(instance_, look_(), platform_, [&](WorkerLink& link) {
    LinkPromptUi ui(link, platform_);
    Prompter prompter(shape, ui, platform_, &link);
    result = Install(run, package_, facts_, platform_, prompter, link);
  });
  // DoModal's code is ignored; the outcome comes from what the callback wrote into result.
  page.DoModal();
  return result;
}

PageResult Win32WizardUi::ShowFinal(const InstallResult& result) {
  switch (result.outcome) {
    case InstallOutcome::Completed: {
      CompletedPage page(instance_, look_(), result.policy_decides, result.per_user);
      return ToPageResult(page.DoModal());
    }
    case InstallOutcome::Failed: {
      ErrorPage page(instance_, look_(), result.damaged);
      return ToPageResult(page.DoModal());
    }
    case InstallOutcome::Interrupted:
      // Interrupted leaves the switch and falls through to the interrupted page below.
      break;
  }
  InterruptedPage page(instance_, look_(), result.earlier_copy);
  return ToPageResult(page.DoModal());
}

ExistingCopyChoice ShowExistingCopyPage(HINSTANCE instance, const PageLook& look) {
  ExistingCopyPage page(instance, look);
  return page.Choose();
}

}  // namespace lumiset
