/*
 * Tests IdentifyPicture, which names a picture's format and, when the header holds them, its width
 * and height. Also tests PictureProblem, which takes the bytes with that identification and
 * returns why the installer could not show the picture, or nothing. Png and Jpeg build only the
 * headers that identification reads. The PictureProblem tests take whole files from MakeBmp and
 * the testing helpers, then cut or alter them. ProblemOf chains the two calls, so a failed
 * identification counts as a problem of its own.
 */
#include "picture/picture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "support/test_package.h"
#include "test_pictures.h"

namespace lumipack {
namespace {

using lumiset::testing::MakeBmp;

// Builds the PNG signature and an IHDR chunk with big-endian width and height, 8 bits a sample and
// colour type 2. Four zero bytes then stand where the chunk's check value goes, and identification
// is expected to pass on this header alone.
std::vector<uint8_t> Png(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                              0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  for (uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(v >> shift));
  }
  png.insert(png.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0});
  return png;
}

// SOI, an APP0 segment, then a baseline or progressive frame header.
std::vector<uint8_t> Jpeg(uint16_t width, uint16_t height, uint8_t frame = 0xC0) {
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F',
                               0,    1,    1,    0,    0, 1,  0,   1,   0,   0};
  // The frame header is the marker, length 11, precision 8, big-endian height then width, and one
  // component. With it the whole file is 20 + 13 = 33 bytes.
  jpeg.insert(jpeg.end(), {0xFF, frame, 0, 11, 8, static_cast<uint8_t>(height >> 8),
                           static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
                           static_cast<uint8_t>(width), 1, 1, 0x11, 0});
  return jpeg;
}

TEST(IdentifyPicture, FormatAndSizeFromTheHeader) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    lumiset::PictureFormat format;
    std::optional<uint32_t> width;
    std::optional<uint32_t> height;
  };
  const std::vector<uint8_t> rows(4 * 2, 0);
  std::vector<uint8_t> cut_jpeg = Jpeg(10, 10);
  // Keeps the 20 bytes of SOI and APP0 plus only the frame's marker and length. The format is
  // therefore known, but the size is not.
  cut_jpeg.resize(24);
  // rows holds just 8 bytes, because identification reads the header, not the pixels. A negative
  // height marks a top-down BMP, and the reported height is its absolute value, 80.
  const Case cases[] = {
      {"bottom-up BMP", MakeBmp(497, 58, 24, 0, {}, rows), lumiset::kPictureBmp, 497, 58},
      {"top-down BMP", MakeBmp(600, -80, 24, 0, {}, rows), lumiset::kPictureBmp, 600, 80},
      {"PNG", Png(640, 48), lumiset::kPicturePng, 640, 48},
      {"baseline JPEG", Jpeg(320, 200), lumiset::kPictureJpeg, 320, 200},
      {"progressive JPEG", Jpeg(1024, 60, 0xC2), lumiset::kPictureJpeg, 1024, 60},
      {"JPEG cut before its frame", cut_jpeg, lumiset::kPictureJpeg, std::nullopt, std::nullopt},
      {"BMP too short for a size",
       {'B', 'M', 0, 0},
       lumiset::kPictureBmp,
       std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<PictureInfo> info = IdentifyPicture(c.bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format, c.format);
    EXPECT_EQ(info->width, c.width);
    EXPECT_EQ(info->height, c.height);
  }
}

TEST(IdentifyPicture, RefusesOtherFiles) {
  // Each input is refused: an empty file, a lone B, a GIF header, half the PNG signature, and a
  // JPEG start marker with nothing after it.
  const std::vector<std::vector<uint8_t>> others = {
      {}, {'B'}, {'G', 'I', 'F', '8', '9', 'a'}, {0x89, 'P', 'N', 'G'}, {0xFF, 0xD8}};
  for (const std::vector<uint8_t>& bytes : others) EXPECT_FALSE(IdentifyPicture(bytes));
}

// Takes the bytes by value, so the caller's copy stays whole.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// A picture that is not identified returns a problem string, so the pass test fails on it as well.
std::optional<std::string> ProblemOf(const std::vector<uint8_t>& bytes) {
  std::optional<PictureInfo> info = IdentifyPicture(bytes);
  if (!info) return "not identified";
  return PictureProblem(bytes, *info);
}

TEST(PictureProblem, WholePicturesTheInstallerReadsPass) {
  const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00};
  // The 24-bit BMP's rows are 40 × 3 = 120 bytes, already a multiple of 4, so 1200 bytes fill it
  // exactly.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> pictures = {
      {"24-bit BMP", MakeBmp(40, 10, 24, 0, {}, std::vector<uint8_t>(40 * 3 * 10, 7))},
      {"8-bit BMP with a palette", MakeBmp(4, 2, 8, 0, palette, std::vector<uint8_t>(8, 1))},
      // Two rows of four pixels as runs, then the end of the picture.
      {"RLE8 BMP", MakeBmp(4, 2, 8, 1, palette, {4, 1, 0, 0, 4, 2, 0, 0, 0, 1})},
      {"PNG", testing::PngFile(120, 40)},
      {"JPEG", testing::JpegFile(64, 48)},
  };
  for (const auto& [name, bytes] : pictures) {
    EXPECT_EQ(ProblemOf(bytes), std::nullopt) << name;
  }
}

// Recomputes the check value of the PNG chunk at `at`, so that a test's
// change reaches what lies behind the check.
void FixChunkCheck(std::vector<uint8_t>& png, size_t at) {
  // Reads the chunk's big-endian length and computes a CRC-32 over its 4-byte type and its data.
  // It stores the result big-endian right after the data.
  const uint32_t length = uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 |
                          uint32_t{png[at + 2]} << 8 | png[at + 3];
  const uLong check = crc32(crc32(0, nullptr, 0), &png[at + 4], 4 + length);
  for (int i = 0; i < 4; ++i) png[at + 8 + length + i] = static_cast<uint8_t>(check >> (24 - 8 * i));
}

TEST(PictureProblem, BrokenPicturesSayWhy) {
  const std::vector<uint8_t> bmp = MakeBmp(40, 10, 24, 0, {}, std::vector<uint8_t>(40 * 3 * 10));
  std::vector<uint8_t> png = testing::PngFile(64, 16);
  std::vector<uint8_t> bad_zlib = png;
  // The zlib stream's first byte inside the first IDAT chunk: signature,
  // IHDR (25 bytes), then the IDAT's length and type.
  bad_zlib[8 + 25 + 8] = 0xFF;
  std::vector<uint8_t> bad_zlib_checked = bad_zlib;
  // bad_zlib keeps its stale check value and so reports the chunk check. This copy gets past that
  // check to the zlib stream and reports the failed decode instead.
  FixChunkCheck(bad_zlib_checked, 8 + 25);
  // Only the width's two upper bytes change, while its low bytes still hold 64. The width becomes
  // 0x00F00040, which is 15728704 pixels, against a height of 16.
  std::vector<uint8_t> huge_png = png;
  huge_png[16] = 0x00;  // the width, big-endian: 0x00F00000 pixels
  huge_png[17] = 0xF0;
  // Each IHDR change gets a fresh check value, so the size checks are reached rather than the CRC
  // check.
  FixChunkCheck(huge_png, 8);
  // Widening 64 to 65 keeps the data written for 64. At 3 bytes a pixel plus a filter byte a row,
  // 16 × (1 + 64 × 3) = 3088 bytes are present, of the 16 × (1 + 65 × 3) = 3136 the header needs.
  std::vector<uint8_t> wide_png = png;
  wide_png[19] = 65;  // one pixel wider than its rows
  FixChunkCheck(wide_png, 8);
  const std::vector<uint8_t> jpeg = testing::JpegFile(64, 64);
  // Sixteen palette entries, the count a 4-bit BMP uses.
  const std::vector<uint32_t> sixteen(16, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  // Pixels start at byte 54, after the 14-byte file header and the 40-byte info header. So 1200
  // pixel bytes need a file of 1254. A side of 32768 passes the side limit, so the 32768 × 32768
  // picture is refused for its total size instead. The 256-entry colour table takes 1024 bytes
  // from byte 54, so a cut at 200 ends inside it.
  const Case cases[] = {
      {"BMP cut to 60 bytes", Cut(bmp, 60),
       "it is cut short: its 40x10 pixels need 1200 bytes from byte 54, but the file has 60 "
       "bytes"},
      {"BMP cut inside its header", Cut(bmp, 30), "it is cut short inside its header"},
      {"BMP claiming 100000 x 100000", MakeBmp(100000, 100000, 24, 0, {}, std::vector<uint8_t>(64)),
       "100000x100000 pixels is more than the installer's limit of 32768 pixels a side"},
      {"BMP over the pixel limit", MakeBmp(32768, 32768, 32, 0, {}, std::vector<uint8_t>(64)),
       "more than the installer's 64 MiB limit"},
      {"top-down BMP", MakeBmp(40, -10, 24, 0, {}, std::vector<uint8_t>(40 * 3 * 10)),
       "stored top-down"},
      {"RLE4 BMP", MakeBmp(4, 4, 4, 2, sixteen, {0, 1}), "its compression, RLE4, is one"},
      {"BMP of 2 bits a pixel", MakeBmp(4, 4, 2, 0, {}, std::vector<uint8_t>(16)),
       "2 bits a pixel is a depth the installer does not read"},
      {"BMP with a colour table cut short",
       Cut(MakeBmp(4, 2, 8, 1, std::vector<uint32_t>(256, 0), {}), 200),
       "the installer's BMP reader refuses it"},
      {"PNG cut to 40 bytes", Cut(png, 40), "cut short"},
      {"PNG cut in its data", Cut(png, png.size() / 2), "cut short"},
      {"PNG with a damaged chunk", bad_zlib, "a chunk's check value is wrong"},
      {"PNG with a damaged stream", bad_zlib_checked, "its compressed image does not decode"},
      {"PNG whose rows are narrower than its header says", wide_png,
       "its image holds 3088 of 3136 bytes"},
      {"PNG claiming 15 million pixels a row", huge_png,
       "x16 pixels is more than the installer's limit for pictures (32768 pixels a side"},
      {"JPEG cut in half", Cut(jpeg, jpeg.size() / 2), "cut short"},
      {"JPEG without its end marker", Cut(jpeg, jpeg.size() - 2), "cut short"},
  };
  // Every case must yield a problem containing its reason. A top-down BMP, which IdentifyPicture
  // accepts, is still a problem here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> problem = ProblemOf(c.bytes);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find(c.reason), std::string::npos) << *problem;
  }
}

}  // namespace
}  // namespace lumipack
