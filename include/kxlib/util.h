// File-name and random-number helpers of the API object that need no window:
// they build and are tested without Windows.
#pragma once

#include <string>

namespace KXL {

struct UtilApi {
  // The part after the last '.'; empty when the name has no '.' or its last
  // '.' is its first character. Dots in folder names count like any other:
  // the extension of "a.b\c" is "b\c". A null name gives "".
  std::string FileExtGet(const char* name) const;
  // The name up to its last '.' (the dot excluded), or the whole name by the
  // same rule as FileExtGet. A null name gives "".
  std::string FileExtCut(const char* name) const;
  // n > 0: the C run time's next rand() mod n, 0..n-1; n <= 0: 0 without
  // drawing from the generator.
  int RandomIntGet(int n) const;
  // x <= 0 (or not a number): 0. Otherwise a whole part 0..(int)x drawn
  // first, then a fraction in steps of 0.001 strictly below x's own fraction:
  // RandomFloatGet(2.5) is w + k/1000 with w in 0..2 and k in 0..499.
  float RandomFloatGet(float x) const;
};

}  // namespace KXL
