/*
 * Recognises the default uninstaller by the header's marker stored as UTF-16LE, and makes a copy
 * of a program that asks for no administrator rights. IsDefaultUninstaller searches a program's
 * raw bytes, while BlockHoldsDefaultUninstaller streams a compressed block through DecodeBlock
 * into MarkerSink, which searches as the bytes arrive.
 */
#include "package/default_uninstaller.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "package/package_format.h"

namespace lumiset {
namespace {

// The marker as it lies in the resources: UTF-16, little-endian.
std::vector<uint8_t> WideMarker() {
  const std::string_view marker = LUMISET_DEFAULT_UNINSTALLER_MARKER;
  std::vector<uint8_t> wide;
  wide.reserve(marker.size() * 2);
  for (char c : marker) {
    // Each 8-bit character becomes itself followed by a zero byte, which is its UTF-16LE unit for
    // ASCII text: the 42-character marker gives 84 bytes.
    wide.push_back(static_cast<uint8_t>(c));
    wide.push_back(0);
  }
  return wide;
}

// Looks for the marker in a stream of decoded bytes, keeping only the
// bytes that may begin a match across two writes.
class MarkerSink final : public ByteSink {
 public:
  MarkerSink() : marker_(WideMarker()) {}
  bool Write(const uint8_t* src, size_t n) override {
    if (found_) return true;
    window_.insert(window_.end(), src, src + n);
    found_ = std::search(window_.begin(), window_.end(), marker_.begin(), marker_.end()) !=
             window_.end();
    // Keeping the last marker.size() - 1 bytes (83 here) lets a marker split across two writes be
    // found on the next write, without the window growing.
    const size_t keep = marker_.size() - 1;
    if (window_.size() > keep) window_.erase(window_.begin(), window_.end() - static_cast<long>(keep));
    return true;
  }
  bool found() const { return found_; }

 private:
  std::vector<uint8_t> marker_;
  std::vector<uint8_t> window_;
  bool found_ = false;
};

}  // namespace

bool IsDefaultUninstaller(std::span<const uint8_t> program) {
  const std::vector<uint8_t> marker = WideMarker();
  return std::search(program.begin(), program.end(), marker.begin(), marker.end()) !=
         program.end();
}

bool BlockHoldsDefaultUninstaller(std::span<const uint8_t> block, uint32_t max_capacity) {
  MarkerSink sink;
  // The block must decode in full as well: a marker found in a block that later fails to decode
  // still gives false.
  return DecodeBlock(block, sink, max_capacity) == DecodeStatus::kOk && sink.found();
}

std::vector<uint8_t> WithUsersRights(std::span<const uint8_t> program) {
  std::vector<uint8_t> copy(program.begin(), program.end());
  constexpr std::string_view kAdministrator = "level=\"requireAdministrator\"";
  constexpr std::string_view kUser = "level=\"asInvoker\"";
  const auto at = std::search(copy.begin(), copy.end(), kAdministrator.begin(), kAdministrator.end());
  if (at == copy.end()) return copy;
  // kUser is 17 bytes and kAdministrator 28, so the copy overwrites 17 bytes and blanks the other
  // 11; the image keeps its size, and only the first occurrence changes.
  std::fill(std::copy(kUser.begin(), kUser.end(), at), at + kAdministrator.size(), ' ');
  return copy;
}

}  // namespace lumiset
