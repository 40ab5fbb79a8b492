#pragma once

#include <cstdint>

namespace lumipack {

// Size limits on the inputs, checked before they are read. The picture,
// uninstaller and companion limits are the installer's own.
inline constexpr uint64_t kMaxStubBytes = 64u << 20;
inline constexpr uint64_t kMaxScreensaverBytes = 1u << 30;
inline constexpr uint64_t kMaxTextFileBytes = 1u << 20;

}  // namespace lumipack
