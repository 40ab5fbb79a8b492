#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumiset {

// Splits at CR LF, lone CR and lone LF; the line ends belong to no line and
// the end of the text ends the last line, so a text ending in a line break
// has an empty last line.
std::vector<std::string_view> SplitLines(std::string_view text);

// What a line is to the language filter: 0 for "#endif", 1 to 8 for a
// directive opening a block of that language, nullopt for a line of text.
// Directives are ASCII, so this reads UTF-8 and stored ANSI text alike.
std::optional<int32_t> LanguageDirective(std::string_view line);

// A line of a text with its line end, and the block it lies in: 0 outside
// blocks (directive lines included), else the block's language.
struct TextLine {
  std::string_view text;
  int32_t language = 0;
  size_t number = 1;  // counted from 1
};

// The lines of a text in order; together they are the text. A CR LF, a
// lone CR or a lone LF ends a line. Blocks follow FilterLanguageBlocks.
std::vector<TextLine> SplitByLanguage(std::string_view text);

// Keeps the lines outside every language block and those inside blocks of
// `language`; directive lines ("#ifgerman", "#ifdef french", "#endif", in
// any letter case, spaces anywhere after the "#") are dropped. Kept lines are
// joined by CR LF. Blocks do not nest: each directive replaces the last.
void FilterLanguageBlocks(std::string& text, int32_t language);

}  // namespace lumiset
