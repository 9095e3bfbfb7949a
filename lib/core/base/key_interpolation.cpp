#include "core/base/key_interpolation.h"

namespace KXL {

// The powers and tangents are rounded to float, the weighted sum is not:
// stored animations were authored against exactly this rounding.
CatmullRomBasis::CatmullRomBasis(float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  h00 = 2.0 * t3 - 3.0 * t2 + 1.0;
  h10 = double(t3) - 2.0 * t2 + t;
  h01 = -2.0 * t3 + 3.0 * t2;
  h11 = double(t3) - t2;
}

float CatmullRomBasis::Value(float p0, float p1, float p2, float p3) const {
  const float m1 = (p2 - p0) * 0.5f;
  const float m2 = (p3 - p1) * 0.5f;
  return float(h10 * m1 + h00 * p1 + h11 * m2 + h01 * p2);
}

void CatmullRomBasis::Values(const float* p0, const float* p1, const float* p2, const float* p3, float* out,
                              int n) const {
  for (int i = 0; i < n; ++i) out[i] = Value(p0[i], p1[i], p2[i], p3[i]);
}

float CatmullRom(float p0, float p1, float p2, float p3, float t) {
  return CatmullRomBasis(t).Value(p0, p1, p2, p3);
}

}  // namespace KXL
