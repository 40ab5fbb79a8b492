#pragma once

#include <cstdint>

namespace lumiset {

// The process exit codes a script or a deployment tool reads, of the
// installer and of the default uninstaller alike.
inline constexpr int32_t kExitSucceeded = 0;  // installed, uninstalled, or nothing to do
inline constexpr int32_t kExitFailed = 1;     // failed, stopped, cancelled or declined
inline constexpr int32_t kExitDamaged = 2;    // the installer's package cannot be read

}  // namespace lumiset
