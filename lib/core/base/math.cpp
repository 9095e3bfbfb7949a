// Vector, quaternion and 4x4 matrix helpers.
//
// Every expression below is written in the order the results are specified in,
// one float operation at a time, so that the Windows build (SSE) and the native
// build give the same bits. Sines and cosines are evaluated in double and
// rounded once: the float versions of the two C run times may differ in the
// last bit, the rounding of their double results does not.
#include "kxlib/math.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace KXL {

static_assert(sizeof(Vec3) == 3 * sizeof(float), "Vec3 is three packed floats");
static_assert(sizeof(Quat) == 4 * sizeof(float), "Quat is four packed floats");
static_assert(sizeof(Mat4) == 16 * sizeof(float), "Mat4 is sixteen packed floats");

namespace {

// 2 pi rounded to a float.
constexpr float kTwoPi = 6.2831855f;
// Below this length a vector or quaternion has no usable direction.
constexpr float kMinLength = 1e-7f;
// Stand-in for an exactly zero pivot of the LU decomposition.
constexpr float kTinyPivot = 1e-20f;

// Sines, cosines and arc cosines are the run time's double results rounded to
// float. Calling the run time costs more than the rest of a slerp, so they are
// first evaluated here to well within double precision. When no float rounding
// boundary lies within the error bound of that value, the run time's double
// (closer still to the exact value) rounds to the same float, and the value is
// taken; otherwise, about once in 30,000 calls, the run time decides. Either
// way the float is the one the run time gives.
//
// Relative error bound of the evaluations below: their truncation and rounding
// errors are under 2e-15, the run time's under 2.3e-16.
constexpr double kEvalError = 0x1p-40;

// A slerp evaluates three sines that only depend on one angle; inlined, they
// run side by side instead of one call after another.
#define KX_MATH_INLINE inline __attribute__((always_inline))

constexpr double kQuarterPi = 0.78539816339744831;
constexpr double kThreeQuarterPi = 2.3561944901923448;
// pi / 2 split into a double and the rest, for exact argument reduction.
constexpr double kHalfPiHi = 1.5707963267948966;
constexpr double kHalfPiLo = 6.123233995736766e-17;

// |x| in an SSE register (std::fabs of a double goes through the x87 stack in
// the 32-bit build).
KX_MATH_INLINE double Abs(double x) {
  return _mm_cvtsd_f64(_mm_andnot_pd(_mm_set_sd(-0.0), _mm_set_sd(x)));
}

KX_MATH_INLINE float BitsToFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

// *out := `a` rounded to float when every value within `err` of `a` rounds to
// that same float.
KX_MATH_INLINE bool RoundsSurely(double a, double err, float* out) {
  const float f = static_cast<float>(a);
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  if ((bits & 0x7fffffffu) == 0 || (bits & 0x7f800000u) == 0x7f800000u) return false;
  // The rounding boundaries are the midpoints to the two neighbouring floats;
  // those sums are exact in double.
  const double mid_a = 0.5 * (static_cast<double>(f) + static_cast<double>(BitsToFloat(bits + 1)));
  const double mid_b = 0.5 * (static_cast<double>(f) + static_cast<double>(BitsToFloat(bits - 1)));
  const double lo = mid_a < mid_b ? mid_a : mid_b;
  const double hi = mid_a < mid_b ? mid_b : mid_a;
  if (!(a - err > lo && a + err < hi)) return false;
  *out = f;
  return true;
}

// The polynomials are evaluated in Estrin's scheme: the products of each level
// are independent, so the evaluation takes a few multiplication latencies
// rather than one per coefficient.

// c[0] + c[1] z + ... + c[7] z^7.
KX_MATH_INLINE double Poly8(double z, const double (&c)[8]) {
  const double z2 = z * z;
  const double z4 = z2 * z2;
  return ((c[0] + c[1] * z) + (c[2] + c[3] * z) * z2) +
         ((c[4] + c[5] * z) + (c[6] + c[7] * z) * z2) * z4;
}

// sine on |x| <= kSinPolyEnd (just above pi / 2): x + x^3 P(x^2), P a
// near-minimax fit (relative error under 2e-16).
constexpr double kSinPolyEnd = 1.5708;
constexpr double kSinCoefficients[8] = {
    -0.16666666666666666,   0.0083333333333333159,  -0.00019841269841254974,
    2.755731921916312e-06,  -2.5052107616981885e-08, 1.6058977311537156e-10,
    -7.643970267204184e-13, 2.7314443979781701e-15};

KX_MATH_INLINE double SinPoly(double x) {
  const double z = x * x;
  return x + x * z * Poly8(z, kSinCoefficients);
}

// Taylor polynomial on |x| <= pi / 4; the first dropped term is below 3e-18.
constexpr double kCosCoefficients[8] = {
    -0.5,                    0.041666666666666664,   -0.0013888888888888889,
    2.4801587301587302e-05,  -2.7557319223985888e-07, 2.08767569878681e-09,
    -1.1470745597729725e-11, 4.7794773323873853e-14};

KX_MATH_INLINE double CosPoly(double x) {
  const double z = x * x;
  return 1.0 + z * Poly8(z, kCosCoefficients);
}

// arcsin on [0, 0.5]: x + x^3 P(x^2), P a near-minimax fit (relative error of
// the result under 1e-15).
KX_MATH_INLINE double AsinPoly(double x) {
  const double z = x * x;
  const double z2 = z * z;
  const double z4 = z2 * z2;
  const double z8 = z4 * z4;
  const double a0 = 0.16666666666666949 + 0.07499999999726302 * z;
  const double a1 = 0.044642857578717755 + 0.030381917485400308 * z;
  const double a2 = 0.022373010066676288 + 0.017337192543712077 * z;
  const double a3 = 0.014140941807431192 + 0.010289641123624901 * z;
  const double a4 = 0.015445133336819308 + -0.0068220439806712628 * z;
  const double a5 = 0.027871289137110143;
  const double p = ((a0 + a1 * z2) + (a2 + a3 * z2) * z4) + (a4 + a5 * z2) * z8;
  return x + x * z * p;
}

KX_MATH_INLINE float Sin(float radians) {
  const double x = radians;
  if (x == 0.0) return radians;  // keeps the sign of zero
  const double ax = Abs(x);
  if (ax <= kThreeQuarterPi) {
    // kHalfPiHi - ax is exact here (the two lie within a factor of two).
    double r = ax <= kSinPolyEnd ? SinPoly(ax) : CosPoly((kHalfPiHi - ax) + kHalfPiLo);
    if (x < 0.0) r = -r;
    float f;
    if (RoundsSurely(r, Abs(r) * kEvalError, &f)) return f;
  }
  return static_cast<float>(std::sin(x));
}

KX_MATH_INLINE float Cos(float radians) {
  const double ax = Abs(radians);
  if (ax <= kThreeQuarterPi) {
    const double r = ax <= kQuarterPi ? CosPoly(ax) : SinPoly((kHalfPiHi - ax) + kHalfPiLo);
    float f;
    if (RoundsSurely(r, Abs(r) * kEvalError, &f)) return f;
  }
  return static_cast<float>(std::cos(static_cast<double>(radians)));
}

// arccos on [0, 1); the slerp needs no more.
KX_MATH_INLINE float Acos(float v) {
  const double x = v;
  if (x >= 0.0 && x < 1.0) {
    const double r = x <= 0.5 ? kHalfPiHi - (AsinPoly(x) - kHalfPiLo)
                              : 2.0 * AsinPoly(std::sqrt(0.5 * (1.0 - x)));
    float f;
    if (RoundsSurely(r, r * kEvalError, &f)) return f;
  }
  return static_cast<float>(std::acos(x));
}

// The X and Z rotations and the Y rotation convert degrees in two different
// orders; the orders round differently and both are kept as callers see them.
float RadiansXZ(float degrees) { return kTwoPi / (360.0f / degrees); }
float RadiansY(float degrees) { return degrees / 360.0f * kTwoPi; }

void Identity(Mat4* out) {
  std::memset(out, 0, sizeof(*out));
  out->m[0][0] = out->m[1][1] = out->m[2][2] = out->m[3][3] = 1.0f;
}

// Crout LU decomposition in place with implicit partial pivoting. `index[j]`
// receives the row swapped into row j.
//
// A row of zeros (or of NaNs) has no scale; it gets scale 0 instead of the
// reciprocal's infinity, so its pivot candidates stay 0 rather than NaN. When
// no row offers a non-zero candidate, such a row takes the stand-in pivot, so
// the stand-in changes only that row and `Mat_Inverse` can drop its column.
// The pivot row starts as the diagonal row so that a column whose candidates
// are all NaN still names a row inside the matrix.
void Mat_LUDecompose(float m[4][4], int index[4]) {
  // scale[i] = 1 / the largest |m[i][j]|; maxps keeps `big` where the entry
  // is NaN, as a plain greater-than test would.
  __m128 c0 = _mm_loadu_ps(m[0]), c1 = _mm_loadu_ps(m[1]);
  __m128 c2 = _mm_loadu_ps(m[2]), c3 = _mm_loadu_ps(m[3]);
  _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
  const __m128 sign = _mm_set1_ps(-0.0f);
  __m128 big = _mm_setzero_ps();
  big = _mm_max_ps(_mm_andnot_ps(sign, c0), big);
  big = _mm_max_ps(_mm_andnot_ps(sign, c1), big);
  big = _mm_max_ps(_mm_andnot_ps(sign, c2), big);
  big = _mm_max_ps(_mm_andnot_ps(sign, c3), big);
  float scale[4];
  _mm_storeu_ps(scale, _mm_and_ps(_mm_div_ps(_mm_set1_ps(1.0f), big),
                                  _mm_cmpgt_ps(big, _mm_setzero_ps())));

  // Unrolled, every index but the pivot's is a constant. The pivot search keeps
  // its branches: matrices of one kind pivot alike, and a predicted branch lets
  // the row swap start before the comparisons are done.
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < j; ++i) {
      float sum = m[i][j];
      for (int k = 0; k < i; ++k) sum -= m[i][k] * m[k][j];
      m[i][j] = sum;
    }
    float best = 0.0f;
    int pivot = j;
    for (int i = j; i < 4; ++i) {
      float sum = m[i][j];
      for (int k = 0; k < j; ++k) sum -= m[i][k] * m[k][j];
      m[i][j] = sum;
      const float candidate = scale[i] * std::fabs(sum);
      if (candidate >= best) {  // equal candidates: the later row wins
        best = candidate;
        pivot = i;
      }
    }
    if (!(best > 0.0f)) {
      for (int i = 3; i >= j; --i) {
        if (scale[i] == 0.0f) {
          pivot = i;
          break;
        }
      }
    }
    if (pivot != j) {
      for (int k = 0; k < 4; ++k) {
        const float t = m[pivot][k];
        m[pivot][k] = m[j][k];
        m[j][k] = t;
      }
      scale[pivot] = scale[j];
    }
    index[j] = pivot;
    if (m[j][j] == 0.0f) m[j][j] = kTinyPivot;
    if (j < 3) {
      for (int i = j + 1; i < 4; ++i) m[i][j] /= m[j][j];
    }
  }
}

// Solves LU x = e_c for the four columns e_c of the identity at once: lane c of
// b[r] is row r of column c's solution. Each lane goes through exactly the
// operations of a one-column solve that undoes the row swaps and skips the
// leading zeros of its permuted right-hand side in the forward pass; a skipped
// term is masked to +0, whose subtraction leaves any sum unchanged.
void Mat_LUSolveIdentity(const float lu[4][4], const int index[4], __m128 b[4]) {
  b[0] = _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f);
  b[1] = _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f);
  b[2] = _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f);
  b[3] = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
  const __m128 zero = _mm_setzero_ps();
  __m128 started = zero;  // per lane: a non-zero sum has been met
  __m128 live[4];         // per lane: row k came at or after the first non-zero
  for (int i = 0; i < 4; ++i) {
    __m128 sum = b[index[i]];
    b[index[i]] = b[i];
    for (int k = 0; k < i; ++k) {
      sum = _mm_sub_ps(sum, _mm_and_ps(live[k], _mm_mul_ps(_mm_set1_ps(lu[i][k]), b[k])));
    }
    started = _mm_or_ps(started, _mm_cmpneq_ps(sum, zero));
    live[i] = started;
    b[i] = sum;
  }
  for (int i = 3; i >= 0; --i) {
    __m128 sum = b[i];
    for (int k = i + 1; k < 4; ++k) sum = _mm_sub_ps(sum, _mm_mul_ps(_mm_set1_ps(lu[i][k]), b[k]));
    b[i] = _mm_div_ps(sum, _mm_set1_ps(lu[i][i]));
  }
}

}  // namespace

void MathApi::Mat_Identity(Mat4* out) const { Identity(out); }

void MathApi::Mat_Copy(Mat4* out, Mat4 src) const { *out = src; }

void MathApi::Mat_Multiply(Mat4* out, Mat4 a, Mat4 b) const {
  Mat4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
    }
  }
  *out = r;
}

void MathApi::Mat_Translation(Mat4* out, float x, float y, float z) const {
  Identity(out);
  out->m[3][0] = x;
  out->m[3][1] = y;
  out->m[3][2] = z;
}

void MathApi::Mat_Scaling(Mat4* out, float x, float y, float z) const {
  std::memset(out, 0, sizeof(*out));
  out->m[0][0] = x;
  out->m[1][1] = y;
  out->m[2][2] = z;
  out->m[3][3] = 1.0f;
}

void MathApi::Mat_RotationX(Mat4* out, float degrees) const {
  const float r = RadiansXZ(degrees);
  const float c = Cos(r), s = Sin(r);
  Identity(out);
  out->m[1][1] = c;
  out->m[1][2] = s;
  out->m[2][1] = -s;
  out->m[2][2] = c;
}

void MathApi::Mat_RotationY(Mat4* out, float degrees) const {
  const float r = RadiansY(degrees);
  const float c = Cos(r), s = Sin(r);
  Identity(out);
  out->m[0][0] = c;
  out->m[0][2] = -s;
  out->m[2][0] = s;
  out->m[2][2] = c;
}

void MathApi::Mat_RotationZ(Mat4* out, float degrees) const {
  const float r = RadiansXZ(degrees);
  const float c = Cos(r), s = Sin(r);
  Identity(out);
  out->m[0][0] = c;
  out->m[0][1] = s;
  out->m[1][0] = -s;
  out->m[1][1] = c;
}

void MathApi::Mat_RotationQuat(Mat4* out, Quat q) const {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  out->m[0][0] = 1.0f - 2.0f * (y * y + z * z);
  out->m[0][1] = 2.0f * (x * y - z * w);
  out->m[0][2] = 2.0f * (x * z + y * w);
  out->m[0][3] = 0.0f;
  out->m[1][0] = 2.0f * (x * y + z * w);
  out->m[1][1] = 1.0f - 2.0f * (x * x + z * z);
  out->m[1][2] = 2.0f * (y * z - x * w);
  out->m[1][3] = 0.0f;
  out->m[2][0] = 2.0f * (x * z - y * w);
  out->m[2][1] = 2.0f * (y * z + x * w);
  out->m[2][2] = 1.0f - 2.0f * (x * x + y * y);
  out->m[2][3] = 0.0f;
  out->m[3][0] = 0.0f;
  out->m[3][1] = 0.0f;
  out->m[3][2] = 0.0f;
  out->m[3][3] = 1.0f;
}

void MathApi::Mat_QuatSRT(Mat4* out, float tx, float ty, float tz, float qx, float qy, float qz,
                          float qw, float sx, float sy, float sz) const {
  Mat4 s, r, t;
  Mat_Scaling(&s, sx, sy, sz);
  Mat_RotationQuat(&r, Quat{qx, qy, qz, qw});
  Mat_Translation(&t, tx, ty, tz);
  Mat4 sr;
  Mat_Multiply(&sr, s, r);
  Mat_Multiply(out, sr, t);
}

// The product S x Rx x Ry x Rz x T with the terms that are zero by the
// matrices' shapes left out. For finite inputs it has the bits of the four
// full products: adding a zero term never changes a non-zero sum, and every
// full sum holds a +0 term (a row's fourth entry times a zero), so a zero
// result is +0, which `+ 0.0f` reproduces on every entry that is stored.
void MathApi::Mat_EulerSRT(Mat4* out, float tx, float ty, float tz, float a, float b, float c,
                           float sx, float sy, float sz) const {
  const float rb = RadiansXZ(b), ra = RadiansY(a), rc = RadiansXZ(-c);
  const float cx = Cos(rb), sn_x = Sin(rb);
  const float cy = Cos(ra), sn_y = Sin(ra);
  const float cz = Cos(rc), sn_z = Sin(rc);
  // S x Rx.
  const float a11 = sy * cx, a12 = sy * sn_x;
  const float a21 = sz * -sn_x, a22 = sz * cx;
  // x Ry.
  const float b00 = sx * cy, b02 = sx * -sn_y + 0.0f;
  const float b10 = a12 * sn_y, b11 = a11, b12 = a12 * cy + 0.0f;
  const float b20 = a22 * sn_y, b21 = a21, b22 = a22 * cy + 0.0f;
  // x Rz, x T.
  std::memset(out, 0, sizeof(*out));
  out->m[0][0] = b00 * cz + 0.0f;
  out->m[0][1] = b00 * sn_z + 0.0f;
  out->m[0][2] = b02;
  out->m[1][0] = b10 * cz + b11 * -sn_z + 0.0f;
  out->m[1][1] = b10 * sn_z + b11 * cz + 0.0f;
  out->m[1][2] = b12;
  out->m[2][0] = b20 * cz + b21 * -sn_z + 0.0f;
  out->m[2][1] = b20 * sn_z + b21 * cz + 0.0f;
  out->m[2][2] = b22;
  out->m[3][0] = tx + 0.0f;
  out->m[3][1] = ty + 0.0f;
  out->m[3][2] = tz + 0.0f;
  out->m[3][3] = 1.0f;
}

void MathApi::Mat_ShadowProject(Mat4* out, float a, float b, float c) const {
  Identity(out);
  out->m[1][0] = -a / b;
  out->m[1][1] = 0.0f;
  out->m[1][2] = -c / b;
}

void MathApi::Mat_Inverse(Mat4* out, Mat4 m) const {
  // A row of zeros (an object scaled to 0 on one axis) leaves nothing to undo
  // along it: its column of the result is 0, which with the stand-in pivot
  // placed on that row makes the result a generalised inverse (m x out x m = m)
  // whenever the other rows are independent.
  const __m128 zero = _mm_setzero_ps();
  __m128 keep_column[4];
  for (int r = 0; r < 4; ++r) {
    keep_column[r] = _mm_cmpneq_ps(_mm_loadu_ps(m.m[r]), zero);
  }
  // Lane c of `keep` is all ones unless row c of m is all zeros.
  _MM_TRANSPOSE4_PS(keep_column[0], keep_column[1], keep_column[2], keep_column[3]);
  const __m128 keep =
      _mm_or_ps(_mm_or_ps(keep_column[0], keep_column[1]), _mm_or_ps(keep_column[2], keep_column[3]));

  int index[4];
  Mat_LUDecompose(m.m, index);
  __m128 b[4];
  Mat_LUSolveIdentity(m.m, index, b);
  for (int r = 0; r < 4; ++r) _mm_storeu_ps(out->m[r], _mm_and_ps(b[r], keep));
}

void MathApi::Vec3_Transform(Vec3* out, float x, float y, float z, Mat4 m) const {
  Vec3 r;
  r.x = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
  r.y = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
  r.z = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
  *out = r;
}

// A NaN length also takes the fallback, so one bad vector cannot spread NaN
// through normals and poses.
void MathApi::Vec3_Normalize(Vec3* v) const {
  const float length = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  if (!(std::fabs(length) >= kMinLength)) {
    *v = Vec3{0.0f, 0.0f, 0.0f};
    return;
  }
  v->x /= length;
  v->y /= length;
  v->z /= length;
}

void MathApi::Quat_Normalize(Quat* q) const {
  const float length = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
  if (!(std::fabs(length) >= kMinLength)) {
    *q = Quat{0.0f, 0.0f, 0.0f, 1.0f};
    return;
  }
  q->x /= length;
  q->y /= length;
  q->z /= length;
  q->w /= length;
}

void MathApi::Quat_Multiply(Quat* p, Quat q) const {
  const float x1 = p->x, y1 = p->y, z1 = p->z, w1 = p->w;
  const float x2 = q.x, y2 = q.y, z2 = q.z, w2 = q.w;
  Quat r;
  r.x = w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2;
  r.y = w1 * y2 + y1 * w2 + z1 * x2 - x1 * z2;
  r.z = w1 * z2 + z1 * w2 + x1 * y2 - y1 * x2;
  r.w = w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2;
  Quat_Normalize(&r);
  *p = r;
}

void MathApi::Quat_Slerp(Quat* out, Quat q1, Quat q2, float t) const {
  float d = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
  if (d < 0.0f) {
    q1 = Quat{-q1.x, -q1.y, -q1.z, -q1.w};
    d = -d;
  }
  float k1, k2;
  if (1.0f - d < 0.05f) {
    k1 = 1.0f - t;
    k2 = t;
  } else {
    // Here 0 <= d < 0.95, so sin(theta) is at least 0.31.
    const float theta = Acos(d);
    const float sin_theta = Sin(theta);
    k1 = Sin((1.0f - t) * theta) / sin_theta;
    k2 = Sin(t * theta) / sin_theta;
  }
  Quat r;
  r.x = k1 * q1.x + k2 * q2.x;
  r.y = k1 * q1.y + k2 * q2.y;
  r.z = k1 * q1.z + k2 * q2.z;
  r.w = k1 * q1.w + k2 * q2.w;
  *out = r;
}

}  // namespace KXL
