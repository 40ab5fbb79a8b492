/*
 * Maps the language numbers 1 to 8 to their keywords and back, and offsets resource ids by
 * language.
 */
#include "base/language.h"

namespace lumiset {
namespace {

constexpr std::string_view kKeywords[kLanguageCount] = {
    "english", "french", "german", "spanish", "italian", "dutch", "portuguese", "russian"};

}  // namespace

std::string_view LanguageKeyword(int32_t language) {
  return language >= kEnglish && language <= kLanguageCount ? kKeywords[language - 1]
                                                            : std::string_view();
}

std::optional<int32_t> LanguageOfKeyword(std::string_view keyword) {
  for (int32_t language = kEnglish; language <= kLanguageCount; ++language) {
    if (keyword == kKeywords[language - 1]) return language;
  }
  return std::nullopt;
}

int LocalizedId(int base_id, int32_t language_index) {
  constexpr int kLanguageIdStride = 100;
  // For example, IDD_WELCOME (10001) in German (3) becomes 10001 + 100 * 2 = 10201; English, 0 and
  // out-of-range values keep the base.
  if (language_index >= kFrench && language_index <= kRussian) {
    return base_id + kLanguageIdStride * (language_index - 1);
  }
  return base_id;
}

}  // namespace lumiset
