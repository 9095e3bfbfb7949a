// The math helpers against the utility library's equivalents. The two agree
// everywhere except the quaternion matrix, which is laid out transposed, and
// the quaternion product, which D3DX takes in the other order.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "kxlib/math.h"

namespace {

using KXL::Mat4;
using KXL::Quat;
using KXL::Vec3;

// One shared helper object serves every test, and all its methods are called through a const
// reference.
const KXL::MathApi kMath;

// FromD3dx and ToD3dx copy raw bytes, so the two matrix types must have the same size and the same
// row-major float order.
static_assert(sizeof(Mat4) == sizeof(D3DXMATRIX), "Mat4 and D3DXMATRIX share a layout");

Mat4 FromD3dx(const D3DXMATRIX& d) {
  Mat4 m;
  std::memcpy(&m, &d, sizeof(m));
  return m;
}

// The D3DX constructor reads sixteen floats in row order from the first entry.
D3DXMATRIX ToD3dx(const Mat4& m) { return D3DXMATRIX(&m.m[0][0]); }

// Needed because our quaternion matrix is D3DX's transposed.
Mat4 Transposed(const Mat4& m) {
  Mat4 t;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) t.m[i][j] = m.m[j][i];
  return t;
}

// Prints one line per row for the failure messages.
std::string Show(const Mat4& m) {
  std::string s;
  char buf[80];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(buf, sizeof(buf), "\n  %.8g %.8g %.8g %.8g", m.m[i][0], m.m[i][1], m.m[i][2],
                  m.m[i][3]);
    s += buf;
  }
  return s;
}

// |a - b| <= tol x (1 + the largest |b|) for every entry: the two sides sum in
// different orders, so an entry that cancels keeps the error of the largest.
::testing::AssertionResult MatClose(const Mat4& a, const Mat4& b, float tol) {
  // big is the largest magnitude in b. With big = 300 and tol = 1e-6, each entry may differ by up
  // to 1e-6 x 301 = 3.01e-4.
  float big = 0.0f;
  for (const auto& row : b.m)
    for (float v : row) big = std::fmax(big, std::fabs(v));
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // The negated comparison also fails when either side is NaN.
      if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= tol * (1.0f + big))) {
        return ::testing::AssertionFailure()
               << "differ at [" << i << "][" << j << "]:" << Show(a) << "\nD3DX:" << Show(b);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult QuatClose(Quat a, const D3DXQUATERNION& b, float tol) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol &&
      std::fabs(a.w - b.w) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs D3DX (" << b.x << ", "
         << b.y << ", " << b.z << ", " << b.w << ")";
}

class MathVsD3dx : public ::testing::Test {
 protected:
  // A new distribution is built on each call, but it always draws from the shared rng_.
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }

  Mat4 RandomMatrix(float range) {
    Mat4 m;
    for (auto& row : m.m)
      for (float& v : row) v = Uniform(-range, range);
    return m;
  }

  // Unit quaternions, or (when `scale` is set) quaternions of length 0.5..2.
  Quat RandomQuat(bool scale = false) {
    Quat q{Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)};
    kMath.Quat_Normalize(&q);
    if (scale) {
      // Scaling by k in 0.5..2 gives a non-unit quaternion of that length.
      const float k = Uniform(0.5f, 2.0f);
      q = Quat{q.x * k, q.y * k, q.z * k, q.w * k};
    }
    return q;
  }

  // The fixed seed repeats the same draws on each run with the same standard library.
  std::mt19937 rng_{20240601};
};

// Components are passed in x, y, z, w order on both sides.
D3DXQUATERNION ToD3dx(Quat q) { return D3DXQUATERNION(q.x, q.y, q.z, q.w); }

TEST_F(MathVsD3dx, QuaternionMatrixIsTheTransposeOfD3dx) {
  for (int i = 0; i < 200; ++i) {
    // Odd cases are scaled, so the transpose relation is also checked for non-unit quaternions.
    const Quat q = RandomQuat(i % 2 == 1);
    Mat4 ours;
    kMath.Mat_RotationQuat(&ours, q);
    const D3DXQUATERNION dq = ToD3dx(q);
    D3DXMATRIX theirs;
    D3DXMatrixRotationQuaternion(&theirs, &dq);
    EXPECT_TRUE(MatClose(ours, Transposed(FromD3dx(theirs)), 1e-6f)) << "case " << i;
    // Equivalently, D3DX's matrix of the conjugate for a unit quaternion.
    if (i % 2 == 0) {
      D3DXQUATERNION conj;
      D3DXQuaternionConjugate(&conj, &dq);
      D3DXMatrixRotationQuaternion(&theirs, &conj);
      EXPECT_TRUE(MatClose(ours, FromD3dx(theirs), 2e-6f)) << "case " << i;
    }
  }
}

TEST_F(MathVsD3dx, AxisRotationsTranslationAndScaling) {
  for (int i = 0; i < 200; ++i) {
    // Our helpers take degrees, while D3DX takes radians through D3DXToRadian.
    const float deg = Uniform(-360.0f, 360.0f);
    const float rad = D3DXToRadian(deg);
    Mat4 ours;
    D3DXMATRIX theirs;
    kMath.Mat_RotationX(&ours, deg);
    D3DXMatrixRotationX(&theirs, rad);
    EXPECT_TRUE(MatClose(ours, FromD3dx(theirs), 2e-6f)) << "X " << deg;
    kMath.Mat_RotationY(&ours, deg);
    D3DXMatrixRotationY(&theirs, rad);
    EXPECT_TRUE(MatClose(ours, FromD3dx(theirs), 2e-6f)) << "Y " << deg;
    kMath.Mat_RotationZ(&ours, deg);
    D3DXMatrixRotationZ(&theirs, rad);
    EXPECT_TRUE(MatClose(ours, FromD3dx(theirs), 2e-6f)) << "Z " << deg;
  }
  Mat4 ours;
  D3DXMATRIX theirs;
  kMath.Mat_Translation(&ours, 1.5f, -2.25f, 300.0f);
  D3DXMatrixTranslation(&theirs, 1.5f, -2.25f, 300.0f);
  // A tolerance of 0 demands exact equality. These matrices only place their arguments, 0 and 1,
  // so no rounding is allowed.
  EXPECT_TRUE(MatClose(ours, FromD3dx(theirs), 0.0f));
  kMath.Mat_Scaling(&ours, 0.5f, -3.0f, 7.0f);
  D3DXMatrixScaling(&theirs, 0.5f, -3.0f, 7.0f);
  EXPECT_TRUE(MatClose(ours, FromD3dx(theirs), 0.0f));
  kMath.Mat_Identity(&ours);
  D3DXMatrixIdentity(&theirs);
  EXPECT_TRUE(MatClose(ours, FromD3dx(theirs), 0.0f));
}

TEST_F(MathVsD3dx, MultiplyAndTransform) {
  for (int i = 0; i < 200; ++i) {
    const Mat4 a = RandomMatrix(10.0f), b = RandomMatrix(10.0f);
    Mat4 ours;
    kMath.Mat_Multiply(&ours, a, b);
    const D3DXMATRIX da = ToD3dx(a), db = ToD3dx(b);
    D3DXMATRIX theirs;
    D3DXMatrixMultiply(&theirs, &da, &db);
    // D3DX takes its factors in the same order as ours, a then b.
    EXPECT_TRUE(MatClose(ours, FromD3dx(theirs), 1e-6f)) << "case " << i;

    const D3DXVECTOR3 p{Uniform(-5, 5), Uniform(-5, 5), Uniform(-5, 5)};
    Vec3 out;
    kMath.Vec3_Transform(&out, p.x, p.y, p.z, a);
    D3DXVECTOR4 want;  // no division by w on either side
    D3DXVec3Transform(&want, &p, &da);
    // The error allowed grows with the size of the result, with a further factor of 50 below.
    const float tol = 1e-6f * (1.0f + std::fabs(want.x) + std::fabs(want.y) + std::fabs(want.z));
    EXPECT_NEAR(out.x, want.x, 50 * tol);
    EXPECT_NEAR(out.y, want.y, 50 * tol);
    EXPECT_NEAR(out.z, want.z, 50 * tol);
  }
}

TEST_F(MathVsD3dx, InverseOfWorldViewAndGeneralMatrices) {
  for (int i = 0; i < 300; ++i) {
    Mat4 m;
    // Every third matrix is random with 10 added to its diagonal. The rest come from EulerSRT,
    // with unit scale when i % 3 == 1 and random scale otherwise.
    if (i % 3 == 0) {
      m = RandomMatrix(4.0f);
      for (int k = 0; k < 4; ++k) m.m[k][k] += 10.0f;  // keep it well conditioned
    } else {
      float v[9];
      for (int k = 0; k < 3; ++k) v[k] = Uniform(-50, 50);
      for (int k = 3; k < 6; ++k) v[k] = Uniform(-180, 180);
      for (int k = 6; k < 9; ++k) v[k] = i % 3 == 1 ? 1.0f : Uniform(0.25f, 4.0f);
      kMath.Mat_EulerSRT(&m, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    }
    Mat4 ours;
    kMath.Mat_Inverse(&ours, m);
    const D3DXMATRIX dm = ToD3dx(m);
    D3DXMATRIX theirs;
    // D3DX returns null for a matrix it cannot invert, and the assertion then stops the test.
    ASSERT_NE(D3DXMatrixInverse(&theirs, nullptr, &dm), nullptr) << "case " << i;
    EXPECT_TRUE(MatClose(ours, FromD3dx(theirs), 2e-5f)) << "case " << i;
  }
}

TEST_F(MathVsD3dx, EulerAndQuaternionCompositions) {
  for (int i = 0; i < 200; ++i) {
    float v[9];
    for (int k = 0; k < 3; ++k) v[k] = Uniform(-20, 20);
    for (int k = 3; k < 6; ++k) v[k] = Uniform(-180, 180);
    for (int k = 6; k < 9; ++k) v[k] = Uniform(0.25f, 4.0f);
    // a turns about Y, b about X, and c about Z with its sign reversed, as the D3DX chain below
    // spells out.
    const float tx = v[0], ty = v[1], tz = v[2], a = v[3], b = v[4], c = v[5];
    const float sx = v[6], sy = v[7], sz = v[8];

    Mat4 ours;
    kMath.Mat_EulerSRT(&ours, tx, ty, tz, a, b, c, sx, sy, sz);
    D3DXMATRIX s, rx, ry, rz, t, theirs;
    D3DXMatrixScaling(&s, sx, sy, sz);
    D3DXMatrixRotationX(&rx, D3DXToRadian(b));
    D3DXMatrixRotationY(&ry, D3DXToRadian(a));
    D3DXMatrixRotationZ(&rz, D3DXToRadian(-c));
    D3DXMatrixTranslation(&t, tx, ty, tz);
    // D3DX uses row vectors, so the left factor applies first: scale, then X, Y and Z, then
    // translation.
    theirs = s * rx * ry * rz * t;
    EXPECT_TRUE(MatClose(ours, FromD3dx(theirs), 1e-5f)) << "euler case " << i;

    const Quat q = RandomQuat();
    kMath.Mat_QuatSRT(&ours, tx, ty, tz, q.x, q.y, q.z, q.w, sx, sy, sz);
    D3DXQUATERNION conj;
    const D3DXQUATERNION dq = ToD3dx(q);
    D3DXQuaternionConjugate(&conj, &dq);
    D3DXMATRIX r;
    // The conjugate is used because our quaternion matrix is the transpose of D3DX's.
    D3DXMatrixRotationQuaternion(&r, &conj);
    theirs = s * r * t;
    EXPECT_TRUE(MatClose(ours, FromD3dx(theirs), 1e-5f)) << "quat case " << i;
  }
}

// D3DX's shadow matrix for a directional light (w = 0) on the plane y = 0 is
// the same projection with every entry multiplied by the light's y.
TEST_F(MathVsD3dx, ShadowProjectionOntoTheGround) {
  for (int i = 0; i < 100; ++i) {
    const float a = Uniform(-2, 2), c = Uniform(-2, 2);
    // |b| is at least 0.2 and takes either sign, because the D3DX matrix is divided by b below.
    const float b = (i % 2 ? 1.0f : -1.0f) * Uniform(0.2f, 2.0f);
    Mat4 ours;
    kMath.Mat_ShadowProject(&ours, a, b, c);
    // w = 0 makes the light directional. The plane has normal (0, 1, 0) and distance 0.
    const D3DXVECTOR4 light(a, b, c, 0.0f);
    const D3DXPLANE ground(0.0f, 1.0f, 0.0f, 0.0f);
    D3DXMATRIX theirs;
    D3DXMatrixShadow(&theirs, &light, &ground);
    Mat4 scaled = FromD3dx(theirs);
    for (auto& row : scaled.m)
      for (float& v : row) v /= b;
    EXPECT_TRUE(MatClose(ours, scaled, 1e-5f)) << "case " << i;
  }
}

TEST_F(MathVsD3dx, NormaliseAndQuaternionProduct) {
  for (int i = 0; i < 200; ++i) {
    Vec3 v{Uniform(-10, 10), Uniform(-10, 10), Uniform(-10, 10)};
    const D3DXVECTOR3 dv(v.x, v.y, v.z);
    D3DXVECTOR3 nv;
    D3DXVec3Normalize(&nv, &dv);
    kMath.Vec3_Normalize(&v);
    EXPECT_NEAR(v.x, nv.x, 1e-6f);
    EXPECT_NEAR(v.y, nv.y, 1e-6f);
    EXPECT_NEAR(v.z, nv.z, 1e-6f);

    // Scaled quaternions make the normalisation do real work.
    Quat q = RandomQuat(true);
    const D3DXQUATERNION dq = ToD3dx(q);
    D3DXQUATERNION nq;
    D3DXQuaternionNormalize(&nq, &dq);
    kMath.Quat_Normalize(&q);
    EXPECT_TRUE(QuatClose(q, nq, 1e-6f)) << "case " << i;

    // D3DX multiplies in the other order: its (q1, q2) is the product q2 q1.
    const Quat p0 = RandomQuat(), r = RandomQuat();
    Quat p = p0;
    kMath.Quat_Multiply(&p, r);
    const D3DXQUATERNION dp = ToD3dx(p0), dr = ToD3dx(r);
    D3DXQUATERNION prod;
    // The arguments are swapped, so D3DX computes the product p0 r.
    D3DXQuaternionMultiply(&prod, &dr, &dp);
    EXPECT_TRUE(QuatClose(p, prod, 2e-6f)) << "case " << i;
  }
}

// On the sine branch (0 <= d < 0.95) both are the same slerp. Close together
// ours blends linearly, a slightly different curve; on opposite hemispheres
// both take the shorter arc, possibly with opposite signs, so the rotations are
// compared there.
TEST_F(MathVsD3dx, SlerpFollowsTheSameArc) {
  // These count the cases that reach each branch, checked at the end.
  int sine = 0, linear = 0, flipped = 0;
  for (int i = 0; i < 600; ++i) {
    const Quat q1 = RandomQuat();
    Quat q2 = RandomQuat();
    // Every third case takes this path.
    if (i % 3 == 1) {
      // Bring q2 near q1 to reach the linear branch.
      const float k = Uniform(0.0f, 0.3f);
      // With k at most 0.3, q2 lies close to q1 after normalising, so the dot product is usually
      // above 0.95.
      q2 = Quat{q1.x + k * q2.x, q1.y + k * q2.y, q1.z + k * q2.z, q1.w + k * q2.w};
      kMath.Quat_Normalize(&q2);
    }
    const float t = Uniform(0.0f, 1.0f);
    const float d = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    Quat ours;
    kMath.Quat_Slerp(&ours, q1, q2, t);
    const D3DXQUATERNION d1 = ToD3dx(q1), d2 = ToD3dx(q2);
    D3DXQUATERNION theirs;
    D3DXQuaternionSlerp(&theirs, &d1, &d2, t);
    // Matches the 0.95 threshold: |d| = 0.97 counts as linear, 0.94 does not.
    const bool is_linear = 1.0f - std::fabs(d) < 0.05f;
    const float tol = is_linear ? 2e-3f : 2e-6f;
    if (is_linear) {
      ++linear;
      // Our linear blend is not renormalised but the D3DX result is unit length, so ours is
      // normalised before comparing, with the looser 2e-3.
      kMath.Quat_Normalize(&ours);
    } else {
      ++sine;
    }
    // With a negative dot product the two results may differ by sign while standing for the same
    // rotation, so rotation matrices are compared, with four times the tolerance.
    if (d < 0.0f) {
      ++flipped;
      Mat4 mo, mt;
      kMath.Mat_RotationQuat(&mo, ours);
      // Both quaternions go through the same matrix helper, so only the rotations differ.
      kMath.Mat_RotationQuat(&mt, Quat{theirs.x, theirs.y, theirs.z, theirs.w});
      EXPECT_TRUE(MatClose(mo, mt, 4 * tol)) << "case " << i << " d " << d;
    } else {
      EXPECT_TRUE(QuatClose(ours, theirs, tol)) << "case " << i << " d " << d;
    }
  }
  // Each branch must have been exercised for the comparison to mean anything.
  EXPECT_GT(sine, 50);
  EXPECT_GT(linear, 50);
  EXPECT_GT(flipped, 50);
}

}  // namespace
