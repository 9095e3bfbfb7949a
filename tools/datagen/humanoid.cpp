#include "datagen/humanoid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "datagen/mesh_builder.h"

namespace datagen {
namespace {


// Texture bands (v from the top): clothes, legs, skin, hair. Skin and hair
// lie side by side so that the head's rings pass from one to the other
// without crossing a third colour.
enum Band { kClothes = 0, kLegs = 1, kSkin = 2, kHair = 3 };
float BandV(int band, float t) { return 0.25f * float(band) + 0.02f + 0.21f * t; }

// Where each bone sits, as an offset from its parent (the root's own offset
// does not count), and its parent.
struct BoneSpec {
  const char* name;
  int32_t parent;
  F3 offset;
};
// Left is +x: the figure faces the camera.
const BoneSpec kBones[bone::kCount] = {
    {"ルート", 0, {0, 0, 0}},          {"腰", 0, {0, 9.5f, 0}},
    {"胸", 1, {0, 3.0f, 0}},           {"頭", 2, {0, 3.0f, 0}},
    {"左上腕", 2, {2.25f, 2.3f, 0}},   {"左前腕", 4, {0, -3.2f, 0}},
    {"右上腕", 2, {-2.25f, 2.3f, 0}},  {"右前腕", 6, {0, -3.2f, 0}},
    {"左もも", 1, {1.0f, -0.5f, 0}},   {"左すね", 8, {0, -4.5f, 0}},
    {"右もも", 1, {-1.0f, -0.5f, 0}},  {"右すね", 10, {0, -4.5f, 0}},
};

// The body's parts on the mesh builder: each part's material comes from the
// style, its texture coordinates from the bands.
class Builder {
 public:
  explicit Builder(const HumanoidStyle& style) : style_(style), mesh_(style.materials.size(), style.sides) {}

  // A closed surface of revolution about the vertical line through
  // (cx, cz): `profile` lists (y, radius) from bottom to top, radii scaled
  // by sx across and sz in depth, each profile point's band given.
  void Lathe(int part, int32_t bone, float cx, float cz, float sx, float sz,
             const std::vector<F2>& profile, const std::vector<int>& bands) {
    LatheAxes axes;
    axes.origin = {cx, 0, cz};
    mesh_.Lathe(style_.part_material[part], bone, axes, {sx, sz}, profile,
                [&bands](size_t k, float t) { return BandV(bands[k], t); });
  }

  // A ball about the bind position of `bone`, the joint it turns about.
  void JointBall(int part, int32_t bone, float radius, int band) {
    F3 at = {0, 0, 0};
    for (int32_t b = bone; b != 0; b = kBones[b].parent) at = Add(at, kBones[b].offset);
    mesh_.Ball(style_.part_material[part], bone, at, radius, BandV(band, 0.5f));
  }

  void Box(int part, int32_t bone, F3 lo, F3 hi, int band) {
    mesh_.Box(style_.part_material[part], bone, lo, hi, BandV(band, 0.0f), BandV(band, 1.0f));
  }

  kxtest::KxpModel Finish() {
    kxtest::KxpModel m;
    m.version = 2009000;
    mesh_.ModelFill(&m);
    m.textures.push_back({0, ""});
    for (const std::string& t : style_.textures) m.textures.push_back({1, t});
    for (size_t i = 0; i < style_.materials.size(); ++i) {
      kxtest::KxpMaterial mat;
      mat.name = style_.materials[i];
      mat.texture = style_.material_texture[i];
      mat.color = {255, 255, 255, 255};
      mat.draw_mode = 4;
      mat.textured = 1;
      mat.sub_mesh = mesh_.SubMesh(int(i));
      m.materials.push_back(mat);
    }
    m.lighting = 1;
    m.vertex_colors = 0;
    m.immediate_draw = 0;
    m.normal_offset = 1;
    return m;
  }

 private:
  const HumanoidStyle& style_;
  MeshBuilder mesh_;
};

// The bones' turns relative to their parents at phase p (radians) of a
// motion; model-space key rotations chain them down the skeleton.
using Pose = std::array<F4, bone::kCount>;

Pose IdlePose(float p) {
  Pose rel;
  rel.fill(kNoTurn);
  const float s = std::sin(p);
  rel[bone::kChest] = Turn(kZ, 1.5f * s);
  rel[bone::kHead] = Turn(kX, 2.5f * std::sin(p + 1.0f));
  rel[bone::kUpperArmL] = Turn(kZ, 2.0f + 2.0f * s);
  rel[bone::kUpperArmR] = Turn(kZ, -2.0f - 2.0f * s);
  rel[bone::kForearmL] = rel[bone::kForearmR] = Turn(kX, 6.0f);
  return rel;
}

Pose WalkPose(float p) {
  Pose rel;
  rel.fill(kNoTurn);
  const float s = std::sin(p);
  rel[bone::kHips] = Turn(kY, -6.0f * s);
  rel[bone::kChest] = Turn(kY, 12.0f * s);
  rel[bone::kHead] = Turn(kY, -6.0f * s);
  rel[bone::kThighL] = Turn(kX, 34.0f * s);
  rel[bone::kThighR] = Turn(kX, -34.0f * s);
  rel[bone::kShinL] = Turn(kX, -(6.0f + 40.0f * 0.5f * (1 + std::cos(p + 0.9f))));
  rel[bone::kShinR] = Turn(kX, -(6.0f + 40.0f * 0.5f * (1 + std::cos(p + 0.9f + kPi))));
  rel[bone::kUpperArmL] = Mul(Turn(kZ, 6.0f), Turn(kX, -30.0f * s));
  rel[bone::kUpperArmR] = Mul(Turn(kZ, -6.0f), Turn(kX, 30.0f * s));
  rel[bone::kForearmL] = Turn(kX, 20.0f - 10.0f * s);
  rel[bone::kForearmR] = Turn(kX, 20.0f + 10.0f * s);
  return rel;
}

// One looping motion of `keys` keys over `frames` frames: each bone's key
// holds its model-space turn (its parent's turn, then its own) and the hips
// carry the body's rise and fall.
void MotionAdd(kxtest::KxpModel* m, const char* name, int32_t frames, int keys, Pose (*pose)(float),
               float bob, int bobs_per_cycle) {
  kxtest::KxpMotion motion;
  motion.name = name;
  motion.frames = frames;
  motion.loop = 1;
  motion.next = -1;
  m->motions.push_back(motion);
  for (int k = 0; k < keys; ++k) {
    const float p = 2 * kPi * float(k) / float(keys);
    const Pose rel = pose(p);
    Pose model_space;
    for (int b = 0; b < bone::kCount; ++b) {
      model_space[size_t(b)] = b == 0 ? kNoTurn : Mul(model_space[size_t(kBones[b].parent)], rel[size_t(b)]);
    }
    for (int b = 0; b < bone::kCount; ++b) {
      kxtest::KxpKey key;
      key.frame = frames * k / keys;
      key.rotation = model_space[size_t(b)];
      if (b == bone::kHips) key.position = {0, bob * (std::cos(float(bobs_per_cycle) * p) - 1), 0};
      m->bones[size_t(b)].keys.back().push_back(key);
    }
  }
}

}  // namespace

kxtest::KxpModel HumanoidModel(const HumanoidStyle& style) {
  Builder b(style);
  enum Part { kPelvis, kTorso, kHeadPart, kUpperArms, kForearms, kThighs, kShins, kFeet };
  b.Lathe(kPelvis, bone::kHips, 0, 0, 1.0f, 0.65f, {{8.0f, 1.0f}, {8.5f, 1.7f}, {10.6f, 1.75f}},
          {kClothes, kClothes, kClothes});
  b.Lathe(kTorso, bone::kChest, 0, 0, 1.0f, 0.6f,
          {{10.4f, 1.6f}, {12.5f, 1.5f}, {14.5f, 1.85f}, {15.6f, 1.3f}},
          {kClothes, kClothes, kClothes, kClothes});
  // Neck, then a ball of radius 1.35 closed at the crown; hair from the brow up.
  std::vector<F2> head = {{15.3f, 0.5f}, {16.0f, 0.55f}};
  std::vector<int> head_bands = {kSkin, kSkin};
  const int arcs = std::max(4, style.sides / 2);
  for (int i = 1; i <= arcs; ++i) {
    const float phi = 0.42f + (kPi - 0.42f) * float(i) / float(arcs);
    const float y = 17.1f - 1.35f * std::cos(phi);
    head.push_back({y, i == arcs ? 0.0f : 1.35f * std::sin(phi)});
    head_bands.push_back(y > 17.4f ? kHair : kSkin);
  }
  b.Lathe(kHeadPart, bone::kHead, 0, 0, 1.0f, 1.0f, head, head_bands);
  for (int side = -1; side <= 1; side += 2) {
    const float arm_x = 2.25f * float(side), leg_x = 1.0f * float(side);
    const bool left = side > 0;
    b.Lathe(kUpperArms, left ? bone::kUpperArmL : bone::kUpperArmR, arm_x, 0, 1, 1,
            {{11.5f, 0.45f}, {14.2f, 0.55f}, {14.9f, 0.5f}}, {kClothes, kClothes, kClothes});
    b.Lathe(kForearms, left ? bone::kForearmL : bone::kForearmR, arm_x, 0, 1, 1,
            {{8.4f, 0.35f}, {8.9f, 0.42f}, {11.6f, 0.45f}}, {kSkin, kSkin, kSkin});
    b.Lathe(kThighs, left ? bone::kThighL : bone::kThighR, leg_x, 0, 1, 1,
            {{4.4f, 0.6f}, {8.2f, 0.85f}, {9.0f, 0.8f}}, {kLegs, kLegs, kLegs});
    b.Lathe(kShins, left ? bone::kShinL : bone::kShinR, leg_x, 0, 1, 1,
            {{0.5f, 0.4f}, {3.6f, 0.6f}, {4.6f, 0.58f}}, {kLegs, kLegs, kLegs});
    b.Box(kFeet, left ? bone::kShinL : bone::kShinR, {leg_x - 0.45f, 0, -1.3f}, {leg_x + 0.45f, 0.55f, 0.5f},
          kClothes);
    // Balls on the joints where a limb turns against its neighbour, a little
    // wider than both: however far it turns, no gap opens between them.
    b.JointBall(kUpperArms, left ? bone::kUpperArmL : bone::kUpperArmR, 0.56f, kClothes);
    b.JointBall(kForearms, left ? bone::kForearmL : bone::kForearmR, 0.47f, kSkin);
    b.JointBall(kShins, left ? bone::kShinL : bone::kShinR, 0.63f, kLegs);
  }
  kxtest::KxpModel m = b.Finish();
  for (int i = 0; i < bone::kCount; ++i) {
    kxtest::KxpBone bone;
    bone.name = kBones[i].name;
    bone.parent = kBones[i].parent;
    bone.position = kBones[i].offset;
    m.bones.push_back(bone);
  }
  for (kxtest::KxpBone& bone : m.bones) bone.keys.emplace_back();
  MotionAdd(&m, "待機", 120, 4, IdlePose, 0.05f, 1);
  for (kxtest::KxpBone& bone : m.bones) bone.keys.emplace_back();
  MotionAdd(&m, "歩く", 64, 8, WalkPose, 0.3f, 2);
  return m;
}

HumanoidStyle WomanStyle() {
  HumanoidStyle style;
  style.sides = 22;
  style.materials = {"woman"};
  style.textures = {"woman.bmp"};
  style.material_texture = {1};
  return style;
}

HumanoidStyle KelvanStyle() {
  HumanoidStyle style;
  style.sides = 10;
  style.materials = {"体", "手足", "頭"};
  style.textures = {"kelvan.bmp", "kelvan_head.bmp"};
  style.material_texture = {1, 1, 2};
  // Pelvis, torso, head, upper arms, forearms, thighs, shins, feet.
  const int32_t parts[8] = {0, 0, 2, 0, 1, 1, 1, 1};
  for (int i = 0; i < 8; ++i) style.part_material[i] = parts[i];
  return style;
}

uint32_t HumanoidTexel(const uint32_t band_colours[4], uint32_t size, uint32_t x, uint32_t y) {
  const uint32_t band = std::min<uint32_t>(3, y * 4 / size);
  const uint32_t base = band_colours[band];
  if (x % (size / 8) >= size / 32) return base;
  // A stripe: each channel halfway to white.
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t c = (base >> shift) & 0xff;
    out |= ((c + 255) / 2) << shift;
  }
  return out;
}

}  // namespace datagen
