/*
 * Serves batches of byte ranges either from a file read in place or from what a zlib stream inside
 * it decodes to. Both readers first size each output to the part of its range that lies inside the
 * file or the decoded stream, so a range past the end comes back empty. The inflating reader hands
 * those outputs to a RangeSink, which the decoder writes into from the stream's start. The sink
 * copies each overlapping piece and asks the decoder to stop at the furthest needed byte, so one
 * inflation serves the whole batch.
 */
#include "host/range_reader.h"

#include <algorithm>
#include <cstring>

#include "package/package_format.h"

namespace lumipack {
namespace {

// The part of `range` that lies inside a file of `size` bytes.
uint64_t ClippedSize(const ByteRange& range, uint64_t size) {
  // A range that starts at or past the end gets nothing. Otherwise it is cut at the end: size 100
  // and range {90, 20} give min(20, 10) = 10 bytes.
  if (range.offset >= size) return 0;
  return std::min<uint64_t>(range.size, size - range.offset);
}

// Copies the decoded bytes that fall into the ranges and asks the decoder to
// stop once the last range is complete.
class RangeSink final : public lumiset::ByteSink {
 public:
  RangeSink(std::span<const ByteRange> ranges, std::vector<std::vector<uint8_t>>& out)
      : ranges_(ranges), out_(out) {
    for (size_t i = 0; i < ranges_.size(); ++i) {
      // The target is the furthest end of the outputs as already clipped, not of the ranges asked
      // for, so a range cut short never waits for bytes that never come. Empty outputs do not
      // count: a batch of only empty ones leaves last_end_ at 0 and is complete at once.
      if (!out_[i].empty()) last_end_ = std::max(last_end_, ranges_[i].offset + out_[i].size());
    }
  }

  bool Write(const uint8_t* src, size_t n) override {
    const uint64_t start = position_;
    const uint64_t end = position_ + n;
    for (size_t i = 0; i < ranges_.size(); ++i) {
      // The overlap of this write's window [start, end) with range i's clipped window. For
      // example, 100 bytes at position 1000 against range {1050, 80} give from 1050 and to 1100,
      // so 50 bytes go to out[i][0] from src[50].
      const uint64_t from = std::max(start, ranges_[i].offset);
      const uint64_t to = std::min(end, ranges_[i].offset + out_[i].size());
      if (from < to) {
        std::memcpy(out_[i].data() + (from - ranges_[i].offset), src + (from - start),
                    static_cast<size_t>(to - from));
      }
    }
    position_ = end;
    // Returning false asks the decoder to stop, so nothing past the last needed byte is decoded.
    return position_ < last_end_;
  }

  // Whether every range has all its bytes.
  bool Complete() const { return position_ >= last_end_; }

 private:
  std::span<const ByteRange> ranges_;
  std::vector<std::vector<uint8_t>>& out_;
  uint64_t position_ = 0;
  uint64_t last_end_ = 0;
};

}  // namespace

bool FileRangeReader::Read(std::span<const ByteRange> ranges,
                           std::vector<std::vector<uint8_t>>& out) {
  const uint64_t size = file_.Size();
  // Replaces whatever `out` held before. A failed read below returns false at once, with `out`
  // only partly filled.
  out.assign(ranges.size(), {});
  for (size_t i = 0; i < ranges.size(); ++i) {
    out[i].resize(static_cast<size_t>(ClippedSize(ranges[i], size)));
    if (!out[i].empty() && !file_.ReadAt(ranges[i].offset, out[i].data(), out[i].size())) {
      return false;
    }
  }
  return true;
}

bool InflatedRangeReader::Read(std::span<const ByteRange> ranges,
                               std::vector<std::vector<uint8_t>>& out) {
  out.assign(ranges.size(), {});
  for (size_t i = 0; i < ranges.size(); ++i) {
    out[i].resize(static_cast<size_t>(ClippedSize(ranges[i], decoded_size_)));
  }
  RangeSink sink(ranges, out);
  // Nothing is asked for inside the stream, so it is not opened.
  if (sink.Complete()) return true;
  lumiset::FileRegionSource source(file_, offset_, end_);
  const lumiset::DecodeStatus status = lumiset::InflateStream(source, sink, decoded_size_);
  // A write failure is how the sink stops the decoder early, so it counts as success when every
  // range is filled. A stream that is damaged or ends before last_end_ leaves Complete false.
  return sink.Complete() &&
         (status == lumiset::DecodeStatus::kOk || status == lumiset::DecodeStatus::kWriteFailed);
}

}  // namespace lumipack
