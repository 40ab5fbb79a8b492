#pragma once

#include <optional>
#include <utility>
#include <string_view>

namespace lumiset {

// What a placeholder in a licence or information text stands for.
enum class Placeholder { kCompanyName, kTitle, kDestFolder, kInstalledScrPath };

// The placeholder a name (the text between "{" and "}") stands for; nullopt
// for a name the installer does not know, which it shows as "##UNKNOWN##".
// The installer expands these and lumipack warns about the others, so both
// read this one list.
inline std::optional<Placeholder> PlaceholderNamed(std::string_view name) {
  constexpr std::pair<std::string_view, Placeholder> kNames[] = {
      {"CompanyName", Placeholder::kCompanyName},
      {"ScrName", Placeholder::kTitle},
      {"ScreenSaverTitle", Placeholder::kTitle},
      {"DestFolder", Placeholder::kDestFolder},
      {"InstalledScrFileName", Placeholder::kInstalledScrPath},
  };
  for (const auto& [known, placeholder] : kNames) {
    if (name == known) return placeholder;
  }
  return std::nullopt;
}

}  // namespace lumiset
