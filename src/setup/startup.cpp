/*
 * Settles start-up before any window opens. It cuts the /log path out of the arguments before
 * lower-casing them, so the path keeps its letter case. It then gathers machine facts, loads the
 * package and parses the switches over the package's defaults. Next it expands placeholders in the
 * licence and information texts and asks the injected InstallationFinder whether a copy is
 * present. An unknown system folder gives nullopt. An unreadable package still gives a result in
 * kDamaged mode, with switches parsed over empty defaults.
 */
#include "setup/startup.h"

#include "base/platform_helpers.h"
#include "base/text.h"
#include "package/install_model.h"
#include "package/setup_record.h"
#include "setup/package_loader.h"
#include "setup/placeholders.h"

namespace lumiset {

bool InstalledCopyExists(Platform& p, const PackageInfo& package, const RunOptions& options,
                         const MachineFacts& facts) {
  // The model is built the same way as in PlaceholderValuesOf, so the path checked is the one the
  // placeholders name.
  const InstallModel model(package.company, package.title, package.scr_file_name, options.scope,
                           false, FoldersOf(facts));
  return FileExists(p, model.ScreensaverPath());
}

std::optional<StartUpResult> StartUp(Platform& p, std::string_view command_line,
                                     bool vista_or_later, const InstallationFinder& installed) {
  StartUpResult r;
  std::string arguments = ArgumentsOf(command_line);
  const std::string log_path = TakeLogSwitch(arguments);
  arguments = AsciiLower(arguments);
  r.facts = GatherMachineFacts(p, vista_or_later);
  if (r.facts.system_dir.empty()) return std::nullopt;

  StatusOr<PackageInfo> package = LoadPackage(p, r.facts);
  if (!package) {
    r.damage = package.status();
    r.options = ParseRunOptions(arguments, PackageDefaults{}, r.facts);
    r.options.log_path = log_path;
    // No package to give a language: the user's own.
    r.language = ChooseLanguage(0, r.facts.user_lang_id);
    r.mode = RunMode::kDamaged;
    return r;
  }
  r.package = std::move(package).value();
  r.language = r.package->language;
  r.options = ParseRunOptions(arguments, r.package->defaults, r.facts);
  r.options.log_path = log_path;
  // The scope changes the folder and path values, so the options must be parsed before this.
  const PlaceholderValues values = PlaceholderValuesOf(*r.package, r.facts, r.options.scope);
  // Only these two texts are expanded, each in place inside the package.
  for (std::string* text : {&r.package->licence_text, &r.package->info_text}) {
    ExpandPlaceholders(*text, values);
  }
  // A refused scope is never looked for: nothing is read for it.
  r.mode = DecideRunMode(r.options, r.package->defaults,
                         !r.options.scope_refused && installed(p, *r.package, r.options, r.facts));
  return r;
}

}  // namespace lumiset
