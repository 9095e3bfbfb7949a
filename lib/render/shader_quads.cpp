/*
 * Builds the device-free geometry of the shader frame's passes as four-corner screen quads, each
 * corner at z 0, rhw 1 and opaque white, and maps each screen-effect kind to its technique name.
 * The bloom functions share one clamp of the copy number, so the divisor and the quad's placement
 * always agree on the same copy.
 */
#include "render/shader_quads.h"

namespace KXL {
namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

ScreenVertex Corner(float x, float y, float u, float v) { return ScreenVertex{x, y, 0, 1, kOpaqueWhite, u, v}; }

// The copy that `k` names: others are taken as the nearest.
int32_t BloomCopyIndex(int32_t k) { return k < 0 ? 0 : k >= kBloomCopies ? kBloomCopies - 1 : k; }

}  // namespace

float BloomCopyDivisor(int32_t k) {
  static constexpr float kDivisor[kBloomCopies] = {8, 16, 32, 48};
  // The index is clamped first, so any k reads inside the table.
  return kDivisor[BloomCopyIndex(k)];
}

ScreenQuad BloomCopyQuad(int32_t k, float width, float height) {
  const int32_t i = BloomCopyIndex(k);
  // i is already clamped, so the divisor and the x offset come from the same copy.
  const float d = BloomCopyDivisor(i);
  const float left = 256.0f * float(i);
  // Example: k 1 on a 1024 x 768 target gives d 16, left 256, right 320 and bottom 48.
  const float right = left + width / d;
  const float bottom = height / d;
  return {Corner(left, 0, 0, 0), Corner(right, 0, 1, 0), Corner(right, bottom, 1, 1), Corner(left, bottom, 0, 1)};
}

ScreenQuad BlendQuad(float side) {
  return {Corner(0, 0, 0.01f, 0.01f), Corner(side, 0, 1, 0.01f), Corner(side, side, 1, 1), Corner(0, side, 0.01f, 1)};
}

ScreenQuad ScreenEffectQuad(float width, float height) {
  return {Corner(0, 0, 0, 0), Corner(width, 0, 0.99f, 0), Corner(width, height, 0.99f, 0.99f),
          Corner(0, height, 0, 1.0f)};
}

Vec3 ShadowLightEye(const Vec3& at) { return Vec3{at.x - 80.0f, at.y + 240.0f, at.z - 200.0f}; }

const char* ScreenEffectTechnique(int32_t kind) {
  static const char* const kTechniques[] = {
      "RenderSceneTechnique", "RenderMonochromeTechnique", "RenderSepiaTechnique",  "RenderReverseTechnique",
      "RenderShadeTechnique", "RenderMosaicTechnique",     "RenderYuraYuraTechnique",
  };
  // The count comes from the table itself, so a name added to the table widens the accepted range.
  constexpr int32_t kCount = int32_t(sizeof kTechniques / sizeof kTechniques[0]);
  // Negative kinds and kinds of 7 or more get null.
  return kind >= 0 && kind < kCount ? kTechniques[kind] : nullptr;
}

}  // namespace KXL
