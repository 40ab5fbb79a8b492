#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lumiset {

// User-interface languages, numbered as the package stores them. 0 in a
// package means "choose from the user's settings" and never stays here.
enum LanguageIndexValue : int32_t {
  kEnglish = 1,
  kFrench = 2,
  kGerman = 3,
  kSpanish = 4,
  kItalian = 5,
  kDutch = 6,
  kPortuguese = 7,
  kRussian = 8,
};
// How many there are: every language runs from kEnglish to this one.
inline constexpr int32_t kLanguageCount = kRussian;

// A language's name as packages and manifests spell it, in lower case
// ("english" .. "russian"); empty for any other value.
std::string_view LanguageKeyword(int32_t language);
// The language of a lower-case name; nullopt for any other text.
std::optional<int32_t> LanguageOfKeyword(std::string_view keyword);

// The id of a localized resource in the current language: languages 2 to 8
// sit at base + 100 * (language - 1); English and any unknown value use base.
int LocalizedId(int base_id, int32_t language_index);

}  // namespace lumiset
