/*
 * Converts record texts from UTF-8 to Windows ANSI bytes, and guesses the code page of bytes
 * already stored. ConvertToAnsi works in two passes: it first decodes every text into Pieces,
 * split per line and language block for file texts, rejecting bad UTF-8 and U+0000 and noting the
 * first Cyrillic letter outside blocks. Once the shared code page is fixed from the language or
 * that finding, it encodes each piece in its block's code page or the shared one. ReadingCodePage
 * makes the same choice for stored bytes by counting neighbouring high bytes.
 */
#include "text/ansi_text.h"

#include <optional>

#include "package/language_filter.h"
#include "text/language.h"
#include "text/utf8.h"

namespace lumipack {
namespace {

// Dropped only from the start of texts read from files.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A stretch of a text that one code page covers: a line inside a language
// block, a line outside, or a whole single-line value.
struct Piece {
  // Index into the input span, and so into AnsiTexts::texts, where the piece's bytes are appended.
  size_t text = 0;  // index of the text it belongs to
  std::u32string chars;
  // BlockCodePage maps this to the block language's code page.
  int32_t block = 0;  // 0 outside language blocks
  // Counted from 1, for messages; a single-line value stays at 1.
  size_t line = 1;
};

// CR LF, a lone CR and a lone LF each become one CR LF, so "a\rb\nc\r\n" becomes
// "a\r\nb\r\nc\r\n"; the reserve allows about one added byte per 32.
std::string NormaliseLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      // Skips the LF of a CR LF pair so the pair gives one line end, not two.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// A value that is not from a file gets only its origin, which already names the value, and no line
// or column.
std::string Where(const TextInput& input, size_t line, size_t column) {
  if (!input.from_file) return input.origin;
  return input.origin + ":" + std::to_string(line) + ":" + std::to_string(column);
}

// Starts from the input's own place and overrides line and column only for file texts, narrowing
// them to uint32_t.
Place PlaceOf(const TextInput& input, size_t line, size_t column) {
  Place place = input.place;
  if (input.from_file) {
    place.line = static_cast<uint32_t>(line);
    place.column = static_cast<uint32_t>(column);
  }
  return place;
}

Status Failure(const TextInput& input, size_t line, size_t column, const std::string& problem) {
  return Status::Failure(Where(input, line, column) + ": " + problem, PlaceOf(input, line, column));
}

// Block 0 equals kAutoLanguage, for which FixedCodePage gives nullopt, so text outside blocks
// falls back to `outside`, as does any block value past kLastLanguage.
lumiset::CodePage BlockCodePage(int32_t block, lumiset::CodePage outside) {
  return FixedCodePage(static_cast<uint16_t>(block)).value_or(outside);
}

// Gives the reasons in the order the choice was made: a block's language first, then a fixed
// installer language, then the automatic Cyrillic rule.
std::string CodePageReason(int32_t block, uint16_t language, lumiset::CodePage code_page,
                           const std::optional<std::string>& first_cyrillic) {
  if (block != 0) return "the code page of #if" + std::string(LanguageName(block)) + " blocks";
  if (FixedCodePage(language)) return "the code page of the installer's language";
  if (code_page == lumiset::CodePage::kWindows1252) {
    return "chosen for automatic language because the texts outside language blocks hold no "
           "Cyrillic";
  }
  return "chosen for automatic language because the texts outside language blocks hold "
         "Cyrillic (the first at " +
         first_cyrillic.value_or("?") + ")";
}

}  // namespace

// All texts must be decoded before any is encoded, because a Cyrillic letter in a later text
// changes the shared code page of every earlier one.
Result<AnsiTexts> ConvertToAnsi(std::span<const TextInput> texts, uint16_t language) {
  std::vector<Piece> pieces;
  std::optional<std::string> first_cyrillic;
  for (size_t t = 0; t < texts.size(); ++t) {
    const TextInput& input = texts[t];
    TextPosition bad;
    // Validates the raw text as written, so the reported place matches the file before the
    // byte-order mark is dropped and line ends are rewritten.
    if (!DecodeUtf8(input.utf8, &bad))
      return Failure(input, bad.line, bad.column, "not valid UTF-8");
    std::vector<lumiset::TextLine> lines;
    std::string normalised;
    if (input.from_file) {
      std::string_view text = input.utf8;
      if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
      normalised = NormaliseLineEnds(text);
      lines = lumiset::SplitByLanguage(normalised);
    } else {
      lines.push_back({input.utf8, 0, 1});
    }
    // Lines split at ASCII bytes, so each is valid UTF-8 on its own.
    for (const lumiset::TextLine& line : lines) {
      // The column reported later is i + 1, the character index within this line, so columns count
      // characters.
      Piece piece{t, DecodeUtf8(line.text).value_or(std::u32string()), line.language, line.number};
      for (size_t i = 0; i < piece.chars.size(); ++i) {
        if (piece.chars[i] == 0) {
          return Failure(input, piece.line, i + 1,
                         "U+0000 cannot be stored; it would end the text there");
        }
        // Only text outside blocks decides the shared code page, so Cyrillic inside an #ifrussian
        // block does not switch it; only the first such place is kept, for the message.
        if (piece.block == 0 && !first_cyrillic && lumiset::IsCyrillic(piece.chars[i])) {
          first_cyrillic = Where(input, piece.line, i + 1);
        }
      }
      pieces.push_back(std::move(piece));
    }
  }

  AnsiTexts out;
  // A fixed language always wins; with automatic language, a single Cyrillic letter outside blocks
  // anywhere puts all non-block text of every input into Windows-1251.
  const std::optional<lumiset::CodePage> fixed = FixedCodePage(language);
  out.code_page = fixed            ? *fixed
                  : first_cyrillic ? lumiset::CodePage::kWindows1251
                                   : lumiset::CodePage::kWindows1252;
  // One string per input, even for an input with no pieces, so indices keep the input order.
  out.texts.resize(texts.size());
  for (const Piece& piece : pieces) {
    const lumiset::CodePage code_page = BlockCodePage(piece.block, out.code_page);
    std::string& bytes = out.texts[piece.text];
    for (size_t i = 0; i < piece.chars.size(); ++i) {
      // Each character maps to one byte or fails, and the first that fails ends the whole
      // conversion.
      const std::optional<uint8_t> byte = lumiset::EncodeAnsiChar(piece.chars[i], code_page);
      if (!byte) {
        return Failure(texts[piece.text], piece.line, i + 1,
                       DescribeChar(piece.chars[i]) + " is not in " +
                           std::string(lumiset::CodePageName(code_page)) + ", " +
                           CodePageReason(piece.block, language, code_page, first_cyrillic));
      }
      bytes += static_cast<char>(*byte);
    }
  }
  return out;
}

// Only languages within range skip the guess; a value past kLastLanguage is guessed as for
// automatic language.
lumiset::CodePage ReadingCodePage(std::span<const StoredText> stored, uint16_t language) {
  if (std::optional<lumiset::CodePage> fixed = FixedCodePage(language)) return *fixed;
  // Bytes 0xC0 to 0xFF (and 0xA8, 0xB8) are Cyrillic letters in
  // Windows-1251 and mostly accented Latin ones in Windows-1252. Russian
  // words are runs of them; Western words hold one here and there between
  // ASCII letters. So pairs of them side by side outnumbering their pairs
  // with ASCII letters means Russian, however much English surrounds it.
  auto high = [](uint8_t b) { return b >= 0xC0 || b == 0xA8 || b == 0xB8; };
  auto ascii_letter = [](uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); };
  uint64_t high_pairs = 0;
  uint64_t mixed_pairs = 0;
  for (const StoredText& text : stored) {
    std::vector<lumiset::TextLine> lines;
    if (text.has_blocks) {
      lines = lumiset::SplitByLanguage(text.bytes);
    } else {
      lines.push_back({text.bytes, 0, 1});
    }
    for (const lumiset::TextLine& line : lines) {
      if (line.language != 0) continue;
      // Starts at 1 to pair each byte with the one before it, so a line under two bytes adds
      // nothing and pairs never span two lines.
      for (size_t i = 1; i < line.text.size(); ++i) {
        const auto a = static_cast<uint8_t>(line.text[i - 1]);
        const auto b = static_cast<uint8_t>(line.text[i]);
        if (high(a) && high(b)) {
          ++high_pairs;
        } else if ((high(a) && ascii_letter(b)) || (ascii_letter(a) && high(b))) {
          ++mixed_pairs;
        }
      }
    }
  }
  // A tie, including no high bytes at all, gives Windows-1252; "Привет" in Windows-1251 is six
  // high bytes, five high pairs and no mixed ones, so 1251, while "café" gives one mixed pair and
  // none high, so 1252.
  return high_pairs > mixed_pairs ? lumiset::CodePage::kWindows1251
                                  : lumiset::CodePage::kWindows1252;
}

}  // namespace lumipack
