/*
 * Checks that a default uninstaller is recognized by its marker stored as UTF-16LE, both in a
 * plain program and inside a block made by EncodeBlock. It also checks that WithUsersRights
 * rewrites a manifest's execution level without moving any other byte. Test programs are a fixed
 * filler with the bytes under test copied in at a chosen offset.
 */
#include "package/default_uninstaller.h"

#include <gtest/gtest.h>

#include <string_view>

#include "package/package_format.h"

namespace lumiset {
namespace {

std::vector<uint8_t> Wide(std::string_view text) {
  std::vector<uint8_t> out;
  // Each 8-bit character is followed by a zero byte, which is the UTF-16LE form of ASCII text:
  // "ab" becomes 61 00 62 00.
  for (char c : text) out.insert(out.end(), {static_cast<uint8_t>(c), 0});
  return out;
}

// A program of `size` bytes with `insert` at `at`.
std::vector<uint8_t> Program(size_t size, size_t at, const std::vector<uint8_t>& insert) {
  std::vector<uint8_t> program(size);
  for (size_t i = 0; i < size; ++i) program[i] = static_cast<uint8_t>(i * 7 + i / 251);
  // Copies over the filler rather than inserting, so the size stays `size`; at plus insert.size()
  // must not exceed it.
  std::copy(insert.begin(), insert.end(), program.begin() + static_cast<long>(at));
  return program;
}

TEST(DefaultUninstaller, ToldByItsMarkerInUtf16Anywhere) {
  const std::vector<uint8_t> wide = Wide(LUMISET_DEFAULT_UNINSTALLER_MARKER);
  const std::string_view narrow = LUMISET_DEFAULT_UNINSTALLER_MARKER;
  struct Case {
    const char* name;
    std::vector<uint8_t> program;
    bool is_default;
  };
  const Case cases[] = {
      {"at the start", Program(1000, 0, wide), true},
      // Decoded in pieces, the marker may straddle two of them.
      {"across every piece boundary of a large file", Program(300000, 65536 - 5, wide), true},
      {"at the very end", Program(5000, 5000 - wide.size(), wide), true},
      {"8-bit text only, as the stub holds it",
       Program(1000, 10, std::vector<uint8_t>(narrow.begin(), narrow.end())), false},
      {"cut by one character", Program(1000, 10, {wide.begin(), wide.end() - 2}), false},
      {"another program", Program(1000, 0, {}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDefaultUninstaller(c.program), c.is_default) << c.name;
    // Each program is checked raw and again through its encoded block; both readers must agree on
    // every case.
    const std::vector<uint8_t> block = EncodeBlock(c.program, 6);
    EXPECT_EQ(BlockHoldsDefaultUninstaller(block, kMaxUninstallerDecoded), c.is_default) << c.name;
  }
  std::vector<uint8_t> damaged = EncodeBlock(Program(1000, 0, wide), 6);
  // Half a block cannot be fully decoded, and it counts as no default uninstaller rather than as
  // an error.
  damaged.resize(damaged.size() / 2);
  EXPECT_FALSE(BlockHoldsDefaultUninstaller(damaged, kMaxUninstallerDecoded));
}

// A user's own copy asks for the user's rights, in place: every other byte
// stays where it was, so the image still loads.
TEST(DefaultUninstaller, AUsersCopyAsksForTheUsersRightsInPlace) {
  const std::string manifest =
      "<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>";
  std::vector<uint8_t> program(64, 'x');
  program.insert(program.end(), manifest.begin(), manifest.end());
  program.resize(program.size() + 64, 'y');
  const std::vector<uint8_t> copy = WithUsersRights(program);
  ASSERT_EQ(copy.size(), program.size());
  const std::string text(copy.begin(), copy.end());
  // asInvoker is 11 characters shorter than requireAdministrator, so 11 blanks follow its closing
  // quote besides the usual one, keeping uiAccess at its old offset.
  EXPECT_NE(text.find("<requestedExecutionLevel level=\"asInvoker\"            uiAccess="),
            std::string::npos)
      << text;
  EXPECT_EQ(text.substr(0, 64), std::string(64, 'x'));
  EXPECT_EQ(text.substr(text.size() - 64), std::string(64, 'y'));
  // Without the level, nothing changes.
  const std::vector<uint8_t> other(100, 'z');
  EXPECT_EQ(WithUsersRights(other), other);
}

}  // namespace
}  // namespace lumiset
