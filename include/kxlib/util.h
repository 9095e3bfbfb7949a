// File-name and random-number helpers of the API object that need no window:
// they build and are tested without Windows.
#pragma once

#include <string>

namespace KXL {

struct UtilApi {
  // The part after the last '.'; empty when the name has no '.' or its last
  // '.' is its first character. Dots in folder names count like any other.
  std::string FileExtGet(const char* name) const;
  // The name up to its last '.', or the whole name (same rule as FileExtGet).
  std::string FileExtCut(const char* name) const;
  // n > 0: the C run time's next rand() mod n; n <= 0: 0 without drawing.
  int RandomIntGet(int n) const;
  // x <= 0: 0. Otherwise a whole part 0..(int)x drawn first, then a fraction in
  // steps of 0.001 below x's own fraction: RandomFloatGet(2.5) is w + k/1000,
  // w in 0..2, k in 0..499.
  float RandomFloatGet(float x) const;
};

}  // namespace KXL
