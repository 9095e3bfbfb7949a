// Math helpers beside their D3DX partners: the per-bone and per-vertex work of
// a frame (matrix product, inverse, quaternion matrix, slerp, Euler world
// matrix, point transform).
#include <d3dx9.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "bench.h"
#include "kxlib/math.h"

namespace {

using KXL::Mat4;
using KXL::Quat;
using KXL::Vec3;

const KXL::MathApi kMath;

// kCount must stay a power of two, because next() wraps with & (kCount - 1); for example, 255 + 1
// = 256, and 256 & 255 = 0.
constexpr int kCount = 256;  // inputs cycled through, about one model's bones
constexpr int kIterations = 200000;

// Every array is indexed by the same k, so each timed call reads a matched set of operands.
struct Inputs {
  Mat4 a[kCount], b[kCount];
  Quat q1[kCount], q2[kCount];
  float t[kCount];
  float srt[kCount][9];
};

// The fixed seed 5 gives every run the same inputs. Each srt row holds three translations in [-50,
// 50], three angles in degrees in [-180, 180] and three scales in [1, 2]. Matrix a is built from
// that row, while b gets random entries and serves only as the second multiply operand.
Inputs MakeInputs() {
  Inputs in;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int i = 0; i < kCount; ++i) {
    float* v = in.srt[i];
    for (int k = 0; k < 3; ++k) v[k] = 50.0f * u(rng);
    for (int k = 3; k < 6; ++k) v[k] = 180.0f * u(rng);
    for (int k = 6; k < 9; ++k) v[k] = 1.5f + 0.5f * u(rng);
    kMath.Mat_EulerSRT(&in.a[i], v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    for (auto& row : in.b[i].m)
      for (float& x : row) x = u(rng);
    for (Quat* q : {&in.q1[i], &in.q2[i]}) {
      *q = Quat{u(rng), u(rng), u(rng), u(rng)};
      kMath.Quat_Normalize(q);
    }
    // Keep most pairs on the sine branch of the slerp, as key pairs of a
    // coarse motion are.
    const Quat& p = in.q1[i];
    Quat& q = in.q2[i];
    // Negating q keeps the same rotation but makes the pair's dot product non-negative.
    if (p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w < 0.0f) q = Quat{-q.x, -q.y, -q.z, -q.w};
    // t lies in [0, 1], so each slerp stays between its two keys.
    in.t[i] = 0.5f + 0.5f * u(rng);
  }
  return in;
}

// These overloads reinterpret the kxlib storage in place as D3DX types, so both sides read and
// write the same arrays without copying.
const D3DXMATRIX* AsD3dx(const Mat4* m) { return reinterpret_cast<const D3DXMATRIX*>(m); }
D3DXMATRIX* AsD3dx(Mat4* m) { return reinterpret_cast<D3DXMATRIX*>(m); }
D3DXQUATERNION* AsD3dx(Quat* q) { return reinterpret_cast<D3DXQUATERNION*>(q); }

// Largest |m x inv - I| over the inputs.
double InverseError(const Inputs& in, bool d3dx) {
  // Both sides are checked with kxlib's Mat_Multiply, so only the inverse differs between the two
  // figures; D3DX gets nullptr because the determinant is not needed.
  double worst = 0.0;
  for (int i = 0; i < kCount; ++i) {
    Mat4 inv, prod;
    if (d3dx) {
      D3DXMatrixInverse(AsD3dx(&inv), nullptr, AsD3dx(&in.a[i]));
    } else {
      kMath.Mat_Inverse(&inv, in.a[i]);
    }
    kMath.Mat_Multiply(&prod, in.a[i], inv);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        worst = std::fmax(worst, std::fabs(prod.m[r][c] - (r == c ? 1.0 : 0.0)));
  }
  return worst;
}

void MathSection() {
  static Inputs in = MakeInputs();
  static Mat4 out_m[kCount];
  static Quat out_q[kCount];
  int i = 0;
  // next() advances before it returns, so the first call uses index 1. The counter i is shared by
  // every row of the section and carries on across them.
  auto next = [&i]() { return i = (i + 1) & (kCount - 1); };

  kxbench::RowPair(
      "Mat_Multiply / D3DXMatrixMultiply",
      [&] {
        int k = next();
        kMath.Mat_Multiply(&out_m[k], in.a[k], in.b[k]);
      },
      [&] {
        int k = next();
        D3DXMatrixMultiply(AsD3dx(&out_m[k]), AsD3dx(&in.a[k]), AsD3dx(&in.b[k]));
      },
      kIterations);

  kxbench::RowPair(
      "Mat_Inverse / D3DXMatrixInverse",
      [&] {
        int k = next();
        kMath.Mat_Inverse(&out_m[k], in.a[k]);
      },
      [&] {
        int k = next();
        D3DXMatrixInverse(AsD3dx(&out_m[k]), nullptr, AsD3dx(&in.a[k]));
      },
      kIterations);
  // InverseError recomputes each inverse here, outside the timed loops.
  std::printf("   max |M x inv - I| over %d world matrices: kxlib %.3g, D3DX %.3g\n", kCount,
              InverseError(in, false), InverseError(in, true));

  kxbench::RowPair(
      "Mat_RotationQuat / D3DXMatrixRotationQuaternion",
      [&] {
        int k = next();
        kMath.Mat_RotationQuat(&out_m[k], in.q1[k]);
      },
      [&] {
        int k = next();
        D3DXMatrixRotationQuaternion(AsD3dx(&out_m[k]), AsD3dx(&in.q1[k]));
      },
      kIterations);

  kxbench::RowPair(
      "Quat_Slerp / D3DXQuaternionSlerp",
      [&] {
        int k = next();
        kMath.Quat_Slerp(&out_q[k], in.q1[k], in.q2[k], in.t[k]);
      },
      [&] {
        int k = next();
        D3DXQuaternionSlerp(AsD3dx(&out_q[k]), AsD3dx(&in.q1[k]), AsD3dx(&in.q2[k]), in.t[k]);
      },
      kIterations);

  kxbench::RowPair(
      "Mat_EulerSRT / D3DX S*Rx*Ry*Rz*T",
      [&] {
        int k = next();
        const float* v = in.srt[k];
        kMath.Mat_EulerSRT(&out_m[k], v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
      },
      [&] {
        int k = next();
        const float* v = in.srt[k];
        // The D3DX side composes scale, then X, Y and Z rotation, then translation. It takes the X
        // angle from v[4], the Y angle from v[3] and the Z angle from the negated v[5], converting
        // each from degrees to radians.
        D3DXMATRIX s, rx, ry, rz, t;
        D3DXMatrixScaling(&s, v[6], v[7], v[8]);
        D3DXMatrixRotationX(&rx, D3DXToRadian(v[4]));
        D3DXMatrixRotationY(&ry, D3DXToRadian(v[3]));
        D3DXMatrixRotationZ(&rz, D3DXToRadian(-v[5]));
        D3DXMatrixTranslation(&t, v[0], v[1], v[2]);
        D3DXMatrixMultiply(&s, &s, &rx);
        D3DXMatrixMultiply(&s, &s, &ry);
        D3DXMatrixMultiply(&s, &s, &rz);
        D3DXMatrixMultiply(AsD3dx(&out_m[k]), &s, &t);
      },
      kIterations / 4);

  // Skinning-sized batch: one op is one point of 260,000. D3DX writes the
  // fourth component as well.
  constexpr int kPoints = 260000;
  static std::vector<Vec3> points(kPoints), moved(kPoints);
  static std::vector<D3DXVECTOR4> moved4(kPoints);
  // The points are refilled on every call of MathSection, outside the timing.
  for (int p = 0; p < kPoints; ++p) points[p] = Vec3{p * 0.001f, 1.0f - p * 0.002f, 0.5f};
  // A fixed world matrix built from srt row 7 is applied to every point.
  const Mat4& m = in.a[7];
  const kxbench::PairNs ns = kxbench::NsPerOpPair(
      [&] {
        for (int p = 0; p < kPoints; ++p) kMath.Vec3_Transform(&moved[p], points[p].x, points[p].y, points[p].z, m);
      },
      [&] {
        // The input stride of sizeof(Vec3) reads each Vec3 as a D3DXVECTOR3. The output stride of
        // sizeof(D3DXVECTOR4) matches moved4.
        D3DXVec3TransformArray(moved4.data(), sizeof(D3DXVECTOR4), reinterpret_cast<const D3DXVECTOR3*>(points.data()),
                               sizeof(Vec3), AsD3dx(&m), kPoints);
      },
      1);
  // One timed call covers the whole batch, so dividing by kPoints gives the per-point figure.
  kxbench::Row("Vec3_Transform / D3DXVec3TransformArray (xyzw)", ns.kx / kPoints, ns.peer / kPoints);
}

// This registers the section under the name "math".
const kxbench::Register kRegister("math", &MathSection);

}  // namespace
