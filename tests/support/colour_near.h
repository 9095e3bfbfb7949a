// Comparing the pixels a device drew with the colours expected, within the
// rounding of its arithmetic.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace kxtest {

// True when every channel of the 0xRRGGBB values `a` and `b` differs by at
// most `tolerance`.
inline bool ColourNear(uint32_t a, uint32_t b, int tolerance = 2) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

}  // namespace kxtest
