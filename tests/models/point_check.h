// Points placed by the library's row-vector matrices, in double precision,
// and their comparison with a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "kxlib/math.h"

namespace KXL {
namespace testing_points {

struct D3 {
  double x, y, z;
};

inline D3 FromVec(Vec3 v) { return D3{v.x, v.y, v.z}; }
inline D3 Add(D3 a, D3 b) { return D3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline D3 Sub(D3 a, D3 b) { return D3{a.x - b.x, a.y - b.y, a.z - b.z}; }

// p x m for the row vector (p, 1), without division by w.
inline D3 Apply(const Mat4& m, D3 p) {
  return D3{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

inline ::testing::AssertionResult Near(D3 a, D3 b, double tol = 2e-5) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << ")";
}

}  // namespace testing_points
}  // namespace KXL
