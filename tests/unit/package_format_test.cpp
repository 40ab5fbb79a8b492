/*
 * Tests the layout of the installer package: an installer is a PE image followed by a package of
 * four length-prefixed items, the compressed screensaver block and a trailer whose last four bytes
 * hold the package's offset. BuildInstaller writes this layout, LocatePackage finds the package
 * through the trailer, which comes before any certificate table, and ReadPackageItems splits the
 * package into spans. DecodeBlock and DecodeRecord then inflate those spans into a sink under a
 * limit set by the caller. The corruption and truncation fixtures check that every damaged layout
 * is refused with a stated reason, and the block tests cover the compressed block's header,
 * capacity and stream rules.
 */
#include "package/package_format.h"

#include <gtest/gtest.h>

#include "base/byte_io.h"
#include "base/memory_file.h"
#include "support/fake_platform.h"
#include "support/test_package.h"

namespace lumiset {
namespace {

using testing::AttachFakeSignature;
using testing::BuildInstaller;
using testing::FakePlatform;
using testing::TestPackage;

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Decodes a whole block into memory and reports the result through the out-parameter; the default
// limit sets no bound tighter than the 32-bit range.
std::vector<uint8_t> DecodeAll(std::span<const uint8_t> block, DecodeStatus* status,
                               uint32_t limit = UINT32_MAX) {
  VectorSink sink;
  *status = DecodeBlock(block, sink, limit);
  return std::move(sink.bytes());
}

// Follows the loader's order: find the package through the trailer, then read its items, and
// return whichever status fails first.
StatusOr<PackageItems> ReadItems(const std::vector<uint8_t>& file_bytes) {
  MemoryFile file(file_bytes);
  StatusOr<PackageLocation> where = LocatePackage(file);
  if (!where) return where.status();
  return ReadPackageItems(file, *where);
}

TEST(PackageLayout, RoundTripsEveryItemAndPadsToEightBytes) {
  TestPackage pkg;
  pkg.picture = Bytes("picture bytes");
  pkg.uninstaller = Bytes("uninstaller program");
  pkg.companion = Bytes("companion, stored raw");
  pkg.screensaver = std::vector<uint8_t>(100000, 0x42);
  const std::vector<uint8_t> installer = BuildInstaller(pkg);
  // The whole installer, trailer included, is padded to a multiple of eight bytes.
  EXPECT_EQ(installer.size() % 8, 0u);

  StatusOr<PackageItems> items = ReadItems(installer);
  ASSERT_TRUE(items);
  // The companion is stored raw and compared directly, while the picture and the uninstaller are
  // compressed blocks that must be decoded first.
  EXPECT_EQ(items->companion_item, pkg.companion);
  DecodeStatus status;
  EXPECT_EQ(DecodeAll(items->picture_item, &status), pkg.picture);
  EXPECT_EQ(DecodeAll(items->uninstaller_item, &status), pkg.uninstaller);
  // The screensaver is not an item: its block lies in the file between data_offset and data_end.
  const std::span<const uint8_t> block(installer.data() + items->data_offset,
                                       items->data_end - items->data_offset);
  EXPECT_EQ(DecodeAll(block, &status), pkg.screensaver);
  EXPECT_EQ(status, DecodeStatus::kOk);
}

TEST(PackageLayout, EmptyOptionalItemsPutTheDataRightAfterTheRecord) {
  const std::vector<uint8_t> installer = BuildInstaller(TestPackage{});
  MemoryFile file(installer);
  StatusOr<PackageLocation> where = LocatePackage(file);
  ASSERT_TRUE(where);
  StatusOr<PackageItems> items = ReadPackageItems(file, *where);
  ASSERT_TRUE(items);
  EXPECT_TRUE(items->picture_item.empty());
  EXPECT_TRUE(items->uninstaller_item.empty());
  EXPECT_TRUE(items->companion_item.empty());
  // With the three optional items empty, the data starts right after the four 4-byte length fields
  // (16 bytes) and the record item.
  EXPECT_EQ(items->data_offset, where->package_offset + 16 + items->record_item.size());
}

TEST(PackageLayout, SignedInstallerFindsItsTrailerBeforeTheCertificateTable) {
  TestPackage pkg;
  pkg.screensaver = Bytes("the screensaver");
  std::vector<uint8_t> installer = BuildInstaller(pkg);
  const size_t unsigned_size = installer.size();
  AttachFakeSignature(installer);
  MemoryFile file(installer);
  StatusOr<PackageLocation> where = LocatePackage(file);
  ASSERT_TRUE(where);
  // Signing appends a certificate table, so the trailer is now the last four bytes of the unsigned
  // image, not of the file.
  EXPECT_EQ(where->trailer_offset, unsigned_size - 4);
  StatusOr<PackageItems> items = ReadPackageItems(file, *where);
  ASSERT_TRUE(items);
  DecodeStatus status;
  const std::span<const uint8_t> block(installer.data() + items->data_offset,
                                       items->data_end - items->data_offset);
  EXPECT_EQ(DecodeAll(block, &status), pkg.screensaver);
}

TEST(PackageLayout, RefusesToAppendToASignedImage) {
  std::vector<uint8_t> image = testing::MinimalPeImage();
  AttachFakeSignature(image);
  // An image that already carries a signature table is refused, not extended.
  EXPECT_FALSE(AppendPackage(image, PackageContents{}));
}

// A writer that streams the screensaver block frames it as AppendPackage
// does; the last byte of the file must stay within 32-bit offsets, padding
// and trailer included.
TEST(PackageLayout, FrameStopsAtTheLastAddressableByte) {
  constexpr uint64_t kHeadSize = 16;  // four empty items' lengths
  // Worked example: a block of 2^32 - 28 bytes, plus the 16-byte head and the 4-byte trailer,
  // totals 2^32 - 8, which is already a multiple of eight; one byte more needs 7 bytes of padding
  // and reaches 2^32, which 32-bit offsets cannot address.
  const std::pair<uint64_t, bool> cases[] = {
      {(uint64_t{1} << 32) - 8 - 4 - kHeadSize, true},   // ends at 2^32 - 8
      {(uint64_t{1} << 32) - 7 - 4 - kHeadSize, false},  // padding takes it to 2^32
      {uint64_t{1} << 32, false},
  };
  for (const auto& [block_length, fits] : cases) {
    const std::optional<PackageFrame> frame = FramePackage(0, PackageContents{}, block_length);
    ASSERT_EQ(frame.has_value(), fits) << block_length;
    if (frame) {
      EXPECT_EQ(frame->head.size(), kHeadSize);
      // The tail holds the padding and the trailer that make head, block and tail together a
      // multiple of eight.
      EXPECT_EQ((kHeadSize + block_length + frame->tail.size()) % 8, 0u);
    }
  }
}

TEST(PackageLayout, PeFactsOfTheMinimalImage) {
  const std::vector<uint8_t> image = testing::MinimalPeImage(1000);
  MemoryFile file(image);
  StatusOr<PeFacts> pe = ReadPeFacts(file);
  ASSERT_TRUE(pe);
  EXPECT_EQ(pe->image_end, 0x200u + 1000);
  // The requested size comes after the first 0x200 bytes, and the certificate entry sits at the
  // fixture's known offset, which the corruption cases below overwrite.
  EXPECT_EQ(pe->cert_entry_offset, testing::kMinimalPeCertEntry);
  EXPECT_FALSE(pe->is_64bit);
}

// Corruption fixtures: every way a hostile or damaged file can lie about its
// layout must fail to locate or read the package, never read out of bounds,
// and say what is wrong (the log of a damaged installer shows it).
struct Corruption {
  const char* name;
  // Edits a freshly built installer in place to break one layout rule.
  void (*mutate)(std::vector<uint8_t>&);
  // A piece of text that the failure's message must contain.
  const char* reason;
};

// The trailer is the file's last four bytes and holds the offset of the first item's length field.
void SetTrailer(std::vector<uint8_t>& f, uint32_t p) { StoreU32(&f[f.size() - 4], p); }
uint32_t Trailer(const std::vector<uint8_t>& f) { return LoadU32(&f[f.size() - 4]); }
// Offset of the length field of item `index` (0 to 3).
uint32_t LengthField(const std::vector<uint8_t>& f, int index) {
  uint32_t at = Trailer(f);
  // Each item is a 4-byte length followed by that many bytes, so stepping over the earlier items
  // lands on the requested length field; index 2, for example, skips the record and the picture.
  for (int i = 0; i < index; ++i) at += 4 + LoadU32(&f[at]);
  return at;
}

// The trailer cases point beyond, at and before the package's bounds; the length cases set an
// all-ones length or one that runs one byte into the trailer; the PE cases break the MZ header,
// the certificate entry, e_lfanew and a section's extent.
const Corruption kCorruptions[] = {
    {"trailer past the end", [](auto& f) { SetTrailer(f, static_cast<uint32_t>(f.size()) + 10); },
     "the trailer points outside the package"},
    {"trailer at the end", [](auto& f) { SetTrailer(f, static_cast<uint32_t>(f.size()) - 4); },
     "the trailer points outside the package"},
    {"trailer into the stub", [](auto& f) { SetTrailer(f, 0x100); },
     "the trailer points outside the package"},
    {"trailer zero", [](auto& f) { SetTrailer(f, 0); }, "the trailer points outside the package"},
    {"record length all ones", [](auto& f) { StoreU32(&f[LengthField(f, 0)], 0xFFFFFFFF); },
     "the setup record item is larger than any package holds"},
    {"picture length all ones", [](auto& f) { StoreU32(&f[LengthField(f, 1)], 0xFFFFFFFF); },
     "the picture item is larger than any package holds"},
    {"uninstaller length all ones",
     [](auto& f) { StoreU32(&f[LengthField(f, 2)], 0xFFFFFFFF); },
     "the uninstaller item is larger than any package holds"},
    {"companion length past the trailer",
     [](auto& f) { StoreU32(&f[LengthField(f, 3)], static_cast<uint32_t>(f.size())); },
     "the companion program item runs past the package"},
    {"companion ends exactly at the trailer",
     [](auto& f) {
       const uint32_t at = LengthField(f, 3);
       // The length is one more than the bytes between the end of this field and the trailer, so
       // the item overlaps the trailer by exactly one byte.
       StoreU32(&f[at], static_cast<uint32_t>(f.size() - 4 - at - 4 + 1));
     },
     "the companion program item runs past the package"},
    {"not a PE image", [](auto& f) { f[0] = 'X'; }, "does not start with an MZ header"},
    {"certificate table past the end",
     [](auto& f) { StoreU32(&f[testing::kMinimalPeCertEntry], static_cast<uint32_t>(f.size() + 8)); },
     "the signature's table lies past the end of the file"},
    {"certificate table inside the image",
     [](auto& f) { StoreU32(&f[testing::kMinimalPeCertEntry], 0x100); },
     "no package follows the program"},
    {"e_lfanew past the end", [](auto& f) { StoreU32(&f[0x3C], 0x7FFFFFF0); },
     "the PE header lies too far into the file"},
    {"section past the end",
     [](auto& f) { StoreU32(&f[0x80 + 24 + 224 + 16], static_cast<uint32_t>(f.size())); },
     "sections run past the end of the file"},
};

TEST(PackageLayout, CorruptLayoutsFailCleanly) {
  TestPackage pkg;
  pkg.picture = Bytes("p");
  pkg.companion = Bytes("c");
  for (const Corruption& c : kCorruptions) {
    // Each case starts from a fresh installer, so one mutation never carries into the next.
    std::vector<uint8_t> installer = BuildInstaller(pkg);
    c.mutate(installer);
    StatusOr<PackageItems> items = ReadItems(installer);
    ASSERT_FALSE(items) << c.name;
    // Every layout fault is reported as kCorrupt, and the reason is checked as a substring of the
    // message.
    EXPECT_EQ(items.status().code(), StatusCode::kCorrupt) << c.name;
    EXPECT_NE(items.status().what().find(c.reason), std::string_view::npos)
        << c.name << ": " << items.status().ToString();
  }
}

TEST(PackageLayout, EveryTruncationFailsToLoad) {
  TestPackage pkg;
  pkg.uninstaller = Bytes("uninstaller");
  pkg.screensaver = std::vector<uint8_t>(300, 1);
  const std::vector<uint8_t> installer = BuildInstaller(pkg);
  // Every prefix shorter than the whole file is tried, starting from empty.
  for (size_t len = 0; len < installer.size(); ++len) {
    const std::vector<uint8_t> cut(installer.begin(), installer.begin() + static_cast<long>(len));
    StatusOr<PackageItems> items = ReadItems(cut);
    if (items) {
      // A cut that happens to leave a plausible trailer must still fail on
      // the record, which the loader decodes next.
      EXPECT_FALSE(DecodeRecord(items->record_item)) << "length " << len;
    }
  }
}

TEST(Blocks, MagicIsComparedWithoutLetterCase) {
  for (const char* magic : {"TVZB", "tvzb", "TvZb", "tVzB"}) {
    // Only the four magic bytes are overwritten, and the rest of the block stays valid.
    std::vector<uint8_t> block = EncodeBlock(Bytes("content"), 9);
    std::memcpy(block.data(), magic, 4);
    DecodeStatus status;
    EXPECT_EQ(DecodeAll(block, &status), Bytes("content")) << magic;
  }
}

TEST(Blocks, CapacityAndStreamRules) {
  const std::vector<uint8_t> content = Bytes("0123456789");
  const std::vector<uint8_t> stream = CompressZlib(content, 9);
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    DecodeStatus status;
    size_t decoded;
  };
  // WrapBlock puts a block header with a chosen capacity around a ready zlib stream, so capacity
  // and stream can be mismatched on purpose.
  std::vector<uint8_t> trailing = WrapBlock(10, stream);
  // Bytes after a complete stream are ignored, as the kOk case below expects.
  trailing.insert(trailing.end(), {0, 0, 0, 0, 0xAB});
  std::vector<uint8_t> truncated = WrapBlock(10, stream);
  truncated.resize(truncated.size() - 3);
  std::vector<uint8_t> flipped = WrapBlock(10, stream);
  flipped[flipped.size() - 1] ^= 0x01;  // the Adler-32 check
  std::vector<uint8_t> wrong_magic = WrapBlock(10, stream);
  wrong_magic[0] = 'X';
  // decoded is the most bytes a case may deliver: a capacity of 9 stops at 9 with kOverflow, and a
  // stream cut short may produce up to all 10 bytes before it fails.
  const Case cases[] = {
      {"exact capacity", WrapBlock(10, stream), DecodeStatus::kOk, 10},
      {"capacity larger than the content", WrapBlock(100, stream), DecodeStatus::kOk, 10},
      {"content larger than the capacity", WrapBlock(9, stream), DecodeStatus::kOverflow, 9},
      {"zero capacity", WrapBlock(0, stream), DecodeStatus::kOverflow, 0},
      {"bytes after the stream", trailing, DecodeStatus::kOk, 10},
      {"stream cut short", truncated, DecodeStatus::kCorrupt, 10},
      {"bad check value", flipped, DecodeStatus::kCorrupt, 10},
      {"no stream at all", WrapBlock(10, {}), DecodeStatus::kCorrupt, 0},
      {"header cut short", Bytes("TVZB\x01"), DecodeStatus::kBadHeader, 0},
      {"wrong magic", wrong_magic, DecodeStatus::kBadHeader, 0},
  };
  for (const Case& c : cases) {
    DecodeStatus status;
    const std::vector<uint8_t> out = DecodeAll(c.block, &status);
    EXPECT_EQ(status, c.status) << c.name;
    if (status == DecodeStatus::kOk) EXPECT_EQ(out.size(), c.decoded) << c.name;
    // Whatever the status, the output never exceeds the case's bound, so a failure never writes
    // past the capacity.
    EXPECT_LE(out.size(), c.decoded) << c.name;
  }
}

TEST(Blocks, EmptyContentDecodesToNothing) {
  DecodeStatus status;
  EXPECT_TRUE(DecodeAll(EncodeBlock({}, 9), &status).empty());
  EXPECT_EQ(status, DecodeStatus::kOk);
}

TEST(Blocks, CapacityOverTheCallersLimitIsRefusedBeforeDecoding) {
  // A bomb: a few hundred bytes that claim and would produce 64 MiB.
  const std::vector<uint8_t> zeros(64u << 20, 0);
  // The zeros compress to well under 100000 bytes, so the block is small while its stated capacity
  // is far above kMaxPictureDecoded.
  const std::vector<uint8_t> bomb = EncodeBlock(zeros, 9);
  ASSERT_LT(bomb.size(), 100000u);
  DecodeStatus status;
  DecodeAll(bomb, &status, kMaxPictureDecoded);
  // kTooLarge comes from comparing the capacity with the limit, before any inflating.
  EXPECT_EQ(status, DecodeStatus::kTooLarge);
}

TEST(Blocks, WriteBlockToFileLeavesNoFileOrTheOldOneWhenTheBlockIsDamaged) {
  FakePlatform fs;
  std::vector<uint8_t> damaged = EncodeBlock(Bytes("new content"), 9);
  // This byte lies in the stream's Adler-32 check, so the damage shows only after all the content
  // has been inflated.
  damaged[damaged.size() - 2] ^= 0xFF;
  // The target must not exist afterwards, so no partly written file is left at its path.
  EXPECT_FALSE(WriteBlockToFile(fs, damaged, "C:\\Downloads\\a.bin", UINT32_MAX));
  EXPECT_FALSE(fs.HasFile("C:\\Downloads\\a.bin"));

  fs.AddFile("C:\\Downloads\\b.bin", "old");
  EXPECT_FALSE(WriteBlockToFile(fs, damaged, "C:\\Downloads\\b.bin", UINT32_MAX));
  // An existing file keeps its old bytes when the new block fails.
  EXPECT_EQ(fs.FileBytes("C:\\Downloads\\b.bin"), Bytes("old"));

  EXPECT_TRUE(WriteBlockToFile(fs, EncodeBlock(Bytes("new"), 9), "C:\\Downloads\\b.bin", 100));
  EXPECT_EQ(fs.FileBytes("C:\\Downloads\\b.bin"), Bytes("new"));
  // Writing into a folder that does not exist fails.
  EXPECT_FALSE(WriteBlockToFile(fs, EncodeBlock(Bytes("x"), 9), "C:\\Nowhere\\c.bin", 100));
}

TEST(Blocks, StreamingDecodeMatchesForLargeInputsReadInPieces) {
  std::vector<uint8_t> content(3u << 20);
  uint32_t x = 12345;
  for (auto& b : content) {
    // A fixed linear congruential generator gives the same content on every run; values from 0 to
    // 6 compress well but still give the decoder real work.
    x = x * 1103515245 + 12345;
    b = static_cast<uint8_t>((x >> 16) % 7);  // compressible, not trivial
  }
  const std::vector<uint8_t> block = EncodeBlock(content, 6);
  MemoryFile file(block);
  // The source starts after the block header, so InflateStream sees only the zlib stream, read
  // from the file in pieces rather than as one span.
  FileRegionSource source(file, kBlockHeaderSize, block.size());
  VectorSink sink;
  EXPECT_EQ(InflateStream(source, sink, content.size()), DecodeStatus::kOk);
  EXPECT_EQ(sink.bytes(), content);
}

TEST(Records, DecodeRecordChecksItsCapacity) {
  const std::vector<uint8_t> record = Bytes("record bytes");
  StatusOr<std::vector<uint8_t>> decoded = DecodeRecord(EncodeRecordItem(record, 9));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, record);
  std::vector<uint8_t> item = EncodeRecordItem(record, 9);
  // A capacity above kMaxRecordDecoded is refused, and a capacity below the real 12 bytes fails
  // because the content overflows it.
  StoreU32(item.data(), kMaxRecordDecoded + 1);
  EXPECT_FALSE(DecodeRecord(item));
  StoreU32(item.data(), 3);
  EXPECT_FALSE(DecodeRecord(item)) << "decodes to more than its capacity";
  // Two bytes are too few to hold even the capacity field.
  EXPECT_FALSE(DecodeRecord(Bytes("\x01\x00")));
}

}  // namespace
}  // namespace lumiset
