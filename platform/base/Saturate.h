// Wide intermediate results brought back into the 32-bit words the program
// keeps: a value beyond the range stops at its end instead of wrapping round.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace plat {

constexpr int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace plat
