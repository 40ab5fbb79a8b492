#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lumipack {

// A path from UTF-8 and back: every message and manifest speaks UTF-8,
// whatever the system's own path encoding is.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

}  // namespace lumipack
