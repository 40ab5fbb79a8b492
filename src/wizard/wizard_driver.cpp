/*
 * Runs the setup wizard as a small state machine over four steps: welcome, information, licence
 * and run. RunShape decides whether any pages are shown and whether a final page follows the run.
 * Choices from the welcome page are kept across Back moves, so a user who goes back starts from
 * what they last accepted. After a successful run it can open the display settings through the
 * Platform.
 */
#include "wizard/wizard_driver.h"

#include "base/platform_helpers.h"
#include "base/text.h"
#include "setup/install_log.h"

namespace lumiset {
namespace {

// A fixed three seconds, waited even when the open failed.
constexpr uint32_t kDisplayPropertiesWaitMs = 3000;

enum class Step { kWelcome, kInformation, kLicence, kRun };


}  // namespace

// A 32-bit process under WoW64 has the system folder redirected to its 32-bit copy, so there the
// full path is passed through ToSysnativePath. A failed open is only logged.
void OpenDisplayPropertiesAndWait(Platform& p) {
  std::string program = "control.exe";
  if (p.IsWow64()) {
    program = ToSysnativePath(p, WithBackslash(p.SystemDirectory()) + program);
  }
  Log().IfFailed("open Display Properties", p.ShellOpen(program, "desk.cpl,,1"));
  p.SleepMs(kDisplayPropertiesWaitMs);
}

int32_t RunWizard(const RunOptions& options, const PackageInfo& package, Platform& p,
                  WizardUi& ui) {
  RunOptions run = options;
  Step step = Step::kWelcome;
  bool information_shown = false;
  // Computed once from the options passed in. Later choices from the welcome page change run but
  // not the shape.
  const RunShape shape = ShapeOf(run);
  const bool final_pages = shape.final_page;
  for (;;) {
    switch (step) {
      case Step::kWelcome: {
        if (shape.wizard) {
          SetupChoices choices = run.choices;
          if (ui.ShowWelcome(choices) != PageResult::Next) {
            Log().Line("cancelled by the user on the welcome page");
            return kExitFailed;
          }
          run.choices = choices;
        }
        step = Step::kInformation;
        break;
      }
      case Step::kInformation: {
        // Reset on every visit, so Licence's Back goes to the information page only if it was
        // really shown. For example, with empty info_text, Back on the licence goes to Welcome.
        information_shown = false;
        step = shape.wizard ? Step::kLicence : Step::kRun;
        if (!shape.wizard || !package.defaults.show_info_page || package.info_text.empty()) break;
        information_shown = true;
        const PageResult r = ui.ShowInformation(package.info_text);
        if (r == PageResult::Back) {
          step = Step::kWelcome;
        } else if (r != PageResult::Next) {
          Log().Line("cancelled by the user on the information page");
          return kExitFailed;
        }
        break;
      }
      case Step::kLicence: {
        step = Step::kRun;
        if (!shape.wizard || package.licence_text.empty()) break;
        const PageResult r = ui.ShowLicence(package.licence_text);
        if (r == PageResult::Back) {
          step = information_shown ? Step::kInformation : Step::kWelcome;
        } else if (r != PageResult::Next) {
          Log().Line("the licence was declined");
          return kExitFailed;
        }
        break;
      }
      case Step::kRun: {
        const InstallResult result = ui.RunProgress(run);
        if (result.outcome == InstallOutcome::Completed) {
          // The final page's answer is ignored after success; the exit code is success either way.
          if (final_pages) ui.ShowFinal(result);
          if (run.choices.open_display_properties) OpenDisplayPropertiesAndWait(p);
          return kExitSucceeded;
        }
        // A damaged installer is not worth another try; anything else may be.
        if (final_pages && ui.ShowFinal(result) == PageResult::Back && !result.damaged) {
          step = Step::kWelcome;
          break;
        }
        return kExitFailed;
      }
    }
  }
}

}  // namespace lumiset
