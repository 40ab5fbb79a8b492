/*
 * Builds the bytes that the reader in package_format.cpp parses. CompressZlib makes a zlib stream;
 * WrapBlock and EncodeRecordItem put a capacity header in front of one, the first also the magic.
 * FramePackage computes the length-prefixed items before the screensaver block and the padding and
 * trailer after it, and AppendPackage uses it to extend an unsigned image in memory.
 */
#include "package/package_format.h"

// The writing half of the package format, kept in its own object so that the
// installer, which only reads, links no compressor.

#include <zlib.h>

#include "base/byte_io.h"
#include "base/memory_file.h"

namespace lumiset {

std::vector<uint8_t> CompressZlib(std::span<const uint8_t> content, int level) {
  // compressBound gives the largest possible output; the vector is trimmed to the real size after
  // compressing.
  uLongf bound = compressBound(static_cast<uLong>(content.size()));
  std::vector<uint8_t> out(bound);
  if (compress2(out.data(), &bound, content.data(), static_cast<uLong>(content.size()), level) !=
      Z_OK) {
    // Failure yields an empty vector.
    return {};
  }
  out.resize(bound);
  return out;
}

std::vector<uint8_t> WrapBlock(uint32_t content_size, std::span<const uint8_t> zlib_stream) {
  ByteWriter w;
  w.Bytes(kBlockMagic);
  w.U32(content_size);
  w.Bytes(zlib_stream);
  return w.Take();
}

std::vector<uint8_t> EncodeBlock(std::span<const uint8_t> content, int level) {
  // The capacity written is the exact content length, so a good stream decodes to exactly that
  // many bytes.
  return WrapBlock(static_cast<uint32_t>(content.size()), CompressZlib(content, level));
}

std::vector<uint8_t> EncodeRecordItem(std::span<const uint8_t> record, int level) {
  ByteWriter w;
  w.U32(static_cast<uint32_t>(record.size()));
  w.Bytes(CompressZlib(record, level));
  return w.Take();
}

std::optional<PackageFrame> FramePackage(uint64_t package_offset, const PackageContents& contents,
                                         uint64_t block_length) {
  const std::vector<uint8_t>* items[] = {&contents.record_item, &contents.picture_block,
                                         &contents.uninstaller_block, &contents.companion_program};
  uint64_t data_end = package_offset + block_length;
  // Each item adds its 4-byte length field and its bytes.
  for (const auto* item : items) data_end += kPackageLengthFieldSize + item->size();
  // Example: data_end 1001 plus the 4-byte trailer is 1005, 1005 % 8 is 5, so padding is 3 and the
  // file ends at 1008; the outer % 8 makes padding 0 when already aligned.
  const uint64_t padding =
      (kSignatureAlignment - (data_end + kTrailerSize) % kSignatureAlignment) % kSignatureAlignment;
  // The whole file length must fit in 32 bits, matching the u32 trailer and length fields.
  if (data_end + padding + kTrailerSize > UINT32_MAX) return std::nullopt;

  PackageFrame frame;
  ByteWriter head;
  for (const auto* item : items) {
    head.U32(static_cast<uint32_t>(item->size()));
    head.Bytes(*item);
  }
  frame.head = head.Take();
  frame.tail.assign(padding, 0);
  ByteWriter trailer;
  trailer.U32(static_cast<uint32_t>(package_offset));
  const std::vector<uint8_t> trailer_bytes = trailer.Take();
  frame.tail.insert(frame.tail.end(), trailer_bytes.begin(), trailer_bytes.end());
  return frame;
}

bool AppendPackage(std::vector<uint8_t>& image, const PackageContents& contents) {
  {
    MemoryFile file(image);
    StatusOr<PeFacts> pe = ReadPeFacts(file);
    // A signed image is refused; an image whose PE headers do not read is still extended.
    if (pe && pe->cert_offset != 0) return false;
  }
  const std::optional<PackageFrame> frame =
      FramePackage(image.size(), contents, contents.screensaver_block.size());
  if (!frame) return false;
  image.insert(image.end(), frame->head.begin(), frame->head.end());
  image.insert(image.end(), contents.screensaver_block.begin(), contents.screensaver_block.end());
  image.insert(image.end(), frame->tail.begin(), frame->tail.end());
  return true;
}

}  // namespace lumiset
