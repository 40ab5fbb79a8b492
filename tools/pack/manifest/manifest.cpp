/*
 * Answers where a manifest value came from for messages, and converts colours between "#RRGGBB"
 * text and the 0x00BBGGRR integers the Manifest stores.
 */
#include "manifest/manifest.h"

#include <cstdio>

namespace lumipack {

std::string Manifest::OriginOf(const std::string& key) const {
  auto it = origins.find(key);
  // A key nothing set has no origin and is named bare.
  if (it == origins.end()) return key;
  // A command-line option names itself; a manifest line needs the key.
  if (!it->second.option.empty()) return it->second.option;
  return it->second.file + ":" + std::to_string(it->second.line) + ": " + key;
}

Place Manifest::PlaceOf(const std::string& key) const {
  auto it = origins.find(key);
  // Command-line values have no file position, so their Place carries only the key with line and
  // column 0.
  if (it == origins.end() || !it->second.option.empty()) return Place{{}, 0, 0, key};
  return Place{it->second.file, it->second.line, it->second.column, key};
}

std::optional<uint32_t> ParseColour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  uint32_t rgb = 0;
  for (char c : text.substr(1)) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    rgb = rgb << 4 | digit;
  }
  const uint32_t r = rgb >> 16;
  const uint32_t g = (rgb >> 8) & 0xFF;
  const uint32_t b = rgb & 0xFF;
  // For "#FF8000": rgb is 0xFF8000, r 0xFF, g 0x80, b 0x00, and the result 0x000080FF.
  return b << 16 | g << 8 | r;
}

std::string FormatColour(uint32_t colour) {
  // Eight bytes: "#", six hex digits and the terminating NUL.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF,
                (colour >> 16) & 0xFF);
  return text;
}

}  // namespace lumipack
