/*
 * Accumulates a rigidly skinned triangle mesh from surfaces of revolution, balls and boxes, then
 * copies it into a KXP model. Every primitive appends vertices through Vertex, which pushes a
 * position, normal, uv and one-bone skin entry onto four parallel arrays that stay the same
 * length. Primitives add faces through Triangle, which orients each face by an outward hint and
 * files it under its material. ModelFill concatenates the per-material face lists in material
 * order, and SubMesh repacks one material's faces over a compact vertex list of their own.
 */
#include "datagen/mesh_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace datagen {
namespace {

// A zero vector, such as the sum for a vertex whose triangles were all dropped as degenerate,
// falls back to +y.
F3 Normalized(F3 a) {
  const float len = std::sqrt(Dot(a, a));
  return len > 0 ? F3{a[0] / len, a[1] / len, a[2] / len} : F3{0, 1, 0};
}

}  // namespace

// faces_ gets one list per material, so every material index passed later must stay below that
// count.
MeshBuilder::MeshBuilder(size_t materials, int sides) : sides_(sides), faces_(materials) {}

F3 MeshBuilder::RingPoint(const LatheAxes& axes, F2 scale, F2 ring, float angle) const {
  // The radius is stretched by scale[0] along `across` and by scale[1] along `depth`, giving an
  // elliptical ring whose angle 0 lies on +across.
  const float a = ring[1] * scale[0] * std::cos(angle), b = ring[1] * scale[1] * std::sin(angle);
  F3 p;
  for (size_t i = 0; i < 3; ++i) p[i] = axes.origin[i] + axes.axis[i] * ring[0] + axes.across[i] * a + axes.depth[i] * b;
  return p;
}

void MeshBuilder::Lathe(int material, int32_t bone, const LatheAxes& axes, F2 scale, const std::vector<F2>& profile,
                        const RingV& ring_v) {
  std::vector<F2> rings;
  std::vector<size_t> ring_span;
  for (size_t k = 0; k + 1 < profile.size(); ++k) {
    const float dy = profile[k + 1][0] - profile[k][0], dr = profile[k + 1][1] - profile[k][1];
    const float len = std::sqrt(dy * dy + dr * dr);
    // Each profile segment is cut in proportion to its length and the side count. A segment of
    // length 3.5 with 12 sides gives lround(6) = 6 rings, and even a very short segment gets one.
    const int cuts = std::max(1, int(std::lround(len * float(sides_) / 7.0f)));
    for (int c = 0; c < cuts; ++c) {
      const float t = float(c) / float(cuts);
      rings.push_back({profile[k][0] + dy * t, profile[k][1] + dr * t});
      ring_span.push_back(k);
    }
  }
  // Each segment contributes only its starting rings, so the last profile point is added here,
  // carrying the last point's index for ring_v.
  rings.push_back(profile.back());
  ring_span.push_back(profile.size() - 1);

  const size_t first = positions_.size();
  const int columns = sides_ + 1;  // the seam column repeats the first one with u = 1
  // Normals are summed once per distinct position, with sides_ entries per ring, so the seam
  // column shares column 0's sum and gets the identical smooth normal.
  std::vector<F3> normal_sum(rings.size() * size_t(sides_), F3{0, 0, 0});
  for (size_t r = 0; r < rings.size(); ++r) {
    // t runs from 0 to 1 across all the rings of this lathe, not per segment.
    const float t = rings.size() > 1 ? float(r) / float(rings.size() - 1) : 0;
    for (int s = 0; s < columns; ++s) {
      // The seam column takes the first column's position exactly.
      const float a = 2 * kPi * float(s % sides_) / float(sides_);
      // The axis passed as the normal here is only a placeholder; the loop below overwrites every
      // ring vertex's normal.
      Vertex(RingPoint(axes, scale, rings[r], a), axes.axis, {float(s) / float(sides_), ring_v(ring_span[r], t)},
             bone);
    }
  }
  auto at = [&](size_t r, int s) { return int32_t(first + r * size_t(columns) + size_t(s)); };
  for (size_t r = 0; r + 1 < rings.size(); ++r) {
    for (int s = 0; s < sides_; ++s) {
      // The outward hint is taken at the quad's middle angle, perpendicular to the axis, and
      // Triangle flips any triangle that faces against it.
      const float a = 2 * kPi * (float(s) + 0.5f) / float(sides_);
      const F3 out = Add(Scale(axes.across, std::cos(a)), Scale(axes.depth, std::sin(a)));
      const int32_t p00 = at(r, s), p01 = at(r, s + 1), p10 = at(r + 1, s), p11 = at(r + 1, s + 1);
      for (const auto& tri : {std::array<int32_t, 3>{p00, p10, p11}, std::array<int32_t, 3>{p00, p11, p01}}) {
        const F3 n = Triangle(material, tri[0], tri[1], tri[2], out);
        for (int32_t p : tri) {
          // Maps a vertex index back to its ring and to its column folded modulo sides_, matching
          // normal_sum's layout. With 12 sides (13 columns), vertex first + 25 is ring 1, column
          // 12, and folds to key 12, which is ring 1, column 0.
          const size_t key = size_t(p - int32_t(first)) / size_t(columns) * size_t(sides_) +
                             size_t(p - int32_t(first)) % size_t(columns) % size_t(sides_);
          // Triangle returns the unnormalised cross product, so the sums are weighted by face
          // area; dropped degenerate triangles add zero.
          normal_sum[key] = Add(normal_sum[key], n);
        }
      }
    }
  }
  for (size_t r = 0; r < rings.size(); ++r) {
    for (int s = 0; s < columns; ++s) {
      normals_[size_t(at(r, s))] = Normalized(normal_sum[r * size_t(sides_) + size_t(s % sides_)]);
    }
  }
  // Only an end with nonzero radius gets a flat cap. A profile that ends at radius 0, as Ball's
  // does, is already closed there.
  if (rings.front()[1] > 0) Cap(material, bone, axes, scale, rings.front(), ring_v(0, 0.0f), -1);
  if (rings.back()[1] > 0) Cap(material, bone, axes, scale, rings.back(), ring_v(profile.size() - 1, 1.0f), 1);
}

void MeshBuilder::Ball(int material, int32_t bone, F3 centre, float radius, float v) {
  std::vector<F2> profile;
  // Uses at least four arcs from pole to pole; with 16 sides that gives four arcs and five profile
  // points.
  const int arcs = std::max(4, sides_ / 4);
  for (int i = 0; i <= arcs; ++i) {
    const float phi = kPi * float(i) / float(arcs);
    // The poles get a radius of exactly 0, so no caps are added and the collapsed pole triangles
    // are dropped by Triangle.
    profile.push_back({-radius * std::cos(phi), i == 0 || i == arcs ? 0.0f : radius * std::sin(phi)});
  }
  LatheAxes axes;
  axes.origin = centre;
  Lathe(material, bone, axes, {1, 1}, profile, [v](size_t, float) { return v; });
}

void MeshBuilder::Box(int material, int32_t bone, F3 lo, F3 hi, float v0, float v1) {
  const F3 centre = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  // Builds six faces, each with four vertices of its own so its normal stays flat. u and v are the
  // face's two other axes in cyclic order.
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
        // Every face maps u from 0.1 to 0.9 and v from v0 to v1, the same for all six faces.
        Vertex(p, n, {(c == 1 || c == 2) ? 0.9f : 0.1f, c >= 2 ? v1 : v0}, bone);
      }
      const int32_t a = int32_t(first);
      // The outward hint runs from the box's centre to the face's centre, so the winding follows
      // from the geometry rather than from the corner order.
      Triangle(material, a, a + 1, a + 2, Sub(Face(a, a + 1, a + 2), centre));
      Triangle(material, a, a + 2, a + 3, Sub(Face(a, a + 2, a + 3), centre));
    }
  }
}

void MeshBuilder::ModelFill(kxtest::KxpModel* model) const {
  model->positions = positions_;
  model->normals = normals_;
  model->uvs = uvs_;
  model->colors = {{255, 255, 255, 255}};
  model->skin = skin_;
  model->faces.clear();
  // Faces come out grouped by material in material-index order, not in the order they were added.
  for (const std::vector<kxtest::KxpFace>& list : faces_) model->faces.insert(model->faces.end(), list.begin(), list.end());
}

// In the order the faces first use them; every corner index names that one
// vertex.
kxtest::KxpSubMesh MeshBuilder::SubMesh(int material) const {
  kxtest::KxpSubMesh s;
  // -1 marks a model vertex that this material has not used yet.
  std::vector<int32_t> remap(positions_.size(), -1);
  for (const kxtest::KxpFace& f : faces_[size_t(material)]) {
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
      // All four indices of the corner name the same repacked vertex, because the sub-mesh holds
      // one colour per vertex.
      g.corners.push_back({r, r, r, r});
    }
    s.faces.push_back(g);
  }
  return s;
}

void MeshBuilder::Vertex(F3 p, F3 n, F2 uv, int32_t bone) {
  positions_.push_back(p);
  normals_.push_back(n);
  uvs_.push_back(uv);
  // Each vertex is bound to the single given bone with weight 1.0.
  skin_.push_back({uint8_t(bone), 0, 1.0f, 0});
}

F3 MeshBuilder::Face(int32_t a, int32_t b, int32_t c) const {
  const F3 p0 = positions_[size_t(a)], p1 = positions_[size_t(b)], p2 = positions_[size_t(c)];
  return {(p0[0] + p1[0] + p2[0]) / 3, (p0[1] + p1[1] + p2[1]) / 3, (p0[2] + p1[2] + p2[2]) / 3};
}

// Adds the triangle front side out: the face normal (P1 - P0) x (P2 - P1)
// of a clockwise front face points away from the viewer, so the corners are
// swapped when it points against `outward`. Degenerate triangles (at a pole)
// are dropped. Returns the face normal (unnormalised).
F3 MeshBuilder::Triangle(int material, int32_t a, int32_t b, int32_t c, F3 outward) {
  const F3 p0 = positions_[size_t(a)], p1 = positions_[size_t(b)], p2 = positions_[size_t(c)];
  F3 n = Cross(Sub(p1, p0), Sub(p2, p1));
  // Zero-area triangles, such as those at a lathe pole where a ring has radius 0, return a zero
  // normal and add no face.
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

void MeshBuilder::Cap(int material, int32_t bone, const LatheAxes& axes, F2 scale, F2 ring, float v, int up) {
  F3 n;
  for (size_t i = 0; i < 3; ++i) n[i] = axes.axis[i] * float(up) + 0.0f;  // no negative zeros
  // The cap gets its own centre and rim vertices carrying the flat axial normal, so the lathe's
  // smooth normals along the rim stay untouched.
  const size_t centre = positions_.size();
  Vertex(RingPoint(axes, scale, {ring[0], 0}, 0), n, {0.5f, v}, bone);
  for (int s = 0; s < sides_; ++s) {
    const float a = 2 * kPi * float(s) / float(sides_);
    Vertex(RingPoint(axes, scale, ring, a), n, {float(s) / float(sides_), v}, bone);
  }
  for (int s = 0; s < sides_; ++s) {
    const int32_t rim0 = int32_t(centre) + 1 + s, rim1 = int32_t(centre) + 1 + (s + 1) % sides_;
    // Triangle flips each fan triangle so that it faces along n, which lets the same loop serve
    // both the bottom end (up = -1) and the top end (up = 1).
    Triangle(material, int32_t(centre), rim0, rim1, n);
  }
}

}  // namespace datagen
