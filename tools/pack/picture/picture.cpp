/*
 * Recognises a header picture by its first bytes and reads its size (IdentifyPicture), then judges
 * whether the installer can use it (PictureProblem). A BMP passes first through BmpHeaderProblem,
 * which words each refusal from the header fields, and then through the installer's own ReadDib
 * over the same bytes. A PNG or JPEG goes whole to PngOrJpegProblem with the side and pixel-byte
 * limits the installer applies to bitmaps. The size readers fill in only what the header holds,
 * leaving width and height unset otherwise.
 */
#include "picture/picture.h"

#include <cstring>

#include "base/byte_io.h"
#include "base/memory_file.h"
#include "package/dib.h"
#include "picture/png_jpeg_decoder.h"

namespace lumipack {
namespace {

using lumiset::LoadU16;
using lumiset::LoadU32;

constexpr uint8_t kPngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kJpegMagic[3] = {0xFF, 0xD8, 0xFF};
constexpr size_t kBmpInfoAt = 14;
constexpr uint32_t kBmpCoreHeaderSize = 12;

uint32_t LoadBigU32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}
uint16_t LoadBigU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The info header follows the 14-byte file header; its first field, its own size, tells a 12-byte
// core header with 16-bit sides at bytes 18 and 20 from a larger header with signed 32-bit sides
// at 18 and 22.
void ReadBmpSize(std::span<const uint8_t> b, PictureInfo& info) {
  if (b.size() < kBmpInfoAt + 4) return;
  const uint32_t header_size = LoadU32(&b[kBmpInfoAt]);
  if (header_size == kBmpCoreHeaderSize && b.size() >= kBmpInfoAt + 12) {
    info.width = LoadU16(&b[18]);
    info.height = LoadU16(&b[20]);
  } else if (header_size >= 40 && b.size() >= kBmpInfoAt + 12) {
    // A negative height marks a top-down bitmap; the size is its magnitude.
    const auto width = static_cast<int32_t>(LoadU32(&b[18]));
    const auto height = static_cast<int32_t>(LoadU32(&b[22]));
    // INT32_MIN is refused because its negation does not fit in int32_t; a width of zero or less
    // leaves the size unset.
    if (width <= 0 || height == INT32_MIN) return;
    info.width = static_cast<uint32_t>(width);
    info.height = static_cast<uint32_t>(height < 0 ? -height : height);
  }
}

void ReadPngSize(std::span<const uint8_t> b, PictureInfo& info) {
  // Signature, then the IHDR chunk: length, type, width, height.
  if (b.size() < 24 || std::memcmp(&b[12], "IHDR", 4) != 0) return;
  info.width = LoadBigU32(&b[16]);
  info.height = LoadBigU32(&b[20]);
}

void ReadJpegSize(std::span<const uint8_t> b, PictureInfo& info) {
  // Walks the marker segments up to the first start-of-frame, which holds
  // the height and then the width.
  size_t pos = 2;
  while (pos + 4 <= b.size()) {
    if (b[pos] != 0xFF) return;
    const uint8_t marker = b[pos + 1];
    if (marker == 0xFF) {
      ++pos;
      continue;
    }
    // 0x01 and 0xD0 to 0xD7 stand alone with no length field, so only their two marker bytes are
    // skipped.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      pos += 2;
      continue;
    }
    // The length counts its own two bytes but not the marker, hence pos += 2 + length below; a
    // value under 2 could not even cover itself.
    const size_t length = LoadBigU16(&b[pos + 2]);
    if (length < 2) return;
    const bool start_of_frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (start_of_frame) {
      // The frame segment holds its length, one byte, then the height and the width, so nine bytes
      // from the marker must be present.
      if (length < 7 || pos + 9 > b.size()) return;
      info.height = LoadBigU16(&b[pos + 5]);
      info.width = LoadBigU16(&b[pos + 7]);
      return;
    }
    // An end of image (0xD9) or start of scan (0xDA) before any frame leaves the size unset, since
    // the bytes after a scan are no longer length-prefixed segments.
    if (marker == 0xD9 || marker == 0xDA) return;
    pos += 2 + length;
  }
}

std::string Describe(uint32_t compression) {
  switch (compression) {
    case lumiset::kBiRle4:
      return "RLE4";
    case lumiset::kBiBitfields:
      return "bit fields other than plain 32-bit BGR";
    case 4:
      return "an embedded JPEG";
    case 5:
      return "an embedded PNG";
    default:
      return "number " + std::to_string(compression);
  }
}

// Why the installer's BMP reader refuses a file, in words, from the header
// fields it looks at; nullopt when these raise no objection.
std::optional<std::string> BmpHeaderProblem(std::span<const uint8_t> b) {
  if (b.size() < kBmpInfoAt + 4) return "it is cut short: there is no header";
  const uint32_t header_size = LoadU32(&b[kBmpInfoAt]);
  const bool core = header_size == kBmpCoreHeaderSize;
  // Accepts the 12-byte core header, or any header from kInfoHeaderSize up to 1024 bytes, of which
  // only the fields shared with the info header are read.
  if (!core && (header_size < lumiset::kInfoHeaderSize || header_size > 1024)) {
    return "its header of " + std::to_string(header_size) +
           " bytes is of a kind the installer does not read";
  }
  const size_t fields = core ? kBmpCoreHeaderSize : lumiset::kInfoHeaderSize;
  if (b.size() < kBmpInfoAt + fields) return std::string("it is cut short inside its header");
  int64_t width = 0;
  int64_t height = 0;
  uint32_t bits = 0;
  uint32_t compression = lumiset::kBiRgb;
  if (core) {
    width = LoadU16(&b[18]);
    height = LoadU16(&b[20]);
    bits = LoadU16(&b[24]);
  } else {
    width = static_cast<int32_t>(LoadU32(&b[18]));
    height = static_cast<int32_t>(LoadU32(&b[22]));
    bits = LoadU16(&b[28]);
    compression = LoadU32(&b[30]);
  }
  // Tested before the size, so a top-down bitmap gets its own reason rather than being reported as
  // empty.
  if (height < 0) return "it is stored top-down, which the installer does not read";
  const std::string size = std::to_string(width) + "x" + std::to_string(height) + " pixels";
  if (width <= 0 || height == 0) return "its size, " + size + ", is empty";
  if (width > lumiset::kMaxDibSide || height > lumiset::kMaxDibSide) {
    return size + " is more than the installer's limit of " + std::to_string(lumiset::kMaxDibSide) +
           " pixels a side";
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return std::to_string(bits) + " bits a pixel is a depth the installer does not read";
  }
  // RLE8 is accepted only at 8 bits a pixel; at any other depth it is refused like an unknown
  // compression.
  const bool rle8 = compression == lumiset::kBiRle8 && bits == 8;
  if (compression != lumiset::kBiRgb && compression != lumiset::kBiBitfields && !rle8) {
    return "its compression, " + Describe(compression) + ", is one the installer does not read";
  }
  // A 64-bit product of the row stride and the height, so a large side cannot wrap before the
  // limit test.
  const uint64_t pixel_bytes =
      lumiset::DibStride(static_cast<uint32_t>(width), bits) * static_cast<uint64_t>(height);
  if (pixel_bytes > lumiset::kMaxDibPixelBytes) {
    return size + " take " + std::to_string(pixel_bytes) + " bytes, more than the installer's " +
           std::to_string(lumiset::kMaxDibPixelBytes >> 20) + " MiB limit";
  }
  const uint32_t pixels_at = LoadU32(&b[10]);
  // An offset of zero skips this test, and RLE8 pixels are compressed so their size is unknown
  // here; e.g. pixels at byte 54 with 15000 pixel bytes need a file of at least 15054 bytes.
  if (!rle8 && pixels_at != 0 && pixels_at + pixel_bytes > b.size()) {
    return "it is cut short: its " + size + " need " + std::to_string(pixel_bytes) +
           " bytes from byte " + std::to_string(pixels_at) + ", but the file has " +
           std::to_string(b.size()) + " bytes";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> PictureProblem(std::span<const uint8_t> bytes, const PictureInfo& info) {
  // Every format but BMP goes to the PNG and JPEG checker, which refuses a file that has neither
  // signature.
  if (info.format != lumiset::kPictureBmp) {
    return PngOrJpegProblem(bytes, static_cast<uint32_t>(lumiset::kMaxDibSide),
                            lumiset::kMaxDibPixelBytes);
  }
  // The header test comes first so the common refusals are worded here; ReadDib then decides what
  // the header alone cannot.
  if (std::optional<std::string> problem = BmpHeaderProblem(bytes)) return problem;
  lumiset::MemoryFile file(bytes);
  if (lumiset::StatusOr<std::vector<uint8_t>> dib = lumiset::ReadDib(file); !dib) {
    return "the installer's BMP reader refuses it: " + dib.status().message();
  }
  return std::nullopt;
}

std::optional<PictureInfo> IdentifyPicture(std::span<const uint8_t> bytes) {
  PictureInfo info;
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    info.format = lumiset::kPictureBmp;
    ReadBmpSize(bytes, info);
  } else if (bytes.size() >= sizeof kPngMagic &&
             std::memcmp(bytes.data(), kPngMagic, sizeof kPngMagic) == 0) {
    info.format = lumiset::kPicturePng;
    ReadPngSize(bytes, info);
  } else if (bytes.size() >= sizeof kJpegMagic &&
             std::memcmp(bytes.data(), kJpegMagic, sizeof kJpegMagic) == 0) {
    info.format = lumiset::kPictureJpeg;
    ReadJpegSize(bytes, info);
  } else {
    return std::nullopt;
  }
  return info;
}

std::string_view PictureFormatName(uint16_t format) {
  switch (format) {
    case lumiset::kPictureBmp:
      return "BMP";
    case lumiset::kPictureJpeg:
      return "JPEG";
    case lumiset::kPicturePng:
      return "PNG";
    default:
      return "unknown";
  }
}

std::string_view PictureExtension(uint16_t format) {
  switch (format) {
    case lumiset::kPictureBmp:
      return ".bmp";
    case lumiset::kPictureJpeg:
      return ".jpg";
    case lumiset::kPicturePng:
      return ".png";
    default:
      return ".bin";
  }
}

}  // namespace lumipack
