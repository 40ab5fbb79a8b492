/*
 * Reads an installer file made of a PE image followed by a package, and decodes the package's
 * compressed parts. ReadPeFactsInto walks the DOS, COFF, optional and section headers to find
 * where the image ends and where any certificate table lies. LocatePackageInto uses those facts to
 * find the 4-byte trailer and the package offset it holds, and ReadPackageItems then reads the
 * four length-prefixed items between that offset and the trailer. Decoding pulls compressed bytes
 * from a ByteSource and pushes output to a ByteSink, with InflateStream enforcing each block's
 * stated capacity. Damage in the file becomes a kCorrupt Status with a worded reason, keeping the
 * system code of a failed read.
 */
#include "package/package_format.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "base/byte_io.h"
#include "package/pe_layout.h"

namespace lumiset {
namespace {

// Limits on where a sane PE image keeps its headers; the field offsets are
// in pe_layout.h.
constexpr uint32_t kMaxLfanew = 64u << 10;
// Caps the section table: at 40 bytes a header, 96 sections mean a read of at most 3840 bytes.
constexpr uint16_t kMaxSections = 96;

// Size of both the input and the output buffer in InflateStream, each allocated once per stream.
constexpr size_t kInflateChunk = 64u << 10;

// Damage found while reading: `reason` says what is wrong with the file; a
// read that failed keeps the system's error code.
Status Damaged(std::string_view reason, const Status& read) {
  // The result is always kCorrupt, whatever the read's own code was, so callers see damage while
  // the system code still says why the read failed.
  return Status::Failure(StatusCode::kCorrupt, reason, "", read.system_code());
}
// For checks on values already read, where there is no system error to carry.
Status Damaged(std::string_view reason) { return Status::Corrupt(reason); }

// Reads n bytes at offset; a failure is damage described by `reason`.
Status ReadOr(ReadableFile& file, uint64_t offset, void* dst, size_t n, std::string_view reason) {
  Status read = file.ReadAt(offset, dst, n);
  // A successful read is returned as is; only a failure is reworded.
  return read ? read : Damaged(reason, read);
}

Status ReadU32At(ReadableFile& file, uint64_t offset, uint32_t* value, std::string_view reason) {
  uint8_t raw[4];
  Status read = ReadOr(file, offset, raw, sizeof raw, reason);
  // *value is left untouched when the read fails.
  if (read) *value = LoadU32(raw);
  return read;
}

bool MagicMatches(std::span<const uint8_t> bytes) {
  for (size_t i = 0; i < 4; ++i) {
    uint8_t c = bytes[i];
    // Folds lowercase ASCII to uppercase, so "tvzb" matches as well; the caller must supply at
    // least four bytes, as ParseBlockHeader does.
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    if (c != kBlockMagic[i]) return false;
  }
  return true;
}

// Damage of one item, worded in one place: "the <item> item<problem>".
Status ItemDamaged(std::string_view item, std::string_view problem, const Status& read) {
  // Example: item "picture" and problem " runs past the package" give "the picture item runs past
  // the package"; each problem starts with a space or an apostrophe so it joins directly.
  std::string reason = "the ";
  reason += item;
  reason += " item";
  reason += problem;
  return Damaged(reason, read);
}

// Reads one length-prefixed item whose bytes must lie before `end`; `name`
// says which item in a failure.
Status ReadItem(ReadableFile& file, uint64_t* pos, uint64_t end, uint32_t limit,
                std::string_view name, std::vector<uint8_t>* out) {
  // An ok status carries no system code, for failures about values rather than reads.
  const Status ok;
  uint8_t raw[4];
  // Two comparisons, so that end - *pos cannot wrap when *pos already lies past end.
  if (*pos > end || end - *pos < 4) return ItemDamaged(name, "'s length lies past the package", ok);
  if (Status read = file.ReadAt(*pos, raw, sizeof raw); !read) {
    return ItemDamaged(name, "'s length cannot be read", read);
  }
  const uint32_t length = LoadU32(raw);
  *pos += 4;
  // Checked before the resize below, so a huge stated length never allocates; a setup record
  // stating 5 MiB fails here against its 4 MiB limit.
  if (length > limit) return ItemDamaged(name, " is larger than any package holds", ok);
  // end - *pos cannot wrap here, since the length field was checked to fit before end.
  if (length > end - *pos) return ItemDamaged(name, " runs past the package", ok);
  out->resize(length);
  // A zero length leaves the item empty and reads nothing.
  if (length != 0) {
    if (Status read = file.ReadAt(*pos, out->data(), length); !read) {
      return ItemDamaged(name, " cannot be read", read);
    }
  }
  *pos += length;
  return Status::Ok();
}

// The PE reader's work; every failure is one Status return, so that the
// many checks cost a call each.
Status ReadPeFactsInto(ReadableFile& file, PeFacts& facts) {
  // Fields of facts are filled as they are found, so after a failure it may hold some of them.
  const uint64_t size = file.Size();
  uint8_t mz[2];
  // A failed read here is reported as a missing MZ header, with no system code.
  if (!file.ReadAt(0, mz, 2) || mz[0] != 'M' || mz[1] != 'Z') {
    return Damaged("the file does not start with an MZ header");
  }
  uint32_t lfanew = 0;
  if (Status read = ReadU32At(file, pe::kDosLfanew, &lfanew, "the file ends inside its DOS header");
      !read) {
    return read;
  }
  // Bounds the signature offset to 64 KiB so a garbage value cannot send reads far into the file.
  if (lfanew > kMaxLfanew) return Damaged("the PE header lies too far into the file");

  // The 4-byte signature and the 20-byte COFF header come in one 24-byte read.
  std::array<uint8_t, pe::kSignatureSize + pe::kCoffHeaderSize> coff{};
  if (Status read = ReadOr(file, lfanew, coff.data(), coff.size(), "the file ends inside its PE header");
      !read) {
    return read;
  }
  if (std::memcmp(coff.data(), "PE\0\0", 4) != 0) return Damaged("the PE signature is missing");
  const uint16_t sections = LoadU16(&coff[pe::kSignatureSize + pe::kCoffNumberOfSections]);
  const uint16_t optional_size = LoadU16(&coff[pe::kSignatureSize + pe::kCoffSizeOfOptionalHeader]);
  if (sections > kMaxSections) return Damaged("the PE header declares too many sections");

  // The optional header follows the COFF header directly, at lfanew + 24.
  const uint64_t optional_at = uint64_t{lfanew} + coff.size();
  std::vector<uint8_t> optional(optional_size);
  // Fewer than two bytes cannot hold the magic read below.
  if (optional_size < 2) return Damaged("the PE optional header is missing");
  if (Status read = ReadOr(file, optional_at, optional.data(), optional.size(),
                           "the file ends inside its PE optional header");
      !read) {
    return read;
  }
  facts.machine = LoadU16(&coff[pe::kSignatureSize + pe::kCoffMachine]);
  const uint16_t magic = LoadU16(&optional[pe::kOptMagic]);
  uint32_t directory_start = 0;
  if (magic == pe::kPe32Magic) {
    directory_start = pe::kPe32DirectoryStart;
  } else if (magic == pe::kPe32PlusMagic) {
    directory_start = pe::kPe32PlusDirectoryStart;
    facts.is_64bit = true;
  } else {
    return Damaged("the PE optional header is neither PE32 nor PE32+");
  }
  // NumberOfRvaAndSizes sits just before the directory.
  if (optional_size < directory_start) return Damaged("the PE optional header is cut short");
  // For PE32 this is bytes 92 to 95 of the optional header.
  const uint32_t directory_count = LoadU32(&optional[directory_start - 4]);
  // SizeOfHeaders counts toward the image end even when the headers read are shorter.
  const uint64_t header_end = LoadU32(&optional[pe::kOptSizeOfHeaders]);
  // The certificate entry is the fifth directory entry: 96 + 4 * 8 = 128 bytes into a PE32
  // optional header, 144 into a PE32+ one.
  const uint32_t entry = directory_start + pe::kCertificateDirectory * pe::kDirectoryEntrySize;
  // Only when the directory has that entry and the optional header holds all 8 of its bytes;
  // otherwise the certificate fields stay 0, which reads as unsigned.
  if (directory_count > pe::kCertificateDirectory &&
      entry + pe::kDirectoryEntrySize <= optional_size) {
    facts.cert_offset = LoadU32(&optional[entry]);
    facts.cert_size = LoadU32(&optional[entry + 4]);  // its size follows its offset
    // The entry's offset within the file, not within the optional header.
    facts.cert_entry_offset = static_cast<uint32_t>(optional_at + entry);
  }

  uint64_t image_end = std::max<uint64_t>(header_end, optional_at + optional_size);
  // The section table follows the optional header directly.
  std::vector<uint8_t> table(size_t{sections} * pe::kSectionHeaderSize);
  if (!table.empty()) {
    if (Status read = ReadOr(file, optional_at + optional_size, table.data(), table.size(),
                             "the file ends inside its section table");
        !read) {
      return read;
    }
  }
  image_end = std::max<uint64_t>(image_end, optional_at + optional_size + table.size());
  for (uint16_t i = 0; i < sections; ++i) {
    const uint8_t* s = &table[size_t{i} * pe::kSectionHeaderSize];
    const uint64_t raw_size = LoadU32(s + pe::kSectionSizeOfRawData);
    const uint64_t raw_pointer = LoadU32(s + pe::kSectionPointerToRawData);
    // Sections without raw data take no file space, so their pointer is ignored; a section at
    // 0x400 with 0x200 raw bytes moves image_end to at least 0x600, and the 64-bit sum cannot
    // wrap.
    if (raw_size != 0) image_end = std::max(image_end, raw_pointer + raw_size);
  }
  if (image_end > size) return Damaged("the program's sections run past the end of the file");
  facts.image_end = image_end;
  return Status::Ok();
}

Status LocatePackageInto(ReadableFile& file, PackageLocation& where) {
  // PE failures are passed on unchanged.
  if (Status read = ReadPeFactsInto(file, where.pe); !read) return read;
  const PeFacts* pe = &where.pe;
  const uint64_t size = file.Size();
  // Without a signature the trailer ends the file; with one it ends just
  // before the certificate table.
  const uint64_t trailer_end = pe->cert_offset != 0 ? pe->cert_offset : size;
  // A certificate offset past the file's end means its directory entry is damaged.
  if (trailer_end > size) return Damaged("the signature's table lies past the end of the file");
  // At least the trailer must fit after the image: with image_end 0x8000, an unsigned file of
  // 0x8003 bytes fails here.
  if (trailer_end < pe->image_end + kTrailerSize) {
    return Damaged("no package follows the program");
  }
  where.trailer_offset = trailer_end - kTrailerSize;
  uint32_t p = 0;
  if (Status read = ReadU32At(file, where.trailer_offset, &p, "the package's trailer cannot be read");
      !read) {
    return read;
  }
  where.package_offset = p;
  // The package must start at or after the image end and leave room for its four 4-byte lengths
  // before the trailer, that is P + 16 <= T.
  if (where.package_offset < where.pe.image_end ||
      where.package_offset + kPackageLengthFields * 4 > where.trailer_offset) {
    return Damaged("the trailer points outside the package");
  }
  return Status::Ok();
}

}  // namespace

// The Into forms return a plain Status from each check; only the success path builds the StatusOr.
StatusOr<PeFacts> ReadPeFacts(ReadableFile& file) {
  PeFacts facts;
  if (Status read = ReadPeFactsInto(file, facts); !read) return read;
  return facts;
}

StatusOr<PackageLocation> LocatePackage(ReadableFile& file) {
  PackageLocation where;
  if (Status read = LocatePackageInto(file, where); !read) return read;
  return where;
}

StatusOr<PackageItems> ReadPackageItems(ReadableFile& file, const PackageLocation& where) {
  PackageItems items;
  uint64_t pos = where.package_offset;
  const uint64_t end = where.trailer_offset;
  // The table lists the items in the same order as FramePackage writes them, and each read
  // advances pos past its item.
  const struct {
    std::string_view name;
    uint32_t limit;
    std::vector<uint8_t>* out;
  } fields[] = {
      {"setup record", kMaxRecordItem, &items.record_item},
      {"picture", kMaxPictureItem, &items.picture_item},
      {"uninstaller", kMaxUninstallerItem, &items.uninstaller_item},
      {"companion program", kMaxCompanionItem, &items.companion_item},
  };
  for (const auto& field : fields) {
    if (Status read = ReadItem(file, &pos, end, field.limit, field.name, field.out); !read) {
      return read;
    }
  }
  // What follows the fourth item up to the trailer is the screensaver block and its zero padding.
  items.data_offset = pos;
  items.data_end = end;
  return items;
}

bool SpanSource::Read(uint8_t* dst, size_t max, size_t* got) {
  // pos_ never passes the span's size, so this cannot wrap; once all bytes are given n is 0, which
  // signals the end of the data.
  const size_t n = std::min(max, bytes_.size() - pos_);
  if (n != 0) std::memcpy(dst, bytes_.data() + pos_, n);
  pos_ += n;
  *got = n;
  return true;
}

bool FileRegionSource::Read(uint8_t* dst, size_t max, size_t* got) {
  // Clamps to zero when pos_ lies past end_, so such a region reads as empty.
  const uint64_t left = end_ > pos_ ? end_ - pos_ : 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(max, left));
  *got = 0;
  if (n != 0) {
    // failure_ is overwritten on each non-empty read and is ok again after one that succeeds.
    failure_ = file_.ReadAt(pos_, dst, n);
    if (!failure_) return false;
  }
  pos_ += n;
  *got = n;
  return true;
}

DecodeStatus InflateStream(ByteSource& source, ByteSink& sink, uint64_t capacity) {
  // Closer releases zlib's state on every return, including the early ones inside the loop.
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return DecodeStatus::kCorrupt;
  struct Closer {
    z_stream* zs;
    ~Closer() { inflateEnd(zs); }
  } closer{&zs};

  std::vector<uint8_t> in(kInflateChunk);
  std::vector<uint8_t> out(kInflateChunk);
  uint64_t produced = 0;
  bool input_done = false;
  for (;;) {
    // Refills only once zlib has used all input; after the source reports 0 bytes it is never
    // asked again.
    if (zs.avail_in == 0 && !input_done) {
      size_t got = 0;
      if (!source.Read(in.data(), in.size(), &got)) return DecodeStatus::kReadFailed;
      if (got == 0) input_done = true;
      zs.next_in = in.data();
      zs.avail_in = static_cast<uInt>(got);
    }
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    // Decoding stops at the stream's end, so bytes after it may stay unread in the input buffer.
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const size_t have = out.size() - zs.avail_out;
    if (have != 0) {
      // Checked before writing, so the sink never receives bytes past capacity: with capacity 100
      // and 90 produced, a 20-byte chunk returns kOverflow with only 90 written.
      if (have > capacity - produced) return DecodeStatus::kOverflow;
      if (!sink.Write(out.data(), have)) return DecodeStatus::kWriteFailed;
      produced += have;
    }
    if (rc == Z_STREAM_END) return DecodeStatus::kOk;
    if (rc == Z_BUF_ERROR) {
      // No progress possible: the input ran out before the stream ended.
      if (input_done && zs.avail_in == 0) return DecodeStatus::kCorrupt;
      // Otherwise more input or output room on the next pass lets zlib continue.
      continue;
    }
    if (rc != Z_OK) return DecodeStatus::kCorrupt;
    // Stops a loop that would spin forever when zlib reports Z_OK but no input remains and no
    // output appears.
    if (input_done && zs.avail_in == 0 && have == 0) return DecodeStatus::kCorrupt;
  }
}

std::optional<BlockHeader> ParseBlockHeader(std::span<const uint8_t> block) {
  if (block.size() < kBlockHeaderSize || !MagicMatches(block)) return std::nullopt;
  // The capacity follows the 4-byte magic.
  return BlockHeader{LoadU32(block.data() + 4)};
}

DecodeStatus DecodeBlock(std::span<const uint8_t> block, ByteSink& sink, uint32_t max_capacity) {
  std::optional<BlockHeader> header = ParseBlockHeader(block);
  if (!header) return DecodeStatus::kBadHeader;
  // Rejected before any decoding, so a capacity over the caller's limit never runs.
  if (header->capacity > max_capacity) return DecodeStatus::kTooLarge;
  // The zlib stream begins right after the 8-byte header.
  SpanSource source(block.subspan(kBlockHeaderSize));
  return InflateStream(source, sink, header->capacity);
}

Status WriteBlockToFile(Platform& platform, std::span<const uint8_t> block,
                        const std::string& path, uint32_t max_capacity) {
  // A first decode into a counting sink proves the whole stream good before the file is created;
  // the block is then decoded a second time into the file.
  CountingSink check;
  if (DecodeBlock(block, check, max_capacity) != DecodeStatus::kOk) {
    return Status::Failure("decode the damaged block for", path, 0);
  }
  StatusOr<std::unique_ptr<WritableFile>> created =
      platform.CreateForWrite(path, /*create_new=*/false);
  if (!created) return created.status();
  std::unique_ptr<WritableFile> file = std::move(created).value();
  FileSink sink(*file);
  const DecodeStatus decoded = DecodeBlock(block, sink, max_capacity);
  // A write failure is taken first, since it carries the system's reason; a decode failure is used
  // only when the writes succeeded.
  Status written = sink.failure();
  if (written && decoded != DecodeStatus::kOk) written = Status::Failure("decode", path, 0);
  // Close runs even after a failure, so the handle is released before the file is removed.
  const Status closed = file->Close();
  if (written && closed) return Status::Ok();
  file.reset();
  platform.RemoveFile(path).IgnoreError();
  // Returns the write or decode failure if there is one, else the close failure.
  return written ? closed : written;
}

DecodeStatus InflateRecordItem(std::span<const uint8_t> item, ByteSink& sink,
                               std::optional<uint32_t>* capacity) {
  // Too short to hold the 4-byte capacity.
  if (item.size() < kRecordHeaderSize) return DecodeStatus::kBadHeader;
  *capacity = LoadU32(item.data());
  // *capacity is already set here, so a caller sees it even on kTooLarge.
  if (**capacity > kMaxRecordDecoded) return DecodeStatus::kTooLarge;
  SpanSource source(item.subspan(kRecordHeaderSize));
  return InflateStream(source, sink, **capacity);
}

StatusOr<std::vector<uint8_t>> DecodeRecord(std::span<const uint8_t> item) {
  VectorSink sink;
  std::optional<uint32_t> capacity;
  // Every outcome other than kOk, kBadHeader and kTooLarge becomes the same "does not decode"
  // damage.
  switch (InflateRecordItem(item, sink, &capacity)) {
    case DecodeStatus::kOk:
      return std::move(sink.bytes());
    case DecodeStatus::kBadHeader:
      return Damaged("the setup record is cut short");
    case DecodeStatus::kTooLarge:
      return Damaged("the setup record is larger than any package holds");
    default:
      return Damaged("the setup record does not decode");
  }
}

}  // namespace lumiset
