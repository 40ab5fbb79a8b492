#include "text/names.h"

#include "base/text.h"
#include "text/utf8.h"

namespace lumipack {
namespace {

// C0 controls, DEL and the C1 range U+0080 to U+009F.
bool IsControl(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

}  // namespace

bool EndsWithScrExtension(std::string_view name) {
  // Requires a character before the ending, so ".scr" alone gives false.
  if (name.size() <= kScrExtension.size()) return false;
  return lumiset::AsciiLower(name.substr(name.size() - kScrExtension.size())) == kScrExtension;
}

std::optional<std::string> CopyrightLineProblem(std::string_view line) {
  const std::optional<std::u32string> chars = DecodeUtf8(line);
  if (!chars) return "it is not valid UTF-8";
  for (char32_t c : *chars) {
    if (IsControl(c)) return "it holds the control character " + DescribeChar(c);
    if (c == U'|') return "it holds '|', which would end the line in the record";
  }
  return std::nullopt;
}

}  // namespace lumipack
