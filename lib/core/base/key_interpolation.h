// The one interpolation every keyed animation of the library shares: 2D
// object parts, bone-mesh bones, movie tracks, particle-effect parts, model
// bones and multi-part objects. Platform-free.
#pragma once

namespace KXL {

// Catmull-Rom (cubic Hermite) value between the keys p1 (t = 0) and p2
// (t = 1), with tangents (p2 - p0) / 2 and (p3 - p1) / 2. The caller picks
// the neighbours p0 and p3 at either end (wrap or repeat the end key) and
// clamps or renormalises the result where its channel needs a range; t
// outside 0..1 extrapolates along the same cubic.
float CatmullRom(float p0, float p1, float p2, float p3, float t);

// The Hermite weights of one fraction, for curves of many channels that share
// it (a bone's position, rotation and scale): CatmullRomBasis(t).Value(p0, p1,
// p2, p3) is CatmullRom(p0, p1, p2, p3, t) to the bit.
struct CatmullRomBasis {
  explicit CatmullRomBasis(float t);
  float Value(float p0, float p1, float p2, float p3) const;
  // out[i] := Value(p0[i], p1[i], p2[i], p3[i]) for i in 0..n-1, in one call.
  void Values(const float* p0, const float* p1, const float* p2, const float* p3, float* out, int n) const;

  double h00, h10, h01, h11;
};

}  // namespace KXL
