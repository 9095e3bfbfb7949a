#include "kxlib/util.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace KXL {
namespace {

// Index of the last '.', or 0 when there is none. A dot at index 0 (".x")
// names a file without an extension, so it counts as none as well.
size_t LastDot(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot ? static_cast<size_t>(dot - name) : 0;
}

}  // namespace

std::string UtilApi::FileExtGet(const char* name) const {
  if (!name) return std::string();
  const size_t length = std::strlen(name);
  const size_t dot = LastDot(name);
  if (dot == 0) return std::string();
  return std::string(name + dot + 1, length - dot - 1);
}

std::string UtilApi::FileExtCut(const char* name) const {
  if (!name) return std::string();
  const size_t length = std::strlen(name);
  const size_t dot = LastDot(name);
  return std::string(name, dot == 0 ? length : dot);
}

int UtilApi::RandomIntGet(int n) const {
  if (n <= 0) return 0;
  return std::rand() % n;
}

float UtilApi::RandomFloatGet(float x) const {
  // `!(x > 0)` also turns away NaN, whose conversion to int is undefined.
  if (!(x > 0.0f)) return 0.0f;
  // Values from 2^31 up (and infinity) do not fit an int; the generator tops
  // out at 32767 anyway, so they draw as the largest whole part with no
  // fraction.
  int n;
  float f;
  if (x >= 2147483648.0f) {
    n = INT_MAX - 1;
    f = 0.0f;
  } else {
    n = static_cast<int>(x);
    f = x - static_cast<float>(n);
  }
  const int whole = n > 0 ? RandomIntGet(n + 1) : 0;
  // The fraction in thousandths, computed in float like the value it comes
  // from: 0.009f * 1000 rounds to 9 here.
  const int m = static_cast<int>(f * 1000.0f);
  const int thousandths = (f > 0.0f && m > 0) ? std::rand() % m : 0;
  return static_cast<float>(whole + thousandths * 0.001);
}

}  // namespace KXL
