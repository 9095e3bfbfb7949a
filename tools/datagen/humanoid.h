// A procedural humanoid for the 3D samples: pelvis, torso, head, two-part
// arms and legs and feet, each part a closed surface of revolution (or a
// box) bound rigidly to one bone of a twelve-bone skeleton, with balls on
// the shoulders, elbows and knees that keep those joints closed however
// they bend; about 18.5 units tall with its feet at y = 0, facing -z
// (towards the samples' cameras).
// Motion 0 is a gentle idle, motion 1 a large walk. Written as a KXP 2009000
// model whose materials carry their own triangles again as sub-meshes.
// Platform-free (built into the generator and into its native test).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/kxp_writer.h"

namespace datagen {

// Which body parts draw with which material, and how finely they are cut.
struct HumanoidStyle {
  // Sides of the surfaces of revolution; rings follow from it.
  int32_t sides = 12;
  // Material names and their textures (file names beside the model, entry i
  // of `textures` is texture index i + 1). `part_material` gives each part
  // its material: pelvis, torso, head, upper arms, forearms, thighs, shins,
  // feet.
  std::vector<std::string> materials = {"body"};
  std::vector<std::string> textures = {"body.bmp"};
  std::vector<int32_t> material_texture = {1};
  int32_t part_material[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

// The skeleton: bone indices of the parts.
namespace bone {
constexpr int32_t kRoot = 0, kHips = 1, kChest = 2, kHead = 3;
constexpr int32_t kUpperArmL = 4, kForearmL = 5, kUpperArmR = 6, kForearmR = 7;
constexpr int32_t kThighL = 8, kShinL = 9, kThighR = 10, kShinR = 11;
constexpr int32_t kCount = 12;
}  // namespace bone

kxtest::KxpModel HumanoidModel(const HumanoidStyle& style);

// vbtype_sample's "woman.KXP": finely cut (about 7500 triangles), all in one
// material, so that every draw type draws one large batch.
HumanoidStyle WomanStyle();
// bones_sample's "ケルバン.KXP": coarser (about 1800 triangles), in three
// materials over two textures.
HumanoidStyle KelvanStyle();

// The texture every humanoid part maps into: four horizontal bands (v 0..1
// top to bottom: skin, clothes, hair, legs) with a lighter stripe every
// eighth of u, in the given colours (0xRRGGBB, none pure black). Returns
// 0xRRGGBB of texel (x, y) of a `size` x `size` picture.
uint32_t HumanoidTexel(const uint32_t band_colours[4], uint32_t size, uint32_t x, uint32_t y);

}  // namespace datagen
