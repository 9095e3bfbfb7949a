// The vector, quaternion and matrix helpers, without Windows.
#include "kxlib/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

using KXL::Mat4;
using KXL::Quat;
using KXL::Vec3;

const KXL::MathApi kMath;

Mat4 FromRows(std::initializer_list<float> values) {
  Mat4 m{};
  int i = 0;
  for (float v : values) {
    m.m[i / 4][i % 4] = v;
    ++i;
  }
  return m;
}

Mat4 Identity() {
  Mat4 m;
  kMath.Mat_Identity(&m);
  return m;
}

Vec3 Apply(const Mat4& m, Vec3 p) {
  Vec3 out;
  kMath.Vec3_Transform(&out, p.x, p.y, p.z, m);
  return out;
}

std::string Show(const Mat4& m) {
  std::string s;
  char buf[64];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(buf, sizeof(buf), "\n  %g %g %g %g", m.m[i][0], m.m[i][1], m.m[i][2], m.m[i][3]);
    s += buf;
  }
  return s;
}

::testing::AssertionResult MatNear(const Mat4& a, const Mat4& b, float tol) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= tol)) {
        return ::testing::AssertionFailure()
               << "differ at [" << i << "][" << j << "]:" << Show(a) << "\nvs" << Show(b);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Exact equality (0 and -0 count as equal).
::testing::AssertionResult MatEq(const Mat4& a, const Mat4& b) { return MatNear(a, b, 0.0f); }

::testing::AssertionResult VecNear(Vec3 a, Vec3 b, float tol) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << ")";
}

::testing::AssertionResult QuatNear(Quat a, Quat b, float tol) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol &&
      std::fabs(a.w - b.w) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", "
         << b.y << ", " << b.z << ", " << b.w << ")";
}

Mat4 Mul(const Mat4& a, const Mat4& b) {
  Mat4 r;
  kMath.Mat_Multiply(&r, a, b);
  return r;
}

Mat4 RotX(float d) {
  Mat4 m;
  kMath.Mat_RotationX(&m, d);
  return m;
}
Mat4 RotY(float d) {
  Mat4 m;
  kMath.Mat_RotationY(&m, d);
  return m;
}
Mat4 RotZ(float d) {
  Mat4 m;
  kMath.Mat_RotationZ(&m, d);
  return m;
}
Mat4 RotQ(Quat q) {
  Mat4 m;
  kMath.Mat_RotationQuat(&m, q);
  return m;
}
Mat4 Euler(float tx, float ty, float tz, float a, float b, float c, float sx, float sy, float sz) {
  Mat4 m;
  kMath.Mat_EulerSRT(&m, tx, ty, tz, a, b, c, sx, sy, sz);
  return m;
}
Mat4 Inverse(const Mat4& m) {
  Mat4 r;
  kMath.Mat_Inverse(&r, m);
  return r;
}

Quat RandomUnitQuat(std::mt19937& rng) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  Quat q{u(rng), u(rng), u(rng), u(rng)};
  kMath.Quat_Normalize(&q);
  return q;
}

constexpr float kEps = 1e-6f;
constexpr float kTwoPiForTests = 6.2831855f;

// ---------------------------------------------------------------------------
// Axis rotations

TEST(MathRotation, QuarterTurnsMoveAxesAsDocumented) {
  struct Case {
    const char* name;
    Mat4 (*rot)(float);
    Vec3 in, out;
  } cases[] = {
      {"Y(90)", RotY, {0, 0, 1}, {1, 0, 0}},
      {"X(90)", RotX, {0, 1, 0}, {0, 0, 1}},
      {"Z(90)", RotZ, {1, 0, 0}, {0, 1, 0}},
      // The other axes follow the same hand.
      {"Y(90) x", RotY, {1, 0, 0}, {0, 0, -1}},
      {"X(90) z", RotX, {0, 0, 1}, {0, -1, 0}},
      {"Z(90) y", RotZ, {0, 1, 0}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(VecNear(Apply(c.rot(90.0f), c.in), c.out, kEps));
  }
}

TEST(MathRotation, ZeroDegreesIsExactlyTheIdentity) {
  for (float d : {0.0f, -0.0f}) {
    EXPECT_TRUE(MatEq(RotX(d), Identity()));
    EXPECT_TRUE(MatEq(RotY(d), Identity()));
    EXPECT_TRUE(MatEq(RotZ(d), Identity()));
  }
}

// X and Z convert with 2pi / (360 / degrees), Y with degrees / 360 x 2pi; the
// two forms round differently (the first six angles tell them apart), and
// matrices stored by callers depend on which. The entries, bit for bit.
TEST(MathRotation, EachAxisKeepsItsOwnDegreeConversion) {
  struct Case {
    float deg;
    float sin_xz, cos_xz;  // of X and Z
    float sin_y, cos_y;
  } cases[] = {
      {1.0f, 0x1.1df0b2p-6f, 0x1.ffec0ap-1f, 0x1.1df0b4p-6f, 0x1.ffec0ap-1f},
      {11.0f, 0x1.86c6ep-3f, 0x1.f697d6p-1f, 0x1.86c6dep-3f, 0x1.f697d6p-1f},
      {13.0f, 0x1.ccb322p-3f, 0x1.f2e0a2p-1f, 0x1.ccb324p-3f, 0x1.f2e0a2p-1f},
      {52.0f, 0x1.937624p-1f, 0x1.3b37fcp-1f, 0x1.937626p-1f, 0x1.3b37fap-1f},
      {77.0f, 0x1.f2e0a4p-1f, 0x1.ccb312p-3f, 0x1.f2e0a2p-1f, 0x1.ccb322p-3f},
      {-29.0f, -0x1.f071eep-2f, 0x1.bfce28p-1f, -0x1.f071f2p-2f, 0x1.bfce26p-1f},
      {135.0f, 0x1.6a09e6p-1f, -0x1.6a09e6p-1f, 0x1.6a09e6p-1f, -0x1.6a09e6p-1f},
      {400.0f, 0x1.491b82p-1f, 0x1.8836fp-1f, 0x1.491b82p-1f, 0x1.8836fp-1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deg);
    const Mat4 x = RotX(c.deg), ry = RotY(c.deg), z = RotZ(c.deg);
    EXPECT_EQ(x.m[1][1], c.cos_xz);
    EXPECT_EQ(x.m[1][2], c.sin_xz);
    EXPECT_EQ(x.m[2][1], -c.sin_xz);
    EXPECT_EQ(x.m[2][2], c.cos_xz);
    EXPECT_EQ(z.m[0][0], c.cos_xz);
    EXPECT_EQ(z.m[0][1], c.sin_xz);
    EXPECT_EQ(z.m[1][0], -c.sin_xz);
    EXPECT_EQ(ry.m[0][0], c.cos_y);
    EXPECT_EQ(ry.m[0][2], -c.sin_y);
    EXPECT_EQ(ry.m[2][0], c.sin_y);
    EXPECT_EQ(ry.m[2][2], c.cos_y);
  }
}

// Sines and cosines are evaluated by the library's own polynomials and must
// still be exactly the run time's double results rounded to float, across the
// angles that objects and bones use and beyond.
TEST(MathRotation, EntriesAreTheRunTimesSinesRoundedToFloat) {
  int checked = 0;
  for (int i = -400000; i <= 400000; i += 7) {
    const float deg = static_cast<float>(i) * 0.00137f;  // about -548 to 548 degrees
    volatile float r = kTwoPiForTests / (360.0f / deg);
    const float s = static_cast<float>(std::sin(static_cast<double>(r)));
    const float c = static_cast<float>(std::cos(static_cast<double>(r)));
    const Mat4 x = RotX(deg);
    ASSERT_EQ(x.m[1][2], s) << deg;
    ASSERT_EQ(x.m[1][1], c) << deg;
    ++checked;
  }
  EXPECT_GT(checked, 100000);
}

// ---------------------------------------------------------------------------
// Quaternion matrix

TEST(MathRotationQuat, QuarterTurnAboutYTurnsOppositeToRotationY) {
  const Mat4 q = RotQ(Quat{0.0f, 0.7071068f, 0.0f, 0.7071068f});
  EXPECT_TRUE(VecNear(Apply(q, {1, 0, 0}), {0, 0, 1}, kEps));
  EXPECT_TRUE(VecNear(Apply(RotY(90.0f), {1, 0, 0}), {0, 0, -1}, kEps));
  // Exactly the transposed layout of RotationY(-90) within rounding.
  EXPECT_TRUE(MatNear(q, RotY(-90.0f), kEps));
}

TEST(MathRotationQuat, InputIsUsedUnnormalised) {
  const Mat4 m = RotQ(Quat{1.0f, 0.0f, 0.0f, 1.0f});
  EXPECT_TRUE(MatEq(m, FromRows({1, 0, 0, 0,    //
                                 0, -1, -2, 0,  //
                                 0, 2, -1, 0,   //
                                 0, 0, 0, 1})));
}

// The matrix of p q is the matrix of p times that of q, so for row vectors it
// applies p's turn first: the order bone chains rely on when they concatenate
// quaternion keys.
TEST(MathRotationQuat, MatrixOfProductIsProductOfMatrices) {
  std::mt19937 rng(7);
  for (int i = 0; i < 50; ++i) {
    const Quat p = RandomUnitQuat(rng), q = RandomUnitQuat(rng);
    Quat pq = p;
    kMath.Quat_Multiply(&pq, q);
    EXPECT_TRUE(MatNear(RotQ(pq), Mul(RotQ(p), RotQ(q)), 2e-6f)) << "case " << i;
    // A unit quaternion gives an orthonormal matrix.
    const Mat4 r = RotQ(p);
    Mat4 rt;
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b) rt.m[a][b] = r.m[b][a];
    EXPECT_TRUE(MatNear(Mul(r, rt), Identity(), 2e-6f)) << "case " << i;
  }
}

// ---------------------------------------------------------------------------
// Compositions

TEST(MathEulerSRT, EachAngleTurnsAboutItsAxis) {
  EXPECT_TRUE(MatEq(Euler(0, 0, 0, 90, 0, 0, 1, 1, 1), RotY(90.0f)));
  EXPECT_TRUE(MatEq(Euler(0, 0, 0, 0, 90, 0, 1, 1, 1), RotX(90.0f)));
  EXPECT_TRUE(MatEq(Euler(0, 0, 0, 0, 0, 90, 1, 1, 1), RotZ(-90.0f)));
  EXPECT_TRUE(VecNear(Apply(Euler(0, 0, 0, 0, 0, 90, 1, 1, 1), {1, 0, 0}), {0, -1, 0}, kEps));
}

TEST(MathEulerSRT, AppliesScaleThenXThenYThenZThenTranslation) {
  // (0,1,0) scaled by (1,2,1) -> (0,2,0); X(90) -> (0,0,2); Y(90) -> (2,0,0);
  // Z(-90) -> (0,-2,0); + (5,6,7) -> (5,4,7). Any other order lands elsewhere.
  const Mat4 m = Euler(5, 6, 7, 90, 90, 90, 1, 2, 1);
  EXPECT_TRUE(VecNear(Apply(m, {0, 1, 0}), {5, 4, 7}, 1e-5f));
  EXPECT_TRUE(VecNear(Apply(m, {0, 0, 0}), {5, 6, 7}, 0.0f));
}

// The composition written out in full, product by product, for every kind of
// finite value: the same bits, zeros and their signs included.
TEST(MathEulerSRT, HasTheBitsOfTheFullProductOfItsFiveMatrices) {
  const float angles[] = {0.0f, -0.0f, 30.0f, -45.0f, 90.0f, 180.0f, -180.0f, 270.0f, 720.0f, 1e-30f, 123.456f};
  const float scales[] = {1.0f, -2.5f, 0.0f, -0.0f, 1e-3f};
  const float moves[] = {0.0f, -0.0f, 7.25f, -3.0f};
  uint32_t seed = 7;
  const auto pick = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % uint32_t(n));
  };
  for (int i = 0; i < 5000; ++i) {
    const float a = angles[pick(11)], b = angles[pick(11)], c = angles[pick(11)];
    const float sx = scales[pick(5)], sy = scales[pick(5)], sz = scales[pick(5)];
    const float tx = moves[pick(4)], ty = moves[pick(4)], tz = moves[pick(4)];
    Mat4 s, rx, ry, rz, t, full;
    kMath.Mat_Scaling(&s, sx, sy, sz);
    kMath.Mat_RotationX(&rx, b);
    kMath.Mat_RotationY(&ry, a);
    kMath.Mat_RotationZ(&rz, -c);
    kMath.Mat_Translation(&t, tx, ty, tz);
    kMath.Mat_Multiply(&full, s, rx);
    kMath.Mat_Multiply(&full, full, ry);
    kMath.Mat_Multiply(&full, full, rz);
    kMath.Mat_Multiply(&full, full, t);
    const Mat4 m = Euler(tx, ty, tz, a, b, c, sx, sy, sz);
    ASSERT_EQ(std::memcmp(&m, &full, sizeof m), 0)
        << "angles " << a << " " << b << " " << c << " scale " << sx << " " << sy << " " << sz << " move " << tx
        << " " << ty << " " << tz;
  }
}

TEST(MathQuatSRT, AppliesScaleThenQuaternionThenTranslation) {
  Mat4 m;
  kMath.Mat_QuatSRT(&m, 1, 2, 3, 0.0f, 0.7071068f, 0.0f, 0.7071068f, 2, 2, 2);
  // (1,0,0) -> (2,0,0) -> (0,0,2) -> (1,2,5).
  EXPECT_TRUE(VecNear(Apply(m, {1, 0, 0}), {1, 2, 5}, 1e-5f));
  Mat4 s, t;
  kMath.Mat_Scaling(&s, 2, 2, 2);
  kMath.Mat_Translation(&t, 1, 2, 3);
  EXPECT_TRUE(MatEq(m, Mul(Mul(s, RotQ(Quat{0.0f, 0.7071068f, 0.0f, 0.7071068f})), t)));
}

TEST(MathMultiply, ProductOfRowsAndColumns) {
  const Mat4 a = FromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const Mat4 b = FromRows({2, 0, 1, -1, 0, 3, -2, 1, 1, -1, 4, 0, -3, 2, 0, 5});
  const Mat4 want = FromRows({-7, 11, 9, 21, -7, 27, 21, 41, -7, 43, 33, 61, -7, 59, 45, 81});
  EXPECT_TRUE(MatEq(Mul(a, b), want));

  // The output may be either input.
  Mat4 out = a;
  kMath.Mat_Multiply(&out, out, b);
  EXPECT_TRUE(MatEq(out, want));
  out = b;
  kMath.Mat_Multiply(&out, a, out);
  EXPECT_TRUE(MatEq(out, want));
}

TEST(MathMultiply, LeftFactorAppliesFirst) {
  Mat4 t;
  kMath.Mat_Translation(&t, 1, 0, 0);
  EXPECT_TRUE(VecNear(Apply(Mul(t, RotZ(90.0f)), {0, 0, 0}), {0, 1, 0}, kEps));
  EXPECT_TRUE(VecNear(Apply(Mul(RotZ(90.0f), t), {0, 0, 0}), {1, 0, 0}, kEps));
}

// Sums run over k = 0..3 in order; with 1e8 + 1 == 1e8 in float, any other order
// gives 0 or 2 instead of 1.
TEST(MathMultiply, SumsInIndexOrder) {
  const Mat4 a = FromRows({1e8f, 1, -1e8f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const Mat4 ones = FromRows({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(Mul(a, ones).m[0][0], 1.0f);
  // The same for a transformed point: x m00 + y m10 + z m20 + m30.
  const Mat4 col = FromRows({1e8f, 0, 0, 0, 1, 0, 0, 0, -1e8f, 0, 0, 0, 1, 0, 0, 0});
  EXPECT_EQ(Apply(col, {1, 1, 1}).x, 1.0f);
}

TEST(MathTransform, UsesTheLastRowAsTranslationAndIgnoresW) {
  const Mat4 m = FromRows({2, 0, 0, 9,  //
                           0, 3, 0, 9,  //
                           0, 0, 4, 9,  //
                           10, 20, 30, 5});
  EXPECT_TRUE(VecNear(Apply(m, {1, 1, 1}), {12, 23, 34}, 0.0f));
}

TEST(MathShadowProject, FlattensAlongTheDirectionOntoYZero) {
  Mat4 m;
  kMath.Mat_ShadowProject(&m, 1, -2, 3);
  EXPECT_TRUE(MatEq(m, FromRows({1, 0, 0, 0, 0.5f, 0, 1.5f, 0, 0, 0, 1, 0, 0, 0, 0, 1})));
  // (x - y a/b, 0, z - y c/b)
  EXPECT_TRUE(VecNear(Apply(m, {4, 5, 6}), {6.5f, 0, 13.5f}, 0.0f));
  EXPECT_TRUE(VecNear(Apply(m, {4, 0, 6}), {4, 0, 6}, 0.0f));
}

// ---------------------------------------------------------------------------
// Normalisation

TEST(MathNormalize, VectorsAndTheShortVectorFallback) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Vec3 in, out;
  } cases[] = {
      {{0, 0, 5e-8f}, {0, 0, 0}}, {{0, 0, 2e-7f}, {0, 0, 1}},
      {{0, 0, 0}, {0, 0, 0}},     {{3, 4, 0}, {0.6f, 0.8f, 0}},
      {{-2, 0, 0}, {-1, 0, 0}},   {{1e-20f, 1e-20f, 1e-20f}, {0, 0, 0}},  // squares underflow to 0
      {{nan, 1, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.in.x << " " << c.in.y << " " << c.in.z);
    Vec3 v = c.in;
    kMath.Vec3_Normalize(&v);
    EXPECT_TRUE(VecNear(v, c.out, kEps));
  }
}

TEST(MathNormalize, QuaternionsAndTheShortQuaternionFallback) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Quat in, out;
  } cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 1}},
      {{0, 0, 5e-8f, 0}, {0, 0, 0, 1}},
      {{0, 0, 2e-7f, 0}, {0, 0, 1, 0}},
      {{0, 0, 0, -3}, {0, 0, 0, -1}},
      {{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}},
      {{0, nan, 0, 1}, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.in.x << " " << c.in.y << " " << c.in.z << " " << c.in.w);
    Quat q = c.in;
    kMath.Quat_Normalize(&q);
    EXPECT_TRUE(QuatNear(q, c.out, kEps));
  }
}

// ---------------------------------------------------------------------------
// Quaternion product

TEST(MathQuatMultiply, HamiltonProductWithPOnTheLeftNormalised) {
  struct Case {
    Quat p, q, out;
  } cases[] = {
      {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},   // i j = k
      {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, -1, 0}},  // j i = -k
      {{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}},   // j k = i
      {{0, 0, 0, 2}, {0, 0, 0, 3}, {0, 0, 0, 1}},   // normalised
      {{0, 0, 0, 1}, {0.6f, 0, 0, 0.8f}, {0.6f, 0, 0, 0.8f}},
      {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}},  // zero product falls back
  };
  for (const Case& c : cases) {
    Quat p = c.p;
    kMath.Quat_Multiply(&p, c.q);
    EXPECT_TRUE(QuatNear(p, c.out, kEps));
  }
  // p and q may be the same quaternion: a quarter turn about Z twice is a half turn.
  Quat p{0, 0, 0.7071068f, 0.7071068f};
  kMath.Quat_Multiply(&p, p);
  EXPECT_TRUE(QuatNear(p, Quat{0, 0, 1, 0}, kEps));
}

// ---------------------------------------------------------------------------
// Slerp

float Length(Quat q) { return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w); }

Quat Slerp(Quat a, Quat b, float t) {
  Quat out;
  kMath.Quat_Slerp(&out, a, b, t);
  return out;
}

TEST(MathSlerp, EqualAndOppositeQuaternionsStayPut) {
  const Quat q{0.2f, -0.4f, 0.4f, 0.8f};
  const Quat neg{-0.2f, 0.4f, -0.4f, -0.8f};
  for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(QuatNear(Slerp(q, q, t), q, kEps));
    // q is turned into -q, so the result is -q, not q.
    EXPECT_TRUE(QuatNear(Slerp(q, neg, t), neg, kEps));
  }
}

TEST(MathSlerp, LinearWeightsCloseTogetherSineWeightsFurtherApart) {
  // q2 rotates about X away from the identity with cos(half angle) = d.
  struct Case {
    float d;
    bool linear;
  } cases[] = {{0.96f, true}, {0.94f, false}, {0.5f, false}, {0.0f, false}};
  const Quat q1{0, 0, 0, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    const float s = std::sqrt(1.0f - c.d * c.d);
    const Quat q2{s, 0, 0, c.d};
    const Quat mid = Slerp(q1, q2, 0.5f);
    if (c.linear) {
      // Plain average, not renormalised.
      EXPECT_TRUE(QuatNear(mid, Quat{0.5f * s, 0, 0, 0.5f + 0.5f * c.d}, kEps));
      EXPECT_LT(Length(mid), 0.999f);
    } else {
      // Half the angle on the unit sphere.
      const float half = std::acos(c.d) / 2.0f;
      EXPECT_TRUE(QuatNear(mid, Quat{std::sin(half), 0, 0, std::cos(half)}, 2e-6f));
    }
    EXPECT_TRUE(QuatNear(Slerp(q1, q2, 0.0f), q1, 2e-6f));
    EXPECT_TRUE(QuatNear(Slerp(q1, q2, 1.0f), q2, 2e-6f));
  }
}

// The sine branch (quaternions further apart than the linear threshold), bit
// for bit: equal in every build, and what the run time's arc cosine and
// sines give rounded to float.
TEST(MathSlerp, SineWeightsGiveTheseBits) {
  struct Case {
    Quat a, b;
    float t;
    Quat want;
  } cases[] = {
      {{0, 0, 0, 1}, {0.70710678f, 0, 0, 0.70710678f}, 0.5f, {0x1.87de2ep-2f, 0, 0, 0x1.d906cp-1f}},
      {{0, 0, 0, 1}, {0, 0.8660254f, 0, 0.5f}, 0.25f, {0, 0x1.0907dap-2f, 0, 0x1.ee8dd4p-1f}},
      {{0, 0, 0.25881904f, 0.96592583f}, {0, 0, 0.96592583f, 0.25881904f}, 0.75f, {0, 0, 0x1.bb67acp-1f, 0x1.fffffcp-2f}},
      // Ninety degrees apart on the sphere (dot product 0).
      {{0.5f, 0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f, 0.5f}, 0.3f,
       {0x1.bf811ep-3f, 0x1.5851bap-1f, 0x1.bf811ep-3f, 0x1.5851bap-1f}},
      // A negative dot product: the first is negated, the shorter arc taken.
      {{0, 0, 0, 1}, {0.6f, 0, 0, -0.8f}, 0.6f, {0x1.819deep-2f, 0, 0, -0x1.da4f1p-1f}},
      {{0.1f, 0.2f, 0.3f, 0.9273618f}, {-0.4f, 0.1f, 0.5f, 0.7615773f}, 0.9f,
       {-0x1.69d818p-2f, 0x1.cb557ep-4f, 0x1.f2578ep-2f, 0x1.95011p-1f}},
      {{0.1f, 0.2f, 0.3f, 0.9273618f}, {-0.4f, 0.1f, 0.5f, 0.7615773f}, 0.0f,
       {0x1.99999ap-4f, 0x1.99999ap-3f, 0x1.333334p-2f, 0x1.dacf2ap-1f}},
      {{0.1f, 0.2f, 0.3f, 0.9273618f}, {-0.4f, 0.1f, 0.5f, 0.7615773f}, 1.0f,
       {-0x1.99999ap-2f, 0x1.99999ap-4f, 0x1p-1f, 0x1.85ed76p-1f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "t " << c.t << " b.x " << c.b.x);
    const Quat got = Slerp(c.a, c.b, c.t);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.z, c.want.z);
    EXPECT_EQ(got.w, c.want.w);
  }
}

TEST(MathSlerp, TakesTheShorterArcByNegatingTheFirst) {
  const float h = 0.70710678f;
  const Quat q1{0, 0, 0, 1};
  const Quat q2{-h, 0, 0, -h};  // the same 90 degree turn as (h, 0, 0, h)
  const Quat quarter{0.38268343f, 0, 0, 0.92387953f};
  // q1 flips to (0, 0, 0, -1): the result lies on q2's side.
  EXPECT_TRUE(QuatNear(Slerp(q1, q2, 0.5f), Quat{-quarter.x, 0, 0, -quarter.w}, 2e-6f));
  // The output may be an input.
  Quat out = q1;
  kMath.Quat_Slerp(&out, out, q2, 0.5f);
  EXPECT_TRUE(QuatNear(out, Quat{-quarter.x, 0, 0, -quarter.w}, 2e-6f));
}

// ---------------------------------------------------------------------------
// Inverse

TEST(MathInverse, IdentityAndRowSwapAreTheirOwnInverse) {
  EXPECT_TRUE(MatEq(Inverse(Identity()), Identity()));
  const Mat4 swap = FromRows({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  EXPECT_TRUE(MatEq(Inverse(swap), swap));
  // A cyclic permutation inverts to its transpose.
  const Mat4 cycle = FromRows({0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0});
  const Mat4 back = FromRows({0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
  EXPECT_TRUE(MatEq(Inverse(cycle), back));
}

TEST(MathInverse, InverseTimesMatrixIsTheIdentity) {
  struct Case {
    const char* name;
    Mat4 m;
    float tol;
    bool right_too;  // also check m x inv (not for rows of very different size)
  } cases[] = {
      {"euler srt", Euler(3, -4, 5, 30, 45, 60, 1, 1, 1), 2e-6f, true},
      {"euler srt scaled", Euler(-100, 20, 7, -120, 10, 200, 2, 0.5f, 3), 2e-5f, true},
      {"euler large translation", Euler(1000, 2000, -500, 15, 25, 35, 1, 1, 1), 5e-4f, true},
      {"needs pivoting", FromRows({0, 2, 0, 0, 3, 0, 1, 0, 0, 1, 0, 4, 1, 0, 5, 1}), 2e-6f, true},
      {"general", FromRows({4, -2, 1, 3, 2, 5, -1, 0, 1, 1, 6, -2, 3, 0, 2, 7}), 2e-6f, true},
      // The same rows scaled apart: pivots are chosen by size within a row.
      {"rows of mixed scale",
       FromRows({4e-3f, -2e-3f, 1e-3f, 3e-3f, 2e3f, 5e3f, -1e3f, 0, 1, 1, 6, -2, 30, 0, 20, 70}),
       2e-6f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Mat4 inv = Inverse(c.m);
    EXPECT_TRUE(MatNear(Mul(inv, c.m), Identity(), c.tol));
    if (c.right_too) {
      EXPECT_TRUE(MatNear(Mul(c.m, inv), Identity(), c.tol));
    }
  }

  // Random view-like matrices.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> ang(-180.0f, 180.0f), pos(-50.0f, 50.0f);
  for (int i = 0; i < 100; ++i) {
    float v[6];
    for (int k = 0; k < 3; ++k) v[k] = pos(rng);
    for (int k = 3; k < 6; ++k) v[k] = ang(rng);
    const Mat4 m = Euler(v[0], v[1], v[2], v[3], v[4], v[5], 1, 1, 1);
    EXPECT_TRUE(MatNear(Mul(Inverse(m), m), Identity(), 5e-5f)) << "case " << i;
  }
}

TEST(MathInverse, OutputMayBeTheInput) {
  const Mat4 m = Euler(1, 2, 3, 10, 20, 30, 1, 2, 3);
  Mat4 io = m;
  kMath.Mat_Inverse(&io, io);
  EXPECT_TRUE(MatEq(io, Inverse(m)));
}

TEST(MathInverse, TranslationInvertsToTheOppositeTranslation) {
  Mat4 t, back;
  kMath.Mat_Translation(&t, 3, -4, 5);
  kMath.Mat_Translation(&back, -3, 4, -5);
  EXPECT_TRUE(MatNear(Inverse(t), back, kEps));
}

bool AllFinite(const Mat4& m) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!std::isfinite(m.m[i][j])) return false;
  return true;
}

// A flat-scaled object: each zero row gives a zero column, and the result still
// undoes the matrix on what it keeps (m x inv x m = m).
TEST(MathInverse, RowsOfZerosGiveZeroColumns) {
  Mat4 s011, s110, s000, s101;
  kMath.Mat_Scaling(&s011, 0, 1, 2);
  kMath.Mat_Scaling(&s110, 4, 1, 0);
  kMath.Mat_Scaling(&s000, 0, 0, 0);
  kMath.Mat_Scaling(&s101, 2, 0, 0);
  struct Case {
    const char* name;
    Mat4 m;
    int zero_rows;  // bit per row
  } cases[] = {
      {"scaling (0,1,2)", s011, 1},
      {"scaling (4,1,0)", s110, 4},
      {"scaling (0,0,0)", s000, 7},
      {"scaling (2,0,0)", s101, 6},
      {"zero matrix", Mat4{}, 15},
      {"flat rotated object", Euler(3, 4, 5, 30, 90, 10, 1, 1, 0), 4},
      {"flat object at origin", Euler(0, 0, 0, 0, 90, 0, 1, 0, 1), 2},
      {"line object", Euler(1, 2, 3, 20, 30, 40, 0, 2, 0), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Mat4 inv = Inverse(c.m);
    ASSERT_TRUE(AllFinite(inv)) << Show(inv);
    for (int r = 0; r < 4; ++r) {
      if (!(c.zero_rows & (1 << r))) continue;
      for (int i = 0; i < 4; ++i) EXPECT_EQ(inv.m[i][r], 0.0f) << "column " << r;
    }
    EXPECT_TRUE(MatNear(Mul(Mul(c.m, inv), c.m), c.m, 1e-5f));
  }
  // Diagonal matrices give the exact reciprocal on what they keep.
  Mat4 want;
  kMath.Mat_Scaling(&want, 0, 1, 0.5f);
  EXPECT_TRUE(MatEq(Inverse(s011), want));
  EXPECT_TRUE(MatEq(Inverse(Mat4{}), Mat4{}));
}

// Other singular matrices complete with the stand-in pivot 1e-20; with one
// zero pivot that gives numbers near 1e20 rather than a division by zero.
TEST(MathInverse, SingularMatrixCompletesThroughTheStandInPivot) {
  const Mat4 m = FromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1});
  const Mat4 inv = Inverse(m);
  EXPECT_TRUE(AllFinite(inv)) << Show(inv);
  float biggest = 0.0f;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) biggest = std::fmax(biggest, std::fabs(inv.m[i][j]));
  EXPECT_GE(biggest, 1e19f);
  EXPECT_LE(biggest, 1e21f);
}

TEST(MathInverse, NaNMatrixStaysInsideItsArrays) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Mat4 m;
  for (auto& row : m.m)
    for (float& v : row) v = nan;
  const Mat4 inv = Inverse(m);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isnan(inv.m[i][j]));
}

// ---------------------------------------------------------------------------
// Every build computes the same bits

// Matrices computed on the loader thread, on the main thread and in the native
// sanitizer build must agree to the bit (-msse2 -mfpmath=sse, no contraction,
// double-rounded sines). This digest over every helper is the one both builds
// produce; a change of arithmetic order, of the degree conversion or of the
// floating-point flags changes it.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  void Add(const void* p, size_t n) {
    const unsigned char* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= c[i];
      h *= 1099511628211ull;
    }
  }
};

TEST(MathBits, SameBitsInEveryBuild) {
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return -1.0f + 2.0f * static_cast<float>(seed >> 8) * (1.0f / 16777216.0f);
  };
  Digest d;
  for (int i = 0; i < 2000; ++i) {
    float r[16];
    for (float& v : r) v = next();
    Mat4 m, a, b;
    kMath.Mat_RotationX(&m, r[0] * 720.0f);
    d.Add(&m, sizeof(m));
    kMath.Mat_RotationY(&m, r[1] * 720.0f);
    d.Add(&m, sizeof(m));
    kMath.Mat_RotationZ(&m, r[2] * 720.0f);
    d.Add(&m, sizeof(m));
    kMath.Mat_EulerSRT(&a, r[3] * 100.0f, r[4] * 100.0f, r[5] * 100.0f, r[6] * 360.0f,
                       r[7] * 360.0f, r[8] * 360.0f, r[9] + 1.5f, r[10] + 1.5f, r[11] + 1.5f);
    d.Add(&a, sizeof(a));
    kMath.Mat_Inverse(&b, a);
    d.Add(&b, sizeof(b));
    kMath.Mat_Multiply(&m, a, b);
    d.Add(&m, sizeof(m));
    Vec3 v;
    kMath.Vec3_Transform(&v, r[12] * 5.0f, r[13] * 5.0f, r[14] * 5.0f, a);
    kMath.Vec3_Normalize(&v);
    d.Add(&v, sizeof(v));

    for (float& x : r) x = next();
    Quat q{r[0], r[1], r[2], r[3]}, q2{r[4], r[5], r[6], r[7]}, o;
    kMath.Quat_Normalize(&q);
    kMath.Quat_Normalize(&q2);
    kMath.Quat_Slerp(&o, q, q2, r[8] * 0.5f + 0.5f);
    d.Add(&o, sizeof(o));
    kMath.Mat_QuatSRT(&m, r[9] * 10.0f, r[10] * 10.0f, r[11] * 10.0f, q.x, q.y, q.z, q.w, 1, 2, 3);
    d.Add(&m, sizeof(m));
    kMath.Quat_Multiply(&q, q2);
    d.Add(&q, sizeof(q));
    kMath.Mat_ShadowProject(&m, r[12], r[13] - 1.5f, r[14]);
    d.Add(&m, sizeof(m));
  }
  EXPECT_EQ(d.h, 0xea6a4a75dbea2811ull) << std::hex << d.h;
}

}  // namespace
