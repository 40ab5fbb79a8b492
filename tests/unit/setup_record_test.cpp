#include "package/setup_record.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/language.h"
#include "support/test_package.h"

namespace lumiset {
namespace {

// Compares the fields of the base layout; version, about_url, scope and extension are checked
// separately where a test sets them.
void ExpectSameRecord(const SetupRecord& a, const SetupRecord& b) {
  EXPECT_EQ(a.title, b.title);
  EXPECT_EQ(a.copyright, b.copyright);
  EXPECT_EQ(a.company, b.company);
  EXPECT_EQ(a.licence_text, b.licence_text);
  EXPECT_EQ(a.language, b.language);
  EXPECT_EQ(a.scr_file_name, b.scr_file_name);
  EXPECT_EQ(a.picture_format, b.picture_format);
  EXPECT_EQ(a.show_header_text, b.show_header_text);
  EXPECT_EQ(a.header_text_color, b.header_text_color);
  EXPECT_EQ(a.accent_color, b.accent_color);
  EXPECT_EQ(a.show_setup_options, b.show_setup_options);
  EXPECT_EQ(a.open_display_properties, b.open_display_properties);
  EXPECT_EQ(a.create_start_menu_entry, b.create_start_menu_entry);
  EXPECT_EQ(a.create_desktop_icon, b.create_desktop_icon);
  EXPECT_EQ(a.detect_existing, b.detect_existing);
  EXPECT_EQ(a.show_info_page, b.show_info_page);
  EXPECT_EQ(a.screensaver_block_length, b.screensaver_block_length);
  EXPECT_EQ(a.info_text, b.info_text);
}

TEST(SetupRecord, RoundTripsWithoutTheReservedExtension) {
  SetupRecord r = testing::SampleRecord();
  // reserved_low at kNoExtension is enough to turn the extension off, with reserved_high at an
  // unrelated 7.
  r.reserved_low = kNoExtension;
  r.reserved_high = 7;
  StatusOr<SetupRecord> back = ParseSetupRecord(EncodeSetupRecord(r));
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->HasExtension());
  ExpectSameRecord(*back, r);
}

TEST(SetupRecord, SkipsTheReservedExtensionWhenNeitherHalfIsAllOnes) {
  SetupRecord r = testing::SampleRecord();
  r.reserved_low = 1;
  r.reserved_high = 2;
  r.extension.texts = {"one", "two", "", "four"};
  r.extension.c = 0xFFFF;
  const std::vector<uint8_t> bytes = EncodeSetupRecord(r);
  StatusOr<SetupRecord> back = ParseSetupRecord(bytes);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->HasExtension());
  EXPECT_EQ(back->extension.texts[3], "four");
  ExpectSameRecord(*back, r);
  // The same bytes read as if the pair said "no extension" misplace field 4.
  EXPECT_GT(bytes.size(), EncodeSetupRecord(testing::SampleRecord()).size());
}

TEST(SetupRecord, TextsEndAtTheirFirstZeroOrTheirStoredLength) {
  SetupRecord r = testing::SampleRecord();
  // The stored title contains a zero byte, and parsing ends the text there.
  r.title = std::string("Star\0field", 10);
  r.company = "";
  std::vector<uint8_t> bytes = EncodeSetupRecord(r);
  StatusOr<SetupRecord> back = ParseSetupRecord(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->title, "Star");
  EXPECT_EQ(back->company, "");

  // A title stored without its zero: length 4, "Nova".
  std::vector<uint8_t> raw = {0, 0, 0, 0, 4, 0, 0, 0, 'N', 'o', 'v', 'a'};
  const std::vector<uint8_t> rest = EncodeSetupRecord(testing::SampleRecord());
  // title_end skips the leading 4-byte value, the title's length and the sample title with its
  // zero, so the rest of the sample record follows the hand-made title.
  const size_t title_end = 4 + 4 + testing::SampleRecord().title.size() + 1;
  raw.insert(raw.end(), rest.begin() + static_cast<long>(title_end), rest.end());
  back = ParseSetupRecord(raw);
  ASSERT_TRUE(back);
  // With no zero byte, the stored length of 4 ends the title and the next field still parses.
  EXPECT_EQ(back->title, "Nova");
  EXPECT_EQ(back->company, "Lumiset Samples");
}

TEST(SetupRecord, EveryCutShortRecordIsRefused) {
  const std::vector<uint8_t> bytes = EncodeSetupRecord(testing::SampleRecord());
  // Every prefix, from empty to one byte short, must fail rather than read past its end.
  for (size_t len = 0; len < bytes.size(); ++len) {
    EXPECT_FALSE(ParseSetupRecord(std::span(bytes).first(len))) << "length " << len;
  }
}

TEST(SetupRecord, AStringLengthPastTheEndIsRefused) {
  std::vector<uint8_t> bytes = EncodeSetupRecord(testing::SampleRecord());
  // Bytes 4 to 7 hold the title's length, and all ones points far past the end of the record.
  bytes[4] = 0xFF;
  bytes[5] = 0xFF;
  bytes[6] = 0xFF;
  bytes[7] = 0xFF;
  EXPECT_FALSE(ParseSetupRecord(bytes));
}

TEST(SetupRecord, ExtrasRoundTripAfterTheLastField) {
  SetupRecord r = testing::SampleRecord();
  const std::vector<uint8_t> plain = EncodeSetupRecord(r);
  r.version = "2.1.0";
  r.about_url = "https://example.com/starfield";
  const std::vector<uint8_t> bytes = EncodeSetupRecord(r);
  // Every field sits where a reader without extras looks for it.
  ASSERT_GT(bytes.size(), plain.size());
  // The first four bytes are left out of the comparison; from there on, the plain record matches
  // the start of the longer one.
  EXPECT_TRUE(std::equal(plain.begin() + 4, plain.end(), bytes.begin() + 4));
  StatusOr<SetupRecord> back = ParseSetupRecord(bytes);
  ASSERT_TRUE(back);
  ExpectSameRecord(*back, r);
  EXPECT_EQ(back->version, "2.1.0");
  EXPECT_EQ(back->about_url, "https://example.com/starfield");

  // An empty about_url is dropped while the version still travels.
  r.about_url.clear();
  back = ParseSetupRecord(EncodeSetupRecord(r));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->version, "2.1.0");
  EXPECT_EQ(back->about_url, "");
}

// The machine scope, today's, is no tag at all, so a machine package stays
// as packers before scopes wrote it; a scope no packer writes installs for
// the machine, the one that asks for the most rights.
TEST(SetupRecord, ScopeTravelsInTheExtras) {
  const std::vector<uint8_t> plain = EncodeSetupRecord(testing::SampleRecord());
  for (const PackageScope scope : {PackageScope::kMachine, PackageScope::kUser, PackageScope::kBoth}) {
    SCOPED_TRACE(std::string(ScopeName(scope)));
    SetupRecord r = testing::SampleRecord();
    r.scope = scope;
    const std::vector<uint8_t> bytes = EncodeSetupRecord(r);
    // Only the machine scope leaves the bytes equal to a record written with no scope at all.
    EXPECT_EQ(bytes == plain, scope == PackageScope::kMachine);
    StatusOr<SetupRecord> back = ParseSetupRecord(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->scope, scope);
  }
  std::vector<uint8_t> bytes = plain;
  // An entry with the scope tag and a text no packer writes, which must parse as the machine
  // scope.
  const uint8_t unknown[] = {'L', 'S', 'X', 'T', 1, 0, 3, 0, 5, 0, 0, 0, 'g', 'u', 'e', 's', 't'};
  bytes.insert(bytes.end(), std::begin(unknown), std::end(unknown));
  StatusOr<SetupRecord> back = ParseSetupRecord(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->scope, PackageScope::kMachine);
}

// The code page travels as its decimal number; a mark no packer writes is
// read as no mark, so the installer falls back to the rule for packages
// without one rather than decoding with a guess.
TEST(SetupRecord, TextCodePageTravelsInTheExtras) {
  // Each code page round-trips, and carrying it changes none of the base fields.
  for (const CodePage code_page : {CodePage::kWindows1252, CodePage::kWindows1251}) {
    SetupRecord r = testing::SampleRecord();
    r.text_code_page = code_page;
    StatusOr<SetupRecord> back = ParseSetupRecord(EncodeSetupRecord(r));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text_code_page, code_page);
    ExpectSameRecord(*back, r);
  }
  const std::vector<uint8_t> plain = EncodeSetupRecord(testing::SampleRecord());
  // Only the exact decimal forms 1251 and 1252 are recognised; other code pages, a leading zero or
  // sign, a trailing blank, an extra digit, empty text and a number too large for any integer all
  // read as no mark.
  const std::pair<std::string, std::optional<CodePage>> marks[] = {
      {"1251", CodePage::kWindows1251}, {"1252", CodePage::kWindows1252},
      {"1250", std::nullopt},           {"65001", std::nullopt},
      {"01251", std::nullopt},          {"+1251", std::nullopt},
      {"1251 ", std::nullopt},          {"12510", std::nullopt},
      {"", std::nullopt},               {"99999999999999999999", std::nullopt},
  };
  for (const auto& [mark, expected] : marks) {
    SCOPED_TRACE("\"" + mark + "\"");
    std::vector<uint8_t> bytes = plain;
    // One entry made of the code page's tag and the mark's length, followed by the mark itself.
    const uint8_t head[] = {'L', 'S', 'X', 'T', 1, 0, 4, 0, static_cast<uint8_t>(mark.size()),
                            0, 0, 0};
    bytes.insert(bytes.end(), std::begin(head), std::end(head));
    bytes.insert(bytes.end(), mark.begin(), mark.end());
    StatusOr<SetupRecord> back = ParseSetupRecord(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text_code_page, expected);
  }
}

// A recorded code page wins; without one a Russian package is read in
// Windows-1251, in which packers have always written it, and any other in
// the system's code page (nullopt), as installers always read it.
TEST(SetupRecord, TextCodePageOfOlderPackagesFollowsTheirLanguage) {
  struct Case {
    uint16_t language;
    std::optional<CodePage> recorded;
    std::optional<CodePage> read_in;
  };
  // A recorded code page is returned unchanged; without one, only kRussian maps to Windows-1251,
  // and every other language, 0 included, gets nullopt.
  const Case cases[] = {
      {kRussian, std::nullopt, CodePage::kWindows1251},
      {kRussian, CodePage::kWindows1252, CodePage::kWindows1252},
      {0, std::nullopt, std::nullopt},
      {0, CodePage::kWindows1251, CodePage::kWindows1251},
      {kGerman, std::nullopt, std::nullopt},
      {kGerman, CodePage::kWindows1252, CodePage::kWindows1252},
  };
  for (const Case& c : cases) {
    SetupRecord r = testing::SampleRecord();
    r.language = c.language;
    r.text_code_page = c.recorded;
    EXPECT_EQ(TextCodePage(r), c.read_in) << c.language;
  }
}

TEST(DecodeRecordText, ReadsEachBlockInItsLanguagesCodePage) {
  // The same stored byte appears in the default text, in a Russian block, in a German block and
  // after #endif.
  const std::string stored = "\xC9\r\n#ifrussian\r\n\xC9\r\n#ifgerman\r\n\xC9\r\n#endif\r\n\xC9";
  // With the third argument true, each language block is read in its own language's code page,
  // Russian in Windows-1251 and German in Windows-1252, while lines outside any block use the
  // given one; with false, the given code page applies to every line.
  EXPECT_EQ(DecodeRecordText(stored, CodePage::kWindows1252, true),
            "É\r\n#ifrussian\r\nЙ\r\n#ifgerman\r\nÉ\r\n#endif\r\nÉ");
  EXPECT_EQ(DecodeRecordText(stored, CodePage::kWindows1251, true),
            "Й\r\n#ifrussian\r\nЙ\r\n#ifgerman\r\nÉ\r\n#endif\r\nЙ");
  EXPECT_EQ(DecodeRecordText(stored, CodePage::kWindows1251, false),
            "Й\r\n#ifrussian\r\nЙ\r\n#ifgerman\r\nЙ\r\n#endif\r\nЙ");
}

// Bytes after the last field that are no extras, or extras that do not
// parse, leave the record as it is without them.
TEST(SetupRecord, ExtrasThatDoNotParseAreDropped) {
  const std::vector<uint8_t> plain = EncodeSetupRecord(testing::SampleRecord());
  // Builds a string field: a 4-byte little-endian length with only the low byte set, then the text
  // with no zero.
  auto string = [](std::string_view text) {
    std::vector<uint8_t> out = {static_cast<uint8_t>(text.size()), 0, 0, 0};
    out.insert(out.end(), text.begin(), text.end());
    return out;
  };
  // Builds extras from the magic, a 16-bit entry count and the entries as given, so the count can
  // disagree with what follows.
  auto extras = [&](uint16_t count, std::vector<std::vector<uint8_t>> entries) {
    std::vector<uint8_t> out = {'L', 'S', 'X', 'T', static_cast<uint8_t>(count), 0};
    for (const auto& e : entries) out.insert(out.end(), e.begin(), e.end());
    return out;
  };
  // Builds one entry: a 16-bit tag followed by a string field.
  auto tagged = [&](uint8_t tag, std::string_view text) {
    std::vector<uint8_t> out = {tag, 0};
    const std::vector<uint8_t> s = string(text);
    out.insert(out.end(), s.begin(), s.end());
    return out;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> tail;
    std::string version;  // as parsed
  };
  // An unknown tag is skipped by its length and later entries still parse; a version of 64
  // characters is kept, while 65 drops the extras. Every other case leaves the version empty.
  const Case cases[] = {
      {"another writer's padding", {0, 0, 0, 0, 0, 0, 0, 0}, ""},
      {"the magic alone", {'L', 'S', 'X', 'T'}, ""},
      {"an entry cut short", extras(2, {tagged(1, "1.0"), {2, 0, 9, 0}}), ""},
      {"more entries stated than present", extras(3, {tagged(1, "1.0")}), ""},
      {"an unknown tag is skipped", extras(2, {tagged(9, "future"), tagged(1, "1.0")}), "1.0"},
      {"a version over its limit", extras(1, {tagged(1, std::string(65, '9'))}), ""},
      {"a version at its limit", extras(1, {tagged(1, std::string(64, '9'))}),
       std::string(64, '9')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = plain;
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    StatusOr<SetupRecord> back = ParseSetupRecord(bytes);
    ASSERT_TRUE(back);
    // Whatever the tail, the base fields parse as in the sample record.
    ExpectSameRecord(*back, testing::SampleRecord());
    EXPECT_EQ(back->version, c.version);
  }
}

TEST(SetupRecord, CopyrightLineIsTheTextBeforeTheFirstBar) {
  const std::pair<const char*, const char*> cases[] = {
      {"(c) Me|a|b", "(c) Me"}, {"|starts with a bar", ""}, {"no bar", "no bar"}, {"", ""}};
  for (auto [stored, line] : cases) EXPECT_EQ(CopyrightLineOf(stored), line) << stored;
}

TEST(AccentHue, PrimaryColoursAndGreys) {
  // Colours are laid out as 0xBBGGRR, so pure red 0x0000FF has hue 0, green one third and blue two
  // thirds; black, white and grey give 0, and the top byte is ignored, as 0xFF0000FF shows.
  const std::pair<uint32_t, double> cases[] = {
      {0x0000FF, 0.0},       {0x00FF00, 1.0 / 3},  {0xFF0000, 2.0 / 3}, {0xFF00FF, 5.0 / 6},
      {0x00FFFF, 1.0 / 6},   {0xFFFF00, 0.5},      {0x000000, 0.0},     {0xFFFFFF, 0.0},
      {0x808080, 0.0},       {0xFF0000FF, 0.0},
  };
  for (auto [color, hue] : cases) {
    EXPECT_NEAR(AccentHue(color), hue, 1e-12) << std::hex << color;
  }
  // Orange-ish 0x00 40 80 FF: red 255, green 128, blue 64.
  EXPECT_NEAR(AccentHue(0x004080FF), (1 - (255 - 128) / 191.0) / 6, 1e-12);
  // A stride of 0x010305 samples the whole 24-bit range, and each sampled hue must lie in [0, 1).
  for (uint32_t c = 0; c < 0x1000000; c += 0x010305) {
    const double h = AccentHue(c);
    EXPECT_TRUE(h >= 0 && h < 1) << std::hex << c;
  }
}

TEST(Language, StoredValueWinsOtherwiseThePrimaryLanguageDecides) {
  struct Case {
    uint16_t stored;
    uint16_t lang_id;
    int32_t expected;
  };
  // A stored non-zero language wins, 9 included; with 0 stored, the primary part of the Windows
  // language id decides, so 0x0807 gives German and 0x0416 gives Portuguese, while an unlisted
  // language or 0 falls back to English.
  const Case cases[] = {
      {5, 0x0419, kItalian},  {9, 0x0407, 9},          {0, 0x0807, kGerman},
      {0, 0x0416, kPortuguese}, {0, 0x0411, kEnglish}, {0, 0x040C, kFrench},
      {0, 0x0C0A, kSpanish},  {0, 0x0410, kItalian},   {0, 0x0813, kDutch},
      {0, 0x0419, kRussian},  {0, 0x0409, kEnglish},   {0, 0x0000, kEnglish},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseLanguage(c.stored, c.lang_id), c.expected) << c.stored << " " << c.lang_id;
  }
}

// Packages, manifests and language directives all spell languages by these
// names: each names one language and reads back as it.
TEST(Language, KeywordsNameEachLanguageOnce) {
  // Languages run from kEnglish to kLanguageCount inclusive, and each keyword reads back as its
  // own number.
  for (int32_t language = kEnglish; language <= kLanguageCount; ++language) {
    EXPECT_FALSE(LanguageKeyword(language).empty()) << language;
    EXPECT_EQ(LanguageOfKeyword(LanguageKeyword(language)), language);
  }
  // Outside that range the keyword is empty; matching is exact, so a different letter case or a
  // trailing blank finds nothing.
  for (const int32_t other : {0, kLanguageCount + 1, -1}) EXPECT_EQ(LanguageKeyword(other), "");
  for (const char* other : {"", "English", "auto", "russian "}) {
    EXPECT_EQ(LanguageOfKeyword(other), std::nullopt) << other;
  }
}

TEST(Language, LocalizedIdOffsetsByLanguage) {
  // Each language after the first adds 100 to the base id: language 2 adds 100, 3 adds 200 and 8
  // adds 700; languages 0, 1, 9 and -1 keep the base.
  const std::tuple<int, int32_t, int> cases[] = {
      {10001, 1, 10001}, {10001, 2, 10101}, {8002, 8, 8702}, {10009, 3, 10209},
      {10001, 0, 10001}, {10001, 9, 10001}, {10001, -1, 10001}};
  for (auto [base, language, id] : cases) EXPECT_EQ(LocalizedId(base, language), id);
}

}  // namespace
}  // namespace lumiset
