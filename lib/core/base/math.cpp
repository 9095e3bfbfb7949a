// Vector, quaternion and 4x4 matrix helpers.
//
// Every expression below is written in the order the results are specified in,
// one float operation at a time, so that the Windows build (SSE) and the native
// build give the same bits. Sines and cosines are evaluated in double and
// rounded once: the float versions of the two C run times may differ in the
// last bit, the rounding of their double results does not.
#include "kxlib/math.h"

#include <cmath>
#include <cstring>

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

float Cos(float radians) { return static_cast<float>(std::cos(static_cast<double>(radians))); }
float Sin(float radians) { return static_cast<float>(std::sin(static_cast<double>(radians))); }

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
  float scale[4];
  for (int i = 0; i < 4; ++i) {
    float big = 0.0f;
    for (int j = 0; j < 4; ++j) {
      const float a = std::fabs(m[i][j]);
      if (a > big) big = a;
    }
    scale[i] = big > 0.0f ? 1.0f / big : 0.0f;
  }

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

// Solves LU x = b in place for one right-hand side, undoing the row swaps.
// Leading zeros of the permuted b are skipped in the forward pass.
void Mat_LUSolve(const float lu[4][4], const int index[4], float b[4]) {
  int first = -1;
  for (int i = 0; i < 4; ++i) {
    float sum = b[index[i]];
    b[index[i]] = b[i];
    if (first >= 0) {
      for (int k = first; k < i; ++k) sum -= lu[i][k] * b[k];
    } else if (sum != 0.0f) {
      first = i;
    }
    b[i] = sum;
  }
  for (int i = 3; i >= 0; --i) {
    float sum = b[i];
    for (int k = i + 1; k < 4; ++k) sum -= lu[i][k] * b[k];
    b[i] = sum / lu[i][i];
  }
}

bool RowIsZero(const Mat4& m, int row) {
  for (int j = 0; j < 4; ++j) {
    if (m.m[row][j] != 0.0f) return false;
  }
  return true;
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

void MathApi::Mat_EulerSRT(Mat4* out, float tx, float ty, float tz, float a, float b, float c,
                           float sx, float sy, float sz) const {
  Mat4 t, s, rz, ry, rx;
  Mat_Translation(&t, tx, ty, tz);
  Mat_Scaling(&s, sx, sy, sz);
  Mat_RotationZ(&rz, -c);
  Mat_RotationY(&ry, a);
  Mat_RotationX(&rx, b);
  Mat4 acc;
  Mat_Multiply(&acc, s, rx);
  Mat_Multiply(&acc, acc, ry);
  Mat_Multiply(&acc, acc, rz);
  Mat_Multiply(out, acc, t);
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
  bool zero_row[4];
  for (int r = 0; r < 4; ++r) zero_row[r] = RowIsZero(m, r);

  int index[4];
  Mat_LUDecompose(m.m, index);
  Mat4 inv;
  for (int c = 0; c < 4; ++c) {
    float b[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (!zero_row[c]) {
      b[c] = 1.0f;
      Mat_LUSolve(m.m, index, b);
    }
    for (int r = 0; r < 4; ++r) inv.m[r][c] = b[r];
  }
  *out = inv;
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
    const float theta = static_cast<float>(std::acos(static_cast<double>(d)));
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
