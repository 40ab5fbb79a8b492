/*
 * Checks that version texts parse into four 16-bit numbers, and that a Windows version resource
 * built from VersionInfo can be read back. The bytes are read by a walker written here, separate
 * from the builder. ReadNode splits each node into key, type, value and children and checks that
 * every length stays inside its parent; At16 reads little-endian words, and Narrow and Wide
 * convert between test strings and UTF-16. The tests compare the fixed numbers, the string table
 * and the translation entry against the input fields. They also check that ReadVersionStrings
 * returns the texts and refuses cut or altered bytes.
 */
#include "pe/version_info.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumipack {
namespace {

// Each case gives the input, the four numbers expected and the leading text the parser took.
// Parsing stops at the first piece that is not a number, so "1.x.3" takes only "1", and a trailing
// dot or suffix is left out of taken. A leading v or V is accepted and kept in taken. Input with
// no leading number still succeeds, with all zeros and an empty taken text.
TEST(VersionInfoTest, ParsesVersionNumbers) {
  struct Case {
    const char* text;
    std::array<uint16_t, 4> numbers;
    const char* taken;
  };
  const Case cases[] = {
      {"1.2.3", {1, 2, 3, 0}, "1.2.3"},
      {"1.2.3.4", {1, 2, 3, 4}, "1.2.3.4"},
      {"10", {10, 0, 0, 0}, "10"},
      {"2.3.42-beta", {2, 3, 42, 0}, "2.3.42"},
      {"v2.1", {2, 1, 0, 0}, "v2.1"},
      {"V3", {3, 0, 0, 0}, "V3"},
      {"2.0-beta.7", {2, 0, 0, 0}, "2.0"},
      {"1.x.3", {1, 0, 0, 0}, "1"},
      {"2.1.", {2, 1, 0, 0}, "2.1"},
      {"65535.0.65535", {65535, 0, 65535, 0}, "65535.0.65535"},
      {"", {0, 0, 0, 0}, ""},
      {"beta", {0, 0, 0, 0}, ""},
      {"..7", {0, 0, 0, 0}, ""},
      {"+1.-2", {0, 0, 0, 0}, ""},
  };
  for (const auto& c : cases) {
    const Result<VersionNumbers> v = ParseVersionNumbers(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.status().message();
    EXPECT_EQ(v->numbers, c.numbers) << c.text;
    EXPECT_EQ(v->taken, c.taken) << c.text;
  }
  // Text() writes all four numbers and fills the ones not given with zero.
  EXPECT_EQ(ParseVersionNumbers("2.3.42-beta")->Text(), "2.3.42.0");
  // Inputs that must fail: a number over 65535 (even one too long for any integer type) or a fifth
  // number; the message must contain the text shown.
  const struct {
    const char* text;
    const char* message;
  } refused[] = {
      {"70000.1", "70000 is above 65535"},
      {"1.2.99999999999999999999", "99999999999999999999 is above 65535"},
      {"1.2.3.4.5", "has more than four numbers"},
  };
  for (const auto& r : refused) {
    const Result<VersionNumbers> v = ParseVersionNumbers(r.text);
    ASSERT_FALSE(v) << r.text;
    EXPECT_NE(v.status().message().find(r.message), std::string::npos) << v.status().message();
  }
}

// A reader of the version tree written apart from the builder, as Windows
// walks it: every node's length must stay inside its parent, keys are
// zero-terminated UTF-16, values and children start on 4-byte boundaries.
struct Node {
  std::u16string key;
  // Type 1 marks a text value, whose value length counts UTF-16 units rather than bytes (see
  // ReadNode).
  uint16_t type = 0;
  std::vector<uint8_t> value;
  std::vector<Node> children;
};

// Little-endian 16-bit read; the caller must make sure at + 1 is inside b.
uint16_t At16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// The header is three words: total length, value length and type. The root is read with
// text_values false, so its value length is in bytes. Children pass true, so a type-1 child's
// value length is doubled into bytes. Returns nullopt when the length is below the 6-byte header
// or past the bytes, when the key has no terminator inside the node, or when the value runs past
// the node.
std::optional<Node> ReadNode(std::span<const uint8_t> bytes, bool text_values) {
  if (bytes.size() < 6) return std::nullopt;
  const size_t length = At16(bytes, 0);
  if (length < 6 || length > bytes.size()) return std::nullopt;
  Node node;
  const size_t value_length = At16(bytes, 2);
  node.type = At16(bytes, 4);
  size_t at = 6;
  for (;; at += 2) {
    if (at + 2 > length) return std::nullopt;
    const char16_t c = At16(bytes, at);
    if (c == 0) break;
    node.key += c;
  }
  // Skips the key's terminator and rounds up to a multiple of 4: a terminator at offset 36 gives
  // 38, which rounds to 40.
  at = (at + 2 + 3) & ~size_t{3};
  const size_t value_bytes = text_values && node.type == 1 ? value_length * 2 : value_length;
  if (at + value_bytes > length) return std::nullopt;
  node.value.assign(bytes.begin() + static_cast<ptrdiff_t>(at),
                    bytes.begin() + static_cast<ptrdiff_t>(at + value_bytes));
  // Children start at the next 4-byte boundary after the value, and every byte left before length
  // is read as children.
  at = (at + value_bytes + 3) & ~size_t{3};
  while (at < length) {
    // Each child sees only the bytes up to its parent's end, so a child length past the parent
    // fails the size check in the nested call.
    auto child = ReadNode(bytes.subspan(at, length - at), true);
    if (!child) return std::nullopt;
    node.children.push_back(*child);
    // Steps to the next sibling by this child's own length, rounded up to 4.
    at = (at + At16(bytes, at) + 3) & ~size_t{3};
  }
  return node;
}

// Turns a UTF-16 value into ASCII for comparison, stopping at the first zero unit and writing '?'
// for any unit of 0x80 or above.
std::string Narrow(const std::vector<uint8_t>& utf16) {
  std::string out;
  for (size_t i = 0; i + 1 < utf16.size(); i += 2) {
    const char16_t c = At16(utf16, i);
    if (c == 0) break;
    out += static_cast<char>(c < 0x80 ? c : '?');
  }
  return out;
}

// Widens a C string byte by byte, which is exact only for ASCII.
std::u16string Wide(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

// Sets every text and language 0x0407, then walks the result; the root's length must equal the
// whole buffer.
TEST(VersionInfoTest, BuildsATreeWindowsCanWalk) {
  VersionInfo info;
  info.product_name = "Starfield";
  info.product_version = "1.2.3";
  info.file_version = "4.5.6.7";
  info.company = "Night Sky Works";
  info.description = "Starfield Setup";
  info.copyright = "(c) 2026";
  info.original_filename = "StarfieldSetup.exe";
  info.langid = 0x0407;
  const auto bytes = BuildVersionResource(info);
  ASSERT_TRUE(bytes.ok()) << bytes.status().message();
  ASSERT_EQ(At16(*bytes, 0), bytes->size());

  const auto root = ReadNode(*bytes, false);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->key, u"VS_VERSION_INFO");
  // The fixed part is 13 32-bit words, each read as two little-endian halves. Word 0 is the
  // signature, and words 2 to 5 hold the file and product versions as high/low pairs.
  ASSERT_EQ(root->value.size(), 52u);
  auto fixed = [&](size_t i) {
    return uint32_t{At16(root->value, i * 4)} | uint32_t{At16(root->value, i * 4 + 2)} << 16;
  };
  EXPECT_EQ(fixed(0), 0xFEEF04BDu);
  EXPECT_EQ(fixed(2), 0x00040005u);  // file 4.5
  EXPECT_EQ(fixed(3), 0x00060007u);  //      6.7
  EXPECT_EQ(fixed(4), 0x00010002u);  // product 1.2
  EXPECT_EQ(fixed(5), 0x00030000u);  //         3.0

  // StringFileInfo must come before VarFileInfo. Its single table is keyed by the language in hex
  // followed by 04B0.
  ASSERT_EQ(root->children.size(), 2u);
  const Node& string_info = root->children[0];
  EXPECT_EQ(string_info.key, u"StringFileInfo");
  ASSERT_EQ(string_info.children.size(), 1u);
  EXPECT_EQ(string_info.children[0].key, u"040704B0");
  std::map<std::string, std::string> strings;
  for (const Node& s : string_info.children[0].children) {
    // Keys are narrowed by casting each unit, which fits the ASCII names used here.
    strings[std::string(s.key.begin(), s.key.end())] = Narrow(s.value);
  }
  // InternalName is expected to equal the original filename.
  const std::map<std::string, std::string> expected = {
      {"CompanyName", "Night Sky Works"},     {"FileDescription", "Starfield Setup"},
      {"FileVersion", "4.5.6.7"},             {"InternalName", "StarfieldSetup.exe"},
      {"LegalCopyright", "(c) 2026"},         {"OriginalFilename", "StarfieldSetup.exe"},
      {"ProductName", "Starfield"},           {"ProductVersion", "1.2.3"},
  };
  EXPECT_EQ(strings, expected);

  const Node& var_info = root->children[1];
  EXPECT_EQ(var_info.key, u"VarFileInfo");
  ASSERT_EQ(var_info.children.size(), 1u);
  EXPECT_EQ(var_info.children[0].key, Wide("Translation"));
  // The translation value is the language word followed by 0x04B0, each little-endian.
  EXPECT_EQ(var_info.children[0].value, (std::vector<uint8_t>{0x07, 0x04, 0xB0, 0x04}));
}

// With only product_name set, the table key uses language 0 and holds just ProductName, so empty
// texts get no node. The value keeps the non-ASCII text as UTF-16, with a surrogate pair and a
// terminator.
TEST(VersionInfoTest, LeavesOutEmptyTextsAndKeepsNonAscii) {
  VersionInfo info;
  info.product_name = "\xC3\x89toiles \xF0\x9F\x8C\x9F";  // "Étoiles" and a star outside the BMP
  const auto bytes = BuildVersionResource(info);
  ASSERT_TRUE(bytes.ok());
  const auto root = ReadNode(*bytes, false);
  ASSERT_TRUE(root);
  const auto& table = root->children.at(0).children.at(0);
  EXPECT_EQ(table.key, u"000004B0");
  ASSERT_EQ(table.children.size(), 1u);
  EXPECT_EQ(table.children[0].key, u"ProductName");
  const std::vector<uint8_t> expected = {0xC9, 0, 't', 0, 'o', 0, 'i', 0, 'l', 0, 'e', 0, 's', 0,
                                         ' ', 0, 0x3C, 0xD8, 0x1F, 0xDF, 0, 0};
  EXPECT_EQ(table.children[0].value, expected);
}

// Invalid UTF-8 and texts longer than kMaxVersionText fail, with the field's resource name in the
// message. A text of exactly kMaxVersionText characters is accepted.
TEST(VersionInfoTest, RefusesTextsItCannotWrite) {
  VersionInfo bad_utf8;
  bad_utf8.company = "\xFF";
  const auto a = BuildVersionResource(bad_utf8);
  ASSERT_FALSE(a.ok());
  EXPECT_NE(a.status().message().find("CompanyName is not UTF-8"), std::string::npos);
  VersionInfo too_long;
  too_long.copyright = std::string(kMaxVersionText + 1, 'c');
  const auto b = BuildVersionResource(too_long);
  ASSERT_FALSE(b.ok());
  EXPECT_NE(b.status().message().find("LegalCopyright is longer"), std::string::npos);
  too_long.copyright.pop_back();
  EXPECT_TRUE(BuildVersionResource(too_long).ok());
}

// ReadVersionStrings gives back the UTF-8 texts keyed by resource name; the empty description gets
// no entry.
TEST(VersionInfoTest, ReadsBackTheTextsItWrites) {
  VersionInfo info;
  info.product_name = "\xC3\x89toiles \xF0\x9F\x8C\x9F";
  info.company = "Night Works";
  info.description = "";
  info.file_version = "2.5";
  const auto bytes = BuildVersionResource(info);
  ASSERT_TRUE(bytes.ok());
  const auto strings = ReadVersionStrings(*bytes);
  ASSERT_TRUE(strings);
  EXPECT_EQ(strings->at("ProductName"), info.product_name);
  EXPECT_EQ(strings->at("CompanyName"), "Night Works");
  EXPECT_EQ(strings->at("FileVersion"), "2.5");
  EXPECT_EQ(strings->count("FileDescription"), 0u);  // empty texts are left out

  // Every cut of the resource, and a root length past the bytes, is refused
  // or read within bounds (ASan watches the reads).
  for (size_t n = 0; n < bytes->size(); ++n) {
    (void)ReadVersionStrings(std::span<const uint8_t>(bytes->data(), n));
  }
  // Offset 6 is the first key unit, so this makes the root key differ from VS_VERSION_INFO, which
  // must be refused; so must an empty buffer.
  std::vector<uint8_t> wrong_key = *bytes;
  wrong_key[6] = 'W';
  EXPECT_FALSE(ReadVersionStrings(wrong_key));
  EXPECT_FALSE(ReadVersionStrings({}));
}

}  // namespace
}  // namespace lumipack
