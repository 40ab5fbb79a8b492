/*
 * Checks that BuildResourceSection and ParseResourceSection agree with each other. A section built
 * from entries given in any order parses back in the sorted order Windows searches, and building
 * again from the parsed list gives the same bytes. The damage test builds a one-entry tree and
 * overwrites single fields in copies of it. The parser must refuse each damaged copy with a
 * message naming the fault. Both calls take the section's RVA, kRva, because data entries hold
 * RVAs that the parser maps back into the section.
 */
#include "pe/pe_resources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lumipack {
namespace {

constexpr uint32_t kRva = 0x5000;

// Writes v little-endian into out[at] to out[at + 3]. The vector must already hold those bytes,
// because nothing is appended.
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Every entry in these tests uses code page 0.
ResourceEntry Entry(ResourceKey type, ResourceKey name, uint16_t language, std::vector<uint8_t> data) {
  ResourceEntry e;
  e.type = std::move(type);
  e.name = std::move(name);
  e.language = language;
  e.code_page = 0;
  e.data = std::move(data);
  return e;
}

// Icons, an icon group, a named type and a version, given out of order.
std::vector<ResourceEntry> SampleEntries() {
  return {
      Entry({16, {}}, {1, {}}, 0x0409, {1, 2, 3}),
      Entry({3, {}}, {2, {}}, 0x0409, {4, 5, 6, 7, 8, 9, 10, 11, 12}),
      Entry({3, {}}, {1, {}}, 0x0409, {13}),
      Entry({0, u"HELP"}, {0, u"INDEX"}, 0, {'h', 'i'}),
      Entry({14, {}}, {128, {}}, 0x0409, {20, 21}),
      Entry({14, {}}, {128, {}}, 0x0407, {22, 23}),
  };
}

TEST(PeResourcesTest, RoundTripsInTheOrderWindowsSearches) {
  const auto section = BuildResourceSection(SampleEntries(), kRva);
  // The whole section's size is a multiple of 8, even though the data here is 3, 9, 1, 2, 2 and 2
  // bytes long.
  EXPECT_EQ(section.size() % 8, 0u);
  const auto entries = ParseResourceSection(section, kRva);
  ASSERT_TRUE(entries.ok()) << entries.status().message();
  ASSERT_EQ(entries->size(), 6u);
  // Named types first, then ids ascending; languages ascending.
  EXPECT_EQ((*entries)[0].type.name, u"HELP");
  EXPECT_EQ((*entries)[0].name.name, u"INDEX");
  EXPECT_EQ((*entries)[0].data, (std::vector<uint8_t>{'h', 'i'}));
  // Type 3 lists name 1 before name 2, although the input gave name 2 first.
  EXPECT_EQ((*entries)[1].type.id, 3);
  EXPECT_EQ((*entries)[1].name.id, 1);
  EXPECT_EQ((*entries)[1].data, (std::vector<uint8_t>{13}));
  EXPECT_EQ((*entries)[2].name.id, 2);
  // Type 14, name 128 has two languages. The input gave 0x0409 first, but 0x0407 comes back first.
  EXPECT_EQ((*entries)[3].type.id, 14);
  EXPECT_EQ((*entries)[3].language, 0x0407);
  EXPECT_EQ((*entries)[4].language, 0x0409);
  EXPECT_EQ((*entries)[5].type.id, 16);
  // Building again from what was read gives the same bytes.
  EXPECT_EQ(BuildResourceSection(*entries, kRva), section);
}

TEST(PeResourcesTest, RefusesDamagedTrees) {
  // One type, one name, one language: root at 0, type directory at 24,
  // name directory at 48, data entry at 72, data at 88.
  const auto good = BuildResourceSection({Entry({16, {}}, {1, {}}, 0x0409, {9, 9, 9, 9})}, kRva);
  // The undamaged tree must parse, so each failure below comes from its one damage.
  ASSERT_TRUE(ParseResourceSection(good, kRva).ok());
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* reason;
  };
  // The offsets follow the PE resource layout. A directory has a 16-byte header whose bytes 14-15
  // count id entries, then 8-byte entries of a name-or-id followed by an offset. A set high bit
  // marks a subdirectory in the offset, or a string in the name. A data entry holds an RVA, then a
  // size. For example, in "name runs past", s[90] = 0xFF and the data byte 9 at 91 form a length
  // of 0x09FF characters.
  const Case cases[] = {
      {"empty section", [](auto& s) { s.clear(); }, "outside the section"},
      {"entry count past the end", [](auto& s) { s[14] = 0xFF; s[15] = 0xFF; }, "run past"},
      {"subdirectory loops to the root", [](auto& s) { Set32(s, 16 + 4, 0x80000000u); }, "reached twice"},
      {"name directory points back up", [](auto& s) { Set32(s, 24 + 16 + 4, 0x80000000u | 24); }, "reached twice"},
      {"subdirectory outside", [](auto& s) { Set32(s, 16 + 4, 0x8FFFFFF0u); }, "outside the section"},
      {"leaf too shallow", [](auto& s) { Set32(s, 16 + 4, 72); }, "three levels"},
      {"leaf too deep", [](auto& s) { Set32(s, 48 + 16 + 4, 0x80000000u | 0); }, "three levels"},
      {"named language", [](auto& s) { Set32(s, 48 + 16, 0x80000000u | 88); }, "named"},
      {"name outside", [](auto& s) { Set32(s, 16, 0x8FFFFFF0u); }, "outside the section"},
      {"name runs past", [](auto& s) { Set32(s, 16, 0x80000000u | 90); s[90] = 0xFF; }, "runs past"},
      {"id above 65535", [](auto& s) { Set32(s, 16, 0x10000); }, "larger than 65535"},
      {"data before the section", [](auto& s) { Set32(s, 72, kRva - 1); }, "data lies outside"},
      {"data past the section", [](auto& s) { Set32(s, 72 + 4, 0xFFFFFFFFu); }, "data lies outside"},
      {"data rva far away", [](auto& s) { Set32(s, 72, 0xFFFFFFF0u); }, "data lies outside"},
      {"data entry outside", [](auto& s) { Set32(s, 48 + 16 + 4, 0x7FFFFFF0u); }, "data entry lies outside"},
  };
  // Each case damages a fresh copy of good, so no two damages combine. In "leaf too deep", a
  // language entry links back to the root, and the expected message is about depth rather than a
  // revisit.
  for (const auto& c : cases) {
    auto section = good;
    c.damage(section);
    const auto entries = ParseResourceSection(section, kRva);
    ASSERT_FALSE(entries.ok()) << c.name;
    EXPECT_NE(entries.status().message().find(c.reason), std::string::npos)
        << c.name << ": " << entries.status().message();
  }
}

}  // namespace
}  // namespace lumipack
