/*
 * Finds the process-wide application manifest (resource type 24, id 1) in a PE file and pulls its
 * requested execution level out of it. ReadApplicationManifest reads a fixed header window and
 * then only the resource section's file range, parses the entries and returns the text of the
 * first match. It returns an empty optional when there is no resource directory or no match.
 * RequestedExecutionLevel uses a light text scan, not an XML parse: comments are dropped, the
 * element name is searched, and its "level" attribute is read.
 */
#include "pe/app_manifest.h"

#include <algorithm>

#include "pe/pe_dependencies.h"
#include "pe/pe_resources.h"

namespace lumipack {
namespace {

constexpr uint16_t kManifestType = 24;  // RT_MANIFEST
// The manifest the loader applies to the process itself.
constexpr uint16_t kProcessManifestId = 1;

std::string TextOf(const std::vector<uint8_t>& data) {
  std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  // A UTF-8 byte-order mark is stripped.
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) {
    // UTF-16LE: what a level is written with is ASCII.
    std::string text;
    // Each UTF-16LE unit keeps its low byte when the high byte is zero and otherwise becomes '?';
    // a trailing odd byte is dropped. "l\0e\0" becomes "le".
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text.push_back(bytes[i + 1] == 0 ? bytes[i] : '?');
    }
    return text;
  }
  // Text without either mark is returned byte for byte.
  return std::string(bytes);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Any character except whitespace, '=', '/', '<' and '>' counts, so prefixes with ':' stay inside
// one name.
bool IsNameChar(char c) { return !IsSpace(c) && c != '=' && c != '/' && c != '>' && c != '<'; }

// The text without its <!-- comments -->; an unclosed one runs to the end.
std::string WithoutComments(std::string_view text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find("<!--", at);
    // With no further "<!--", substr(at, npos) keeps the rest of the text.
    out.append(text.substr(at, open == std::string_view::npos ? open : open - at));
    if (open == std::string_view::npos) break;
    const size_t close = text.find("-->", open + 4);
    // An unclosed comment drops everything after its opening.
    if (close == std::string_view::npos) break;
    at = close + 3;
  }
  return out;
}

// The value of attribute `wanted` in the tag whose attributes start at
// `at`, or nullopt at the tag's end.
std::optional<std::string> AttributeOf(std::string_view text, size_t at, std::string_view wanted) {
  // Walks name="value" pairs in order and stops with nullopt at '>', '/', a missing '=' or an
  // unclosed quote. Values are returned raw, with no entity decoding.
  while (at < text.size()) {
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at >= text.size() || !IsNameChar(text[at])) return std::nullopt;
    const size_t name_start = at;
    while (at < text.size() && IsNameChar(text[at])) ++at;
    const std::string_view name = text.substr(name_start, at - name_start);
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at >= text.size() || text[at] != '=') return std::nullopt;
    ++at;
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return std::nullopt;
    // The value ends at the next quote of the same kind as the opening one, so 'a"b' holds a".
    const size_t close = text.find(text[at], at + 1);
    if (close == std::string_view::npos) return std::nullopt;
    if (name == wanted) return std::string(text.substr(at + 1, close - at - 1));
    at = close + 1;
  }
  return std::nullopt;
}

}  // namespace

Result<std::optional<std::string>> ReadApplicationManifest(RangeReader& program) {
  std::vector<std::vector<uint8_t>> got;
  const ByteRange headers_range{0, kPeHeadersWindow};
  if (!program.Read({&headers_range, 1}, got)) return Status::Failure("cannot be read");
  const std::optional<PeHeaders> headers = ParsePeHeaders(got[0]);
  if (!headers) return Status::Failure("is not a PE image");
  const uint32_t rva = headers->Directory(kResourceDirectoryIndex).rva;
  // An RVA of zero means no resource directory, which is not an error.
  if (rva == 0) return std::optional<std::string>();
  // The range is capped at kMaxResourceSectionBytes.
  const std::optional<ByteRange> range = headers->FileRangeAt(rva, kMaxResourceSectionBytes);
  if (!range) return Status::Failure("its resources lie outside its sections");
  if (!program.Read({&*range, 1}, got)) return Status::Failure("cannot be read");
  Result<std::vector<ResourceEntry>> entries = ParseResourceSection(got[0], rva);
  if (!entries)
    return Status::Failure("its resources cannot be read: " + entries.status().message());
  for (const ResourceEntry& e : *entries) {
    // Both type and name must be numeric ids, so named entries are skipped; the resource language
    // is not checked and the first match wins.
    if (e.type.name.empty() && e.type.id == kManifestType && e.name.name.empty() &&
        e.name.id == kProcessManifestId) {
      return std::optional<std::string>(TextOf(e.data));
    }
  }
  return std::optional<std::string>();
}

std::optional<std::string> RequestedExecutionLevel(std::string_view manifest) {
  const std::string text = WithoutComments(manifest);
  constexpr std::string_view kElement = "requestedExecutionLevel";
  for (size_t at = text.find(kElement); at != std::string::npos;
       at = text.find(kElement, at + 1)) {
    // "<requestedExecutionLevel" or "<prefix:requestedExecutionLevel".
    size_t start = at;
    // For a prefix, steps back over its name characters; in "<asm:requestedExecutionLevel" start
    // moves to the 'a' of asm.
    if (start > 0 && text[start - 1] == ':') {
      --start;
      while (start > 0 && IsNameChar(text[start - 1]) && text[start - 1] != ':') --start;
    }
    const size_t end = at + kElement.size();
    // A '<' must sit right before the name and a non-name character right after it, so
    // "requestedExecutionLevels" and matches inside attribute text are skipped.
    if (start == 0 || text[start - 1] != '<' || end >= text.size() || IsNameChar(text[end])) {
      continue;
    }
    // Returns at the first real element even when it has no level attribute, giving nullopt.
    return AttributeOf(text, end, "level");
  }
  return std::nullopt;
}

}  // namespace lumipack
