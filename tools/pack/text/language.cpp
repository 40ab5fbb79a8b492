/*
 * Maps the record's language numbers to and from their keyword names, and to the code page their
 * texts use, with 0 standing for automatic language.
 */
#include "text/language.h"

#include "base/language.h"
#include "base/text.h"

namespace lumipack {
namespace {

constexpr std::string_view kAutoName = "auto";

}  // namespace

// Lower-cases first so matching ignores ASCII letter case; "auto" is checked before the keyword
// table.
std::optional<uint16_t> LanguageFromName(std::string_view name) {
  const std::string lower = lumiset::AsciiLower(name);
  if (lower == kAutoName) return kAutoLanguage;
  if (std::optional<int32_t> language = lumiset::LanguageOfKeyword(lower)) {
    return static_cast<uint16_t>(*language);
  }
  return std::nullopt;
}

std::string_view LanguageName(uint16_t language) {
  return language == kAutoLanguage ? kAutoName : lumiset::LanguageKeyword(language);
}

std::optional<lumiset::CodePage> FixedCodePage(uint16_t language) {
  // Values past kLastLanguage are refused here rather than passed to LanguageCodePage.
  if (language == kAutoLanguage || language > kLastLanguage) return std::nullopt;
  return lumiset::LanguageCodePage(language);
}

}  // namespace lumipack
