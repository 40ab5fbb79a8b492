/*
 * Keeps one language's parts of a text whose blocks are delimited by lines such as "#if
 * <language>" and "#endif". LanguageDirective recognises such a line. SplitByLanguage tags each
 * line with its block's language and its line number, while FilterLanguageBlocks rewrites a text
 * in place.
 */
#include "package/language_filter.h"

#include "base/language.h"

namespace lumiset {

std::optional<int32_t> LanguageDirective(std::string_view line) {
  if (line.empty() || line[0] != '#') return std::nullopt;
  std::string word;
  // Blanks anywhere in the line are dropped and ASCII letters lower-cased, so "# IfDef  French"
  // reads as "#ifdeffrench".
  for (char c : line) {
    if (c == ' ') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    word += c;
    if (word.size() > 32) return std::nullopt;  // longer than any directive
  }
  if (word == "#endif") return 0;
  std::string_view rest = word;
  // "#ifdef" is tested before its prefix "#if", which would otherwise leave "deffrench".
  if (rest.starts_with("#ifdef")) {
    rest.remove_prefix(6);
  } else if (rest.starts_with("#if")) {
    rest.remove_prefix(3);
  } else {
    return std::nullopt;
  }
  return LanguageOfKeyword(rest);
}

std::vector<TextLine> SplitByLanguage(std::string_view text) {
  std::vector<TextLine> lines;
  int32_t block = 0;
  size_t start = 0;
  size_t number = 1;
  while (start < text.size() || lines.empty()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    const std::optional<int32_t> directive = LanguageDirective(text.substr(start, end - start));
    if (end < text.size())
      end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
    // A directive line itself belongs to block 0; the lines after it take its language until the
    // next directive, which replaces the block rather than nesting in it.
    lines.push_back({text.substr(start, end - start), directive ? 0 : block, number++});
    if (directive) block = *directive;
    start = end;
    if (start == text.size()) break;
  }
  return lines;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  // The piece after the last line break is always pushed, so "a\n" gives "a" and an empty line.
  lines.push_back(text.substr(start));
  return lines;
}

void FilterLanguageBlocks(std::string& text, int32_t language) {
  const std::vector<std::string_view> lines = SplitLines(text);
  std::string result;
  result.reserve(text.size());
  int32_t block = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (std::optional<int32_t> directive = LanguageDirective(lines[i])) {
      block = *directive;
      continue;
    }
    if (block != 0 && block != language) continue;
    result += lines[i];
    // Lines are rejoined with \r\n whatever their original ending, and no ending follows the last
    // piece.
    if (i + 1 != lines.size()) result += "\r\n";
  }
  text = std::move(result);
}

}  // namespace lumiset
