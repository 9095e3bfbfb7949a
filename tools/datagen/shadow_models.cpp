#include "datagen/shadow_models.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "datagen/mesh_builder.h"

namespace datagen {
namespace {

F3 Normalized(F3 a) {
  const float len = std::sqrt(Dot(a, a));
  return len > 0 ? Scale(a, 1.0f / len) : F3{0, 1, 0};
}

kxtest::KxpCorner Corner(int32_t position, int32_t uv) { return kxtest::KxpCorner{position, position, 0, uv}; }

// Closed surfaces whose triangles share the positions of their corners
// (texture coordinates have entries of their own, so a seam in the texture
// is no seam in the surface).
class ClosedMesh {
 public:
  ClosedMesh(kxtest::KxpModel* model, uint8_t bone) : m_(model), bone_(bone) {}

  // An ellipsoid of `radii` about `centre`: a pole at each end of its
  // vertical axis and `rings` - 1 rings of `sides` positions between them.
  // Texture rows run from v0 (top) to v1 (bottom).
  void Ellipsoid(int32_t material, F3 centre, F3 radii, int rings, int sides, float v0, float v1) {
    auto point = [&](float phi, float a) {
      return F3{centre[0] + radii[0] * std::sin(phi) * std::cos(a), centre[1] + radii[1] * std::cos(phi),
                centre[2] + radii[2] * std::sin(phi) * std::sin(a)};
    };
    auto normal = [&](F3 p) {
      const F3 d = Sub(p, centre);
      return Normalized({d[0] / (radii[0] * radii[0]), d[1] / (radii[1] * radii[1]), d[2] / (radii[2] * radii[2])});
    };
    // Position of ring r (0 and `rings` are the poles), column s.
    std::vector<int32_t> ring_start(size_t(rings) + 1);
    for (int r = 0; r <= rings; ++r) {
      ring_start[size_t(r)] = int32_t(m_->positions.size());
      const bool pole = r == 0 || r == rings;
      const float phi = kPi * float(r) / float(rings);
      for (int s = 0; s < (pole ? 1 : sides); ++s) {
        const F3 p = point(phi, 2 * kPi * float(s) / float(sides));
        Position(p, normal(p));
      }
    }
    auto at = [&](int r, int s) { return r == 0 || r == rings ? ring_start[size_t(r)] : ring_start[size_t(r)] + s % sides; };
    auto uv = [&](int r, int s) {
      return Uv({float(s) / float(sides), v0 + (v1 - v0) * float(r) / float(rings)});
    };
    for (int r = 0; r < rings; ++r) {
      for (int s = 0; s < sides; ++s) {
        const int32_t p00 = at(r, s), p01 = at(r, s + 1), p10 = at(r + 1, s), p11 = at(r + 1, s + 1);
        const int32_t t00 = uv(r, s), t01 = uv(r, s + 1), t10 = uv(r + 1, s), t11 = uv(r + 1, s + 1);
        if (r > 0) Triangle(material, centre, {p00, p10, p01}, {t00, t10, t01});
        if (r + 1 < rings) Triangle(material, centre, {p01, p10, p11}, {t01, t10, t11});
      }
    }
  }

  // A cone from a disc of `radius` about `base` (square to the axis) up to
  // `apex`, closed by the disc. Texture rows: v0 at the apex, v1 at the base.
  void Cone(int32_t material, F3 base, float radius, F3 apex, int sides, float v0, float v1) {
    const F3 axis = Normalized(Sub(apex, base));
    const F3 across = Normalized(Cross(axis, kZ));
    const F3 depth = Cross(across, axis);
    const int32_t tip = Position(apex, axis);
    const int32_t middle = Position(base, Scale(axis, -1));
    const int32_t ring = int32_t(m_->positions.size());
    for (int s = 0; s < sides; ++s) {
      const float a = 2 * kPi * float(s) / float(sides);
      const F3 out = Add(Scale(across, std::cos(a)), Scale(depth, std::sin(a)));
      Position(Add(base, Scale(out, radius)), out);
    }
    const F3 inside = Add(base, Scale(Sub(apex, base), 0.25f));
    const int32_t t_tip = Uv({0.5f, v0}), t_base = Uv({0.5f, v1});
    for (int s = 0; s < sides; ++s) {
      const int32_t a = ring + s, b = ring + (s + 1) % sides;
      const int32_t ta = Uv({float(s) / float(sides), v1}), tb = Uv({float(s + 1) / float(sides), v1});
      Triangle(material, inside, {tip, a, b}, {t_tip, ta, tb});
      Triangle(material, inside, {middle, b, a}, {t_base, tb, ta});
    }
  }

 private:
  int32_t Position(F3 p, F3 n) {
    m_->positions.push_back(p);
    m_->normals.push_back(n);
    kxtest::KxpSkin skin;
    skin.bone0 = bone_;
    skin.bone1 = 0;
    skin.weight = 1.0f;
    m_->skin.push_back(skin);
    return int32_t(m_->positions.size()) - 1;
  }
  int32_t Uv(F2 t) {
    m_->uvs.push_back(t);
    return int32_t(m_->uvs.size()) - 1;
  }
  // One triangle, its corners ordered so that its front faces away from
  // `inside`.
  void Triangle(int32_t material, F3 inside, std::array<int32_t, 3> p, std::array<int32_t, 3> t) {
    const F3 a = m_->positions[size_t(p[0])], b = m_->positions[size_t(p[1])], c = m_->positions[size_t(p[2])];
    const F3 centroid = Scale(Add(Add(a, b), c), 1.0f / 3.0f);
    if (Dot(Cross(Sub(b, a), Sub(c, a)), Sub(centroid, inside)) < 0) {
      std::swap(p[1], p[2]);
      std::swap(t[1], t[2]);
    }
    kxtest::KxpFace face;
    face.material = material;
    for (int i = 0; i < 3; ++i) face.corners.push_back(Corner(p[size_t(i)], t[size_t(i)]));
    m_->faces.push_back(face);
  }

  kxtest::KxpModel* m_;
  uint8_t bone_;
};

kxtest::KxpKey BobKey(int32_t frame, float lift, F3 scale) {
  kxtest::KxpKey key;
  key.frame = frame;
  key.position = {0, lift, 0};
  key.scale = scale;
  return key;
}

kxtest::KxpBone Bone(const char* name, std::vector<kxtest::KxpKey> keys) {
  kxtest::KxpBone bone;
  bone.name = name;
  bone.parent = 0;
  bone.keys = {std::move(keys)};
  return bone;
}

}  // namespace

kxtest::KxpModel GroundModel() {
  kxtest::KxpModel m;
  m.version = 2009000;
  const int32_t n = kGroundCells + 1;
  const float cell = kGroundSize / float(kGroundCells);
  kxtest::KxpSubMesh sub;
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < n; ++i) {
      const F3 p = {-kGroundSize / 2 + cell * float(i), 0, -kGroundSize / 2 + cell * float(j)};
      const F2 uv = {float(i), float(j)};
      m.positions.push_back(p);
      m.normals.push_back(kY);
      m.uvs.push_back(uv);
      m.skin.push_back(kxtest::KxpSkin{});
      sub.positions.push_back(p);
      sub.normals.push_back(kY);
      sub.colors.push_back({255, 255, 255, 255});
      sub.uvs.push_back(uv);
      sub.skin.push_back(kxtest::KxpSkin{});
    }
  }
  m.colors = {{255, 255, 255, 255}};
  // Corner orders that face up: (-x, -z), (-x, +z), (+x, -z), then
  // (+x, -z), (-x, +z), (+x, +z).
  for (int32_t j = 0; j < kGroundCells; ++j) {
    for (int32_t i = 0; i < kGroundCells; ++i) {
      const int32_t p00 = j * n + i, p10 = p00 + 1, p01 = p00 + n, p11 = p01 + 1;
      for (const std::array<int32_t, 3>& tri : {std::array<int32_t, 3>{p00, p01, p10}, {p10, p01, p11}}) {
        kxtest::KxpFace face;
        for (int32_t p : tri) face.corners.push_back(Corner(p, p));
        m.faces.push_back(face);
        for (kxtest::KxpCorner& c : face.corners) c.color = c.position;
        sub.faces.push_back(face);
      }
    }
  }
  m.textures = {{0, ""}, {1, kGroundTexture}};
  kxtest::KxpMaterial ground;
  ground.name = "地面";
  ground.texture = 1;
  ground.color = {255, 255, 255, 255};
  ground.sub_mesh = sub;
  m.materials = {ground};
  kxtest::KxpMotion still;
  still.name = "静止";
  m.motions = {still};
  m.bones = {Bone("親ボーン", {kxtest::KxpKey{}}), Bone("地面", {kxtest::KxpKey{}})};
  return m;
}

uint32_t GroundTexel(uint32_t size, uint32_t x, uint32_t y) {
  const bool edge = x == 0 || y == 0 || x + 1 == size || y + 1 == size;
  // A small fixed speckle, so the sand is not one flat colour.
  const uint32_t speckle = ((x * 7 + y * 13) ^ (x * y)) % 5;
  const uint32_t r = 196 + speckle - (edge ? 10 : 0), g = 178 + speckle - (edge ? 10 : 0),
                 b = 128 + speckle - (edge ? 8 : 0);
  return r << 16 | g << 8 | b;
}

kxtest::KxpModel PupuModel() {
  kxtest::KxpModel m;
  m.version = 2008000;
  constexpr uint8_t kBodyBone = 1;
  ClosedMesh mesh(&m, kBodyBone);
  // Texture rows: ear tips at the top, then the body from head to feet.
  mesh.Ellipsoid(0, {0, 1.7f, 0}, {1.8f, 1.6f, 1.6f}, 12, 16, 0.15f, 1.0f);
  for (float side : {-1.0f, 1.0f}) {
    mesh.Cone(0, {side * 0.8f, 2.9f, 0}, 0.45f, {side * 1.15f, 4.1f, 0.1f}, 8, 0.0f, 0.3f);
    mesh.Ellipsoid(1, {side * 0.6f, 2.2f, -1.45f}, {0.28f, 0.28f, 0.28f}, 4, 6, 0.5f, 0.5f);
  }
  m.colors = {{255, 255, 255, 255}};
  m.textures = {{0, ""}, {1, kPupuTexture}};
  kxtest::KxpMaterial body;
  body.name = "からだ";
  body.texture = 1;
  body.color = {255, 255, 255, 255};
  kxtest::KxpMaterial eyes;
  eyes.name = "め";
  eyes.texture = 0;
  eyes.color = {45, 30, 25, 255};
  m.materials = {body, eyes};
  kxtest::KxpMotion bob;
  bob.name = "ぴょこぴょこ";
  bob.frames = 40;
  m.motions = {bob};
  // Squashed on the ground, stretched at the top of the bob.
  m.bones = {Bone("親ボーン", {kxtest::KxpKey{}}),
             Bone("からだ", {BobKey(0, 0.0f, {1.08f, 0.9f, 1.08f}), BobKey(20, 0.7f, {0.96f, 1.06f, 0.96f})})};
  return m;
}

uint32_t PupuTexel(uint32_t size, uint32_t x, uint32_t y) {
  const float u = (float(x) + 0.5f) / float(size), v = (float(y) + 0.5f) / float(size);
  if (v < 0.12f) return 0xa0502a;  // ear tips
  // The belly: an oval on the front (u = 0.75 faces -z), below the eyes.
  const float du = (u - 0.75f) / 0.16f, dv = (v - 0.72f) / 0.2f;
  if (du * du + dv * dv < 1.0f) return 0xfbe3b4;
  return 0xf0a048;
}

}  // namespace datagen
