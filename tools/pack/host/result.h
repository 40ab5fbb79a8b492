#pragma once

#include "base/status.h"

namespace lumipack {

// lumipack's outcomes are the installer's: a Status says why a step failed,
// its message names the file or value and the problem for the user, and its
// place points at them apart (the manifest line and key); a Result is a
// value or the Status that says why there is none.
using lumiset::Place;
using lumiset::Status;
template <typename T>
using Result = lumiset::StatusOr<T>;

}  // namespace lumipack
