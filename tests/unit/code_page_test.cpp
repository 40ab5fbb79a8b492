/*
 * Checks the two code pages the library handles. Every nonzero byte must decode and encode back to
 * itself, and chosen characters must encode to known bytes or to none. Byte strings must decode to
 * UTF-8, and the numbers 1252 and 1251 must select a page while the other numbers tried do not.
 */
#include "base/code_page.h"

#include <gtest/gtest.h>

#include "base/language.h"

namespace lumiset {
namespace {

constexpr CodePage kBoth[] = {CodePage::kWindows1252, CodePage::kWindows1251};

TEST(CodePage, EveryByteDecodesAndEncodesBackToItself) {
  for (CodePage cp : kBoth) {
    // Byte 0 is left out of the round trip; the loop covers bytes 1 to 255.
    for (int b = 1; b < 256; ++b) {
      const char32_t c = DecodeAnsiByte(static_cast<uint8_t>(b), cp);
      // Bytes with no character of their own must round-trip too, as 0x81 does in the table below.
      EXPECT_EQ(EncodeAnsiChar(c, cp), std::optional<uint8_t>(static_cast<uint8_t>(b)))
          << CodePageName(cp) << " byte " << b;
    }
  }
}

TEST(CodePage, KnownCharacters) {
  struct Case {
    char32_t c;
    CodePage cp;
    std::optional<uint8_t> byte;
  };
  // A nullopt byte means the character has no encoding in that page; no substitute byte is given.
  const Case cases[] = {
      {U'A', CodePage::kWindows1251, 'A'},
      {U'\u20AC', CodePage::kWindows1252, 0x80},  // euro sign
      {U'\u20AC', CodePage::kWindows1251, 0x88},
      {U'\u2122', CodePage::kWindows1252, 0x99},  // trade mark
      {U'\u0178', CodePage::kWindows1252, 0x9F},  // Y with diaeresis
      {U'\u00E9', CodePage::kWindows1252, 0xE9},
      {U'\u00FC', CodePage::kWindows1252, 0xFC},
      {U'\u00DF', CodePage::kWindows1252, 0xDF},
      {U'\u0410', CodePage::kWindows1251, 0xC0},  // Cyrillic A
      {U'\u044F', CodePage::kWindows1251, 0xFF},  // ya
      {U'\u0401', CodePage::kWindows1251, 0xA8},  // Io
      {U'\u0451', CodePage::kWindows1251, 0xB8},  // io
      {U'\u2116', CodePage::kWindows1251, 0xB9},  // numero sign
      {U'\u0081', CodePage::kWindows1252, 0x81},  // undefined byte, kept as its C1 control
      {U'\u0098', CodePage::kWindows1251, 0x98},
      {U'\u00E9', CodePage::kWindows1251, std::nullopt},
      {U'\u044F', CodePage::kWindows1252, std::nullopt},
      {U'\u2116', CodePage::kWindows1252, std::nullopt},
      {U'\u4E2D', CodePage::kWindows1252, std::nullopt},
      {U'\U0001F600', CodePage::kWindows1251, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeAnsiChar(c.c, c.cp), c.byte)
        << "U+" << std::hex << static_cast<uint32_t>(c.c) << " in " << CodePageName(c.cp);
  }
}

TEST(CodePage, DecodesToUtf8) {
  // The text is split into two literals so that \xDF is not read together with the e after it as
  // one longer hex escape.
  EXPECT_EQ(DecodeAnsi("Gr\xFC\xDF"
                       "e \x80",
                       CodePage::kWindows1252),
            "Grüße €");
  EXPECT_EQ(DecodeAnsi("\xCF\xF0\xE8\xE2\xE5\xF2 \xB9", CodePage::kWindows1251), "Привет №");
}

TEST(CodePage, NumbersAndLanguages) {
  EXPECT_EQ(CodePageNumbered(1252), CodePage::kWindows1252);
  EXPECT_EQ(CodePageNumbered(1251), CodePage::kWindows1251);
  // 0x10000 + 1252 has 1252 in its low 16 bits, so this case shows the number is compared whole.
  for (uint32_t other : {0u, 1250u, 65001u, 0x10000u + 1252u}) {
    EXPECT_EQ(CodePageNumbered(other), std::nullopt) << other;
  }
  EXPECT_EQ(LanguageCodePage(kRussian), CodePage::kWindows1251);
  // Russian is the one language here that gives 1251; 0, 9 and -1 fall back to 1252 like the named
  // languages.
  for (const int32_t language : {0, int32_t{kEnglish}, int32_t{kGerman}, int32_t{kPortuguese}, 9, -1}) {
    EXPECT_EQ(LanguageCodePage(language), CodePage::kWindows1252) << language;
  }
}

}  // namespace
}  // namespace lumiset
