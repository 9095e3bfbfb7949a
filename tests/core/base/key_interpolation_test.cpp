#include "core/base/key_interpolation.h"

#include <gtest/gtest.h>

namespace KXL {
namespace {

struct Case {
  float p0, p1, p2, p3, t, expected;
};

TEST(CatmullRom, ValuesOfTheCurve) {
  const Case cases[] = {
      {-7, 3, 11, 40, 0.0f, 3},        // t = 0 is the current key whatever the neighbours
      {-7, 3, 11, 40, 1.0f, 11},       // t = 1 is the next key
      {2.5f, 2.5f, 2.5f, 2.5f, 0.37f, 2.5f},
      {0, 0, 1, 1, 0.5f, 0.5f},
      {0, 0, 10, 20, 0.5f, 4.375f},    // not the straight line (5)
      {0, 0, 10, 10, 0.25f, 2.03125f}, // tangents 5 and 5; the line would give 2.5
      {0, 0, 10, 10, 1.5f, 7.5f},      // past the next key it extrapolates the cubic
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CatmullRom(c.p0, c.p1, c.p2, c.p3, c.t), c.expected)
        << c.p0 << " " << c.p1 << " " << c.p2 << " " << c.p3 << " t=" << c.t;
  }
}

}  // namespace
}  // namespace KXL
