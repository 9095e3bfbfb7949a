// shadow_sample's models: the ground "背景.KXP" and the creature "pupu.KXP"
// that casts the stencil shadows. Platform-free (built into the generator
// and into its native test).
#pragma once

#include <cstdint>

#include "support/kxp_writer.h"

namespace datagen {

// The ground: a flat square of kGroundSize x kGroundSize at y = 0, centred
// on the origin, cut into kGroundCells x kGroundCells cells of two
// triangles each, facing up; one material whose texture (kGroundTexture)
// repeats once per cell. KXP 2009000: the material's sub-mesh holds the
// same triangles again. Two bones with identity keys.
constexpr float kGroundSize = 100.0f;
constexpr int32_t kGroundCells = 20;
constexpr char kGroundTexture[] = "ground.bmp";
kxtest::KxpModel GroundModel();
// Texel (x, y) of the ground's `size` x `size` texture, 0xRRGGBB: sand
// within a few levels of one brightness, the cell's edge a little darker, so
// that lit and shadowed ground fall into two separate bands of brightness.
uint32_t GroundTexel(uint32_t size, uint32_t x, uint32_t y);

// The creature: a round body about 3.3 high with two ears reaching about
// 4.1 and two eyes on its front (-z), standing on y = 0. Each part is a
// closed surface whose triangles share their corners' positions, so every
// edge belongs to exactly two of its triangles, front faces outward. Body
// and ears take the texture kPupuTexture (material 0), the eyes a plain dark
// colour (material 1). KXP 2008000, two bones: the root and the body, to
// which every vertex is bound; motion 0 bobs the body up and down with a
// little squash, looping.
constexpr char kPupuTexture[] = "pupu.bmp";
kxtest::KxpModel PupuModel();
// Texel (x, y) of the creature's texture, 0xRRGGBB: warm orange, a paler
// belly on the front, darker ear tips.
uint32_t PupuTexel(uint32_t size, uint32_t x, uint32_t y);

}  // namespace datagen
