// The geometry and names of the shader frame that need no device: the
// screen quads of its passes, the light's placement and the technique of
// each screen-effect kind. Platform-free.
#pragma once

#include <array>
#include <cstdint>

#include "kxlib/draw.h"
#include "kxlib/math.h"

namespace KXL {

// Four pre-transformed corners drawn as one triangle fan of two triangles
// (z 0, rhw 1, opaque white).
using ScreenQuad = std::array<ScreenVertex, 4>;

// Bloom copy k (0..3; others are taken as the nearest) of a `width` x
// `height` target: a 1/8, 1/16, 1/32 or 1/48 scale picture of the whole
// texture at x = 256 k on the top edge. Each of its pixels stands for a
// cell of BloomCopyDivisor(k) x BloomCopyDivisor(k) texels.
ScreenQuad BloomCopyQuad(int32_t k, float width, float height);
float BloomCopyDivisor(int32_t k);
constexpr int32_t kBloomCopies = 4;
// Copies 0 and 1 (1/8, 1/16) are the fine ones, 2 and 3 the coarse ones.
constexpr int32_t kBloomFineCopies = 2;

// The blend of the targets into a square target of side `side`: texture
// coordinates 0.01 .. 1 over the whole target.
ScreenQuad BlendQuad(float side);

// The screen effect's window-sized quad: texture coordinates up to 0.99,
// except 1.0 for v at the bottom-left corner.
ScreenQuad ScreenEffectQuad(float width, float height);

// Where the light of the shadow map stands when it looks at `at`.
Vec3 ShadowLightEye(const Vec3& at);

// The technique of screen-effect kind 0..6 (ScreenEffectKind); null for any
// other kind, which keeps the technique the effect has.
const char* ScreenEffectTechnique(int32_t kind);

}  // namespace KXL
