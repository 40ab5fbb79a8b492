#pragma once

namespace lumipack {

// Exit codes: success, bad input (a file, a value or an installer), and a
// command line that does not parse.
inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitUsage = 2;

}  // namespace lumipack
