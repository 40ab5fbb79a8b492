/*
 * Scans a licence or information text line by line for language directives and {placeholders},
 * collecting warnings with line and character column counted from 1. LanguageDirective decides
 * what is a directive; this code only judges whether its spelling is plain, whether a "#" line
 * merely resembles one, and whether the last directive seen leaves a block open at the end.
 * Placeholders are matched brace to brace within a line and each name is checked with
 * PlaceholderNamed.
 */
#include "text/text_checks.h"

#include <algorithm>

#include "base/text.h"
#include "package/language_filter.h"
#include "package/placeholder_names.h"
#include "text/language.h"

namespace lumipack {
namespace {

// Drops spaces and lower-cases ASCII, keeping only the first six characters left, enough for
// "#ifdef"; "# End If" squeezes to "#endif".
bool LooksLikeDirective(std::string_view line) {
  std::string squeezed;
  for (char c : line) {
    if (c == ' ') continue;
    squeezed += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (squeezed.size() >= 6) break;
  }
  return squeezed.starts_with("#if") || squeezed.starts_with("#end");
}

// Columns count characters: UTF-8 continuation bytes do not start one.
size_t ColumnOf(std::string_view line, size_t byte) {
  // In "é{" the brace is at byte 2 but column 2, since the second byte of "é" starts no character.
  size_t column = 1;
  for (size_t i = 0; i < byte && i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
  }
  return column;
}

// A directive in its plain spelling: "#endif", "#if<language>" or
// "#ifdef <language>", letter case aside.
std::string PlainSpelling(int32_t directive) {
  // LanguageDirective gives 0 for #endif.
  if (directive == 0) return "#endif";
  return "#if" + std::string(LanguageName(static_cast<uint16_t>(directive)));
}

bool IsPlainlySpelt(std::string_view line, int32_t directive) {
  const std::string lower = lumiset::AsciiLower(line);
  if (lower == PlainSpelling(directive)) return true;
  if (directive == 0) return false;
  const std::string_view language = LanguageName(static_cast<uint16_t>(directive));
  // Accepts "#ifdef" followed by the language with no space or exactly one; any other spacing
  // warns.
  return lower == "#ifdef" + std::string(language) || lower == "#ifdef " + std::string(language);
}

}  // namespace

std::vector<TextWarning> TextWarnings(std::string_view utf8, const std::string& origin) {
  std::vector<TextWarning> warnings;
  // The message repeats line and column after the origin, like a compiler message.
  auto warn = [&](size_t line, size_t column, const std::string& text) {
    warnings.push_back(
        {origin + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + text,
         static_cast<uint32_t>(line), static_cast<uint32_t>(column)});
  };
  const std::vector<std::string_view> lines = lumiset::SplitLines(utf8);
  // Tracks only the latest directive: #endif sets it to 0, and a new #if replaces an open one;
  // opened_at is that directive's line index.
  int32_t open_block = 0;
  size_t opened_at = 0;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string_view line = lines[n];
    const std::optional<int32_t> directive = lumiset::LanguageDirective(line);
    if (directive) {
      if (!IsPlainlySpelt(line, *directive)) {
        warn(n + 1, 1,
             "'" + std::string(line) + "' is read as " + PlainSpelling(*directive) +
                 ": the installer drops the spaces in a directive; write " +
                 PlainSpelling(*directive));
      }
      open_block = *directive;
      opened_at = n;
    } else if (!line.empty() && line[0] == '#' && LooksLikeDirective(line)) {
      warn(n + 1, 1,
           "'" + std::string(line) +
               "' is not a language directive the installer knows; it shows as text");
    }
    // After a closed pair the search resumes past its "}", so "{a}{b}" checks a then b, while
    // "{a{b}" is checked as the single name "a{b".
    for (size_t open = line.find('{'); open != std::string_view::npos;
         open = line.find('{', open + 1)) {
      const size_t close = line.find('}', open + 1);
      const size_t column = ColumnOf(line, open);
      if (close == std::string_view::npos) {
        // A "}" on any later line decides which of the installer's two behaviours the message
        // describes.
        const bool closed_later =
            std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(n) + 1, lines.end(),
                        [](std::string_view l) { return l.find('}') != std::string_view::npos; });
        warn(n + 1, column,
             closed_later ? "'{' is not closed on its line; the installer shows ##UNKNOWN## "
                            "for everything up to the next '}'"
                          : "'{' is never closed; the installer drops the rest of the text");
        // Every later "{" on this line is unclosed too, so the line gets one warning.
        break;
      }
      const std::string_view name = line.substr(open + 1, close - open - 1);
      if (!lumiset::PlaceholderNamed(name)) {
        warn(n + 1, column,
             "{" + std::string(name) +
                 "} is not a placeholder the installer knows; it shows as ##UNKNOWN##");
      }
      // The loop's next find then starts after this "}".
      open = close;
    }
  }
  // Only the last block is reported; an #if replaced by another #if before any #endif gets no
  // warning.
  if (open_block != 0) {
    const std::string language(LanguageName(static_cast<uint16_t>(open_block)));
    warn(opened_at + 1, 1,
         "'" + std::string(lines[opened_at]) +
             "' opens a block that no #endif closes; everything after it shows only in " +
             static_cast<char>(language[0] - 'a' + 'A') + language.substr(1));
  }
  return warnings;
}

}  // namespace lumipack
