#include "humanoid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace datagen {
namespace {

using kxtest::F2;
using kxtest::F3;
using kxtest::F4;

constexpr float kPi = 3.14159265358979f;

F3 Sub(F3 a, F3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
F3 Add(F3 a, F3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
F3 Cross(F3 a, F3 b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(F3 a, F3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
F3 Normalized(F3 a) {
  const float len = std::sqrt(Dot(a, a));
  return len > 0 ? F3{a[0] / len, a[1] / len, a[2] / len} : F3{0, 1, 0};
}

// Quaternions (x, y, z, w); Mul(a, b) turns by b first, then by a.
F4 Mul(F4 a, F4 b) {
  return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
          a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
          a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
          a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}
F4 Turn(F3 axis, float degrees) {
  const float h = degrees * kPi / 360.0f;
  return {axis[0] * std::sin(h), axis[1] * std::sin(h), axis[2] * std::sin(h), std::cos(h)};
}
constexpr F3 kX = {1, 0, 0}, kY = {0, 1, 0}, kZ = {0, 0, 1};
constexpr F4 kNoTurn = {0, 0, 0, 1};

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

class Builder {
 public:
  explicit Builder(const HumanoidStyle& style) : style_(style) {
    faces_.resize(style.materials.size());
  }

  // A closed surface of revolution about the vertical line through
  // (cx, cz): `profile` lists (y, radius) from bottom to top, radii scaled
  // by sx across and sz in depth. A zero radius closes the end in a point;
  // otherwise a flat cap closes it. Each profile span is cut into rings
  // proportional to its length.
  void Lathe(int part, int32_t bone, float cx, float cz, float sx, float sz,
             const std::vector<F2>& profile, const std::vector<int>& bands) {
    const int sides = style_.sides;
    std::vector<F2> rings;
    std::vector<int> ring_bands;
    for (size_t k = 0; k + 1 < profile.size(); ++k) {
      const float dy = profile[k + 1][0] - profile[k][0], dr = profile[k + 1][1] - profile[k][1];
      const float len = std::sqrt(dy * dy + dr * dr);
      const int cuts = std::max(1, int(std::lround(len * float(sides) / 7.0f)));
      for (int c = 0; c < cuts; ++c) {
        const float t = float(c) / float(cuts);
        rings.push_back({profile[k][0] + dy * t, profile[k][1] + dr * t});
        ring_bands.push_back(bands[k]);
      }
    }
    rings.push_back(profile.back());
    ring_bands.push_back(bands.back());

    const int material = style_.part_material[part];
    const size_t first = positions_.size();
    const int columns = sides + 1;  // the seam column repeats the first one with u = 1
    std::vector<F3> normal_sum(rings.size() * size_t(sides), F3{0, 0, 0});
    for (size_t r = 0; r < rings.size(); ++r) {
      const float t = rings.size() > 1 ? float(r) / float(rings.size() - 1) : 0;
      for (int s = 0; s < columns; ++s) {
        // The seam column takes the first column's position exactly.
        const float a = 2 * kPi * float(s % sides) / float(sides);
        Vertex({cx + rings[r][1] * sx * std::cos(a), rings[r][0], cz + rings[r][1] * sz * std::sin(a)},
               {0, 1, 0}, {float(s) / float(sides), BandV(ring_bands[r], t)}, bone);
      }
    }
    auto at = [&](size_t r, int s) { return int32_t(first + r * size_t(columns) + size_t(s)); };
    for (size_t r = 0; r + 1 < rings.size(); ++r) {
      for (int s = 0; s < sides; ++s) {
        const float a = 2 * kPi * (float(s) + 0.5f) / float(sides);
        const F3 out = {std::cos(a), 0, std::sin(a)};
        const int32_t p00 = at(r, s), p01 = at(r, s + 1), p10 = at(r + 1, s), p11 = at(r + 1, s + 1);
        for (const auto& tri : {std::array<int32_t, 3>{p00, p10, p11}, std::array<int32_t, 3>{p00, p11, p01}}) {
          const F3 n = Triangle(material, tri[0], tri[1], tri[2], out);
          for (int32_t p : tri) {
            const size_t key = size_t(p - int32_t(first)) / size_t(columns) * size_t(sides) +
                               size_t(p - int32_t(first)) % size_t(columns) % size_t(sides);
            normal_sum[key] = Add(normal_sum[key], n);
          }
        }
      }
    }
    for (size_t r = 0; r < rings.size(); ++r) {
      for (int s = 0; s < columns; ++s) {
        normals_[size_t(at(r, s))] = Normalized(normal_sum[r * size_t(sides) + size_t(s % sides)]);
      }
    }
    if (rings.front()[1] > 0) Cap(material, bone, cx, cz, sx, sz, rings.front(), ring_bands.front(), -1);
    if (rings.back()[1] > 0) Cap(material, bone, cx, cz, sx, sz, rings.back(), ring_bands.back(), 1);
  }

  // A box from `lo` to `hi`, flat-shaded.
  void Box(int part, int32_t bone, F3 lo, F3 hi, int band) {
    const int material = style_.part_material[part];
    const F3 centre = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    for (int axis = 0; axis < 3; ++axis) {
      for (int side = 0; side < 2; ++side) {
        F3 n = {0, 0, 0};
        n[size_t(axis)] = side ? 1.0f : -1.0f;
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        const size_t first = positions_.size();
        for (int c = 0; c < 4; ++c) {
          F3 p = side ? hi : lo;
          p[size_t(u)] = (c == 1 || c == 2) ? hi[size_t(u)] : lo[size_t(u)];
          p[size_t(v)] = (c >= 2) ? hi[size_t(v)] : lo[size_t(v)];
          Vertex(p, n, {(c == 1 || c == 2) ? 0.9f : 0.1f, BandV(band, c >= 2 ? 1.0f : 0.0f)}, bone);
        }
        const int32_t a = int32_t(first);
        Triangle(material, a, a + 1, a + 2, Sub(Face(a, a + 1, a + 2), centre));
        Triangle(material, a, a + 2, a + 3, Sub(Face(a, a + 2, a + 3), centre));
      }
    }
  }

  kxtest::KxpModel Finish() {
    kxtest::KxpModel m;
    m.version = 2009000;
    m.positions = positions_;
    m.normals = normals_;
    m.uvs = uvs_;
    m.colors = {{255, 255, 255, 255}};
    m.skin = skin_;
    m.textures.push_back({0, ""});
    for (const std::string& t : style_.textures) m.textures.push_back({1, t});
    for (size_t i = 0; i < style_.materials.size(); ++i) {
      kxtest::KxpMaterial mat;
      mat.name = style_.materials[i];
      mat.texture = style_.material_texture[i];
      mat.color = {255, 255, 255, 255};
      mat.draw_mode = 4;
      mat.textured = 1;
      mat.sub_mesh = SubMesh(faces_[i]);
      for (const kxtest::KxpFace& f : faces_[i]) m.faces.push_back(f);
      m.materials.push_back(mat);
    }
    m.lighting = 1;
    m.vertex_colors = 0;
    m.immediate_draw = 0;
    m.normal_offset = 1;
    return m;
  }

 private:
  void Vertex(F3 p, F3 n, F2 uv, int32_t bone) {
    positions_.push_back(p);
    normals_.push_back(n);
    uvs_.push_back(uv);
    skin_.push_back({uint8_t(bone), 0, 1.0f, 0});
  }

  F3 Face(int32_t a, int32_t b, int32_t c) const {
    const F3 p0 = positions_[size_t(a)], p1 = positions_[size_t(b)], p2 = positions_[size_t(c)];
    return {(p0[0] + p1[0] + p2[0]) / 3, (p0[1] + p1[1] + p2[1]) / 3, (p0[2] + p1[2] + p2[2]) / 3};
  }

  // Adds the triangle front side out: the face normal (P1 - P0) x (P2 - P1)
  // of a clockwise front face points away from the viewer, so the corners
  // are swapped when it points against `outward`. Degenerate triangles (at
  // a pole) are dropped. Returns the face normal (unnormalised).
  F3 Triangle(int material, int32_t a, int32_t b, int32_t c, F3 outward) {
    const F3 p0 = positions_[size_t(a)], p1 = positions_[size_t(b)], p2 = positions_[size_t(c)];
    F3 n = Cross(Sub(p1, p0), Sub(p2, p1));
    if (Dot(n, n) < 1e-12f) return {0, 0, 0};
    if (Dot(n, outward) < 0) {
      std::swap(b, c);
      n = F3{-n[0], -n[1], -n[2]};
    }
    kxtest::KxpFace f;
    for (int32_t p : {a, b, c}) f.corners.push_back({p, p, 0, p});
    f.material = material;
    faces_[size_t(material)].push_back(f);
    return n;
  }

  void Cap(int material, int32_t bone, float cx, float cz, float sx, float sz, F2 ring, int band, int up) {
    const F3 n = {0, float(up), 0};
    const size_t centre = positions_.size();
    Vertex({cx, ring[0], cz}, n, {0.5f, BandV(band, up > 0 ? 1.0f : 0.0f)}, bone);
    for (int s = 0; s < style_.sides; ++s) {
      const float a = 2 * kPi * float(s) / float(style_.sides);
      Vertex({cx + ring[1] * sx * std::cos(a), ring[0], cz + ring[1] * sz * std::sin(a)}, n,
             {float(s) / float(style_.sides), BandV(band, up > 0 ? 1.0f : 0.0f)}, bone);
    }
    for (int s = 0; s < style_.sides; ++s) {
      const int32_t rim0 = int32_t(centre) + 1 + s, rim1 = int32_t(centre) + 1 + (s + 1) % style_.sides;
      Triangle(material, int32_t(centre), rim0, rim1, n);
    }
  }

  // The material's triangles again over vertices of their own, in the order
  // the faces first use them; every corner index names that one vertex.
  kxtest::KxpSubMesh SubMesh(const std::vector<kxtest::KxpFace>& faces) const {
    kxtest::KxpSubMesh s;
    std::vector<int32_t> remap(positions_.size(), -1);
    for (const kxtest::KxpFace& f : faces) {
      kxtest::KxpFace g;
      g.material = f.material;
      for (const kxtest::KxpCorner& c : f.corners) {
        int32_t& r = remap[size_t(c.position)];
        if (r < 0) {
          r = int32_t(s.positions.size());
          s.positions.push_back(positions_[size_t(c.position)]);
          s.normals.push_back(normals_[size_t(c.position)]);
          s.colors.push_back({255, 255, 255, 255});
          s.uvs.push_back(uvs_[size_t(c.position)]);
          s.skin.push_back(skin_[size_t(c.position)]);
        }
        g.corners.push_back({r, r, r, r});
      }
      s.faces.push_back(g);
    }
    return s;
  }

  const HumanoidStyle& style_;
  std::vector<F3> positions_, normals_;
  std::vector<F2> uvs_;
  std::vector<kxtest::KxpSkin> skin_;
  std::vector<std::vector<kxtest::KxpFace>> faces_;  // by material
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
  style.sides = 24;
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
