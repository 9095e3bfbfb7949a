// Vector, quaternion and 4x4 matrix helpers of the API object.
//
// Conventions: row-major matrices, m[row][column]; points are row vectors
// multiplied on the left (p' = p x M) with the translation in the last row, so
// A x B applies A first. Quaternions are (x, y, z, w) with w the scalar part.
// Angles are degrees. Inputs are taken by value, so an output may alias an
// input. Everything is 32-bit float and allocation-free; nothing here needs a
// window or a device.
#pragma once

namespace KXL {

struct Vec3 {
  float x, y, z;
};

struct Quat {
  float x, y, z, w;
};

// Layout-compatible with D3DXMATRIX.
struct Mat4 {
  float m[4][4];
};

// The math helper family of `KX`. The helpers use no member of the API object;
// they live in this base so that they build and are tested without Windows.
struct MathApi {
  void Mat_Identity(Mat4* out) const;
  void Mat_Copy(Mat4* out, Mat4 src) const;
  // out := a x b.
  void Mat_Multiply(Mat4* out, Mat4 a, Mat4 b) const;
  void Mat_Translation(Mat4* out, float x, float y, float z) const;
  void Mat_Scaling(Mat4* out, float x, float y, float z) const;
  void Mat_RotationX(Mat4* out, float degrees) const;
  void Mat_RotationY(Mat4* out, float degrees) const;
  void Mat_RotationZ(Mat4* out, float degrees) const;
  // The transpose of D3DXMatrixRotationQuaternion's matrix for the same
  // quaternion: a row vector multiplied by it turns by the inverse rotation.
  // The quaternion is not normalised.
  void Mat_RotationQuat(Mat4* out, Quat q) const;
  // out := Scaling x RotationQuat x Translation.
  void Mat_QuatSRT(Mat4* out, float tx, float ty, float tz, float qx, float qy,
                   float qz, float qw, float sx, float sy, float sz) const;
  // out := Scaling x RotationX(b) x RotationY(a) x RotationZ(-c) x Translation.
  void Mat_EulerSRT(Mat4* out, float tx, float ty, float tz, float a, float b,
                    float c, float sx, float sy, float sz) const;
  // Projection along (a, b, c) onto the plane y = 0; b must not be 0.
  void Mat_ShadowProject(Mat4* out, float a, float b, float c) const;
  // LU inverse with implicit partial pivoting. A singular matrix gives a
  // meaningless result (a zero pivot is replaced by 1e-20), except for rows of
  // zeros: each gives a column of zeros, and when the other rows are
  // independent the result satisfies m x out x m = m (so Scaling(0, 1, 1)
  // gives Scaling(0, 1, 1)). Never fails, never reads outside its arrays.
  void Mat_Inverse(Mat4* out, Mat4 m) const;
  // out := (x, y, z, 1) x m, first three components, no division by w.
  void Vec3_Transform(Vec3* out, float x, float y, float z, Mat4 m) const;
  // Unit length, or (0, 0, 0) when shorter than 1e-7 or NaN.
  void Vec3_Normalize(Vec3* v) const;
  // Unit length, or (0, 0, 0, 1) when shorter than 1e-7 or NaN.
  void Quat_Normalize(Quat* q) const;
  // p := normalised Hamilton product p q.
  void Quat_Multiply(Quat* p, Quat q) const;
  // From q1 (t = 0) to q2 (t = 1); takes the shorter arc and blends linearly
  // when the two are within 1 - d < 0.05 (not renormalised).
  void Quat_Slerp(Quat* out, Quat q1, Quat q2, float t) const;
};

}  // namespace KXL
