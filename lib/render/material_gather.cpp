/*
 * Turns the faces of one material of a model into WorldVertex triangles, which a TriangleOut
 * collects in the caller's scratch and hands to the caller's GatherFlush batch by batch.
 * MaterialGather builds one Gatherer per call and passes it each face of the material with three
 * or more corners; the Gatherer adds the front fan, the mirrored copies and the back faces.
 * OutlineGather does the same with reversed, pushed-out hulls. MaterialPointsLines handles the
 * one- and two-corner faces that both skip. Each gather ends with Send, so the last partial batch
 * is drawn, and returns the triangle count that out reports.
 */
#include "render/material_gather.h"

#include "render/draw_buffers.h"
#include "render/triangle_out.h"

namespace KXL {
namespace {

// Weight-view colour of a corner bound to neither bone of the selected bone, or of any corner
// while no bone is selected.
constexpr uint32_t kWeightViewRest = 0xFFC4C4C4;
// Weight-view colour of every corner of a model with fewer than two bones.
constexpr uint32_t kWeightViewBoneless = 0xFFC40000;
// Back faces in the weight view take kBackSelected when their paint corner's Bone0 is the selected
// bone, else kBackOther.
constexpr uint32_t kBackSelected = 0xFFFF0000;
constexpr uint32_t kBackOther = 0xFFFFFFFF;
// A highlighted vertex takes this colour in place of its own and moves kHighlightPush along its
// normal.
constexpr uint32_t kHighlightColor = 0x00FF00FF;
constexpr float kHighlightPush = 0.1f;

using GatherOut = TriangleOut<WorldVertex>;

constexpr uint32_t kOutlineColor = 0xFF000000;

// The low 8 bits of trunc(value); 0 where the truncation has no value.
uint32_t LowByte(float value) { return ColorChannel(255.0f, value); }

// Clamped so the fixed arrays of kModelCornerMax - 2 fan triangles are never overrun; a face of n
// corners gives n - 2 triangles.
int32_t CornersOf(const ModelFace& face) {
  return face.CornerCount < kModelCornerMax ? face.CornerCount : kModelCornerMax;
}

// The copy of a vertex mirrored in x.
WorldVertex Mirrored(WorldVertex v) {
  // Negating x flips the triangle's handedness, so MirrorCopiesAdd reverses the corners to keep
  // the copy facing the same way as its source.
  v.x = -v.x;
  v.nx = -v.nx;
  return v;
}

// After a face's triangles: the copy of each mirrored in x, its corners in
// reverse order.
void MirrorCopiesAdd(const WorldVertex (*triangles)[3], int32_t count, GatherOut* out) {
  for (int32_t j = 0; j < count; ++j) {
    const WorldVertex copy[3] = {Mirrored(triangles[j][2]), Mirrored(triangles[j][1]), Mirrored(triangles[j][0])};
    out->Add(copy);
  }
}

// The smaller of FaceCount and the array size, so no loop reads past Faces.
int32_t FaceTotal(const ModelData& model) {
  return model.FaceCount < int32_t(model.Faces.size()) ? model.FaceCount : int32_t(model.Faces.size());
}

class Gatherer {
 public:
  Gatherer(const ModelData& model, const GatherSettings& s)
      : model_(model), s_(s), material_(model.Materials[size_t(s.material)]) {
    // Packed once per material, opaque, from the low 8 bits of each Specular channel; every front
    // vertex shares it, and back vertices get 0.
    specular_ = 0xFF000000u | (uint32_t(material_.Specular[0]) & 0xFF) << 16 |
                (uint32_t(material_.Specular[1]) & 0xFF) << 8 | (uint32_t(material_.Specular[2]) & 0xFF);
  }

  // Fans around corner 0: a quad gives (0,1,2) and (0,2,3). The front triangles stay in an array
  // so the mirror copies can reuse them.
  void Face(const ModelFace& face, GatherOut* out) const {
    const int32_t n = CornersOf(face);
    WorldVertex front[kModelCornerMax - 2][3];
    for (int32_t j = 0; j + 2 < n; ++j) {
      const int32_t q[3] = {0, j + 1, j + 2};
      for (int32_t i = 0; i < 3; ++i) front[j][i] = FrontVertex(face, face.Corners[q[i]]);
      out->Add(front[j]);
    }
    if (material_.Mirror == 1) MirrorCopiesAdd(front, n - 2, out);
    if (material_.DoubleSided == 1) {
      for (int32_t j = 0; j + 2 < n; ++j) {
        const int32_t q[3] = {0, j + 1, j + 2};
        WorldVertex back[3];
        // A back vertex takes its shape from the reversed corner and its paint from the forward
        // one: for a triangle, shapes (2,1,0) with the paint of (0,1,2).
        for (int32_t i = 0; i < 3; ++i) back[i] = BackVertex(face.Corners[n - 1 - q[i]], face.Corners[q[i]]);
        out->Add(back);
      }
    }
  }

 private:
  WorldVertex FrontVertex(const ModelFace& face, const ModelCorner& c) const {
    const Vec3 p = EntryAt(s_.skinned ? model_.SkinnedPositions : model_.Positions, c.Position);
    Vec3 n = face.Normal;
    // DrawMode 3 keeps the face normal. Otherwise skinned normals are indexed by position, and the
    // normal array is used only when NormalCount is nonzero.
    if (material_.DrawMode != 3) {
      if (s_.skinned) {
        n = EntryAt(model_.SkinnedNormals, c.Position);
      } else if (model_.NormalCount != 0) {
        n = EntryAt(model_.Normals, c.Normal);
      }
    }
    const uint32_t color = model_.FillMode == 3
                               ? WeightViewColor(model_, c.Position, s_.selected_bone)
                               : ColorPack(model_.ColorScale, CornerColor(model_, c, s_.material));
    ModelUv t = EntryAt(model_.Uvs, c.Uv);
    // uv_scroll is off for parts (OffSettings), so only placed models scroll.
    if (s_.uv_scroll && material_.UvScroll == 1) {
      t.u += float(material_.ScrollOffsetU);
      t.v += float(material_.ScrollOffsetV);
    }
    WorldVertex v{p.x, p.y, p.z, n.x, n.y, n.z, color, specular_, t.u, t.v};
    // For example, a normal of (0,1,0) raises y by 0.1.
    if (s_.highlight) {
      v.x += n.x * kHighlightPush;
      v.y += n.y * kHighlightPush;
      v.z += n.z * kHighlightPush;
      v.Color = kHighlightColor;
    }
    return v;
  }

  // Position and normal of corner `shape`, colour and uv of corner `paint`.
  WorldVertex BackVertex(const ModelCorner& shape, const ModelCorner& paint) const {
    // back_skinned can be false while skinned is true (OffSettings clears it for layout groups 14
    // to 17), so backs then use rest positions and the normal array.
    const Vec3 p = EntryAt(s_.back_skinned ? model_.SkinnedPositions : model_.Positions, shape.Position);
    const Vec3 n = s_.back_skinned ? EntryAt(model_.SkinnedNormals, shape.Position)
                                   : EntryAt(model_.Normals, shape.Normal);
    uint32_t color;
    if (model_.FillMode == 3) {
      color = EntryAt(model_.Skin, paint.Position).Bone0 == s_.selected_bone ? kBackSelected : kBackOther;
    } else {
      color = ColorPack(model_.ColorScale, EntryAt(model_.Colors, paint.Color));
    }
    const ModelUv t = EntryAt(model_.Uvs, paint.Uv);
    return WorldVertex{p.x, p.y, p.z, -n.x, -n.y, -n.z, color, 0, t.u, t.v};
  }

  const ModelData& model_;
  const GatherSettings& s_;
  const ModelMaterial& material_;
  uint32_t specular_;
};

}  // namespace

uint32_t WeightViewColor(const ModelData& model, int32_t position, int32_t selected_bone) {
  if (model.BoneCount < 2) return kWeightViewBoneless;
  const ModelSkin skin = EntryAt(model.Skin, position);
  // A selected_bone of 0 means no bone is selected.
  if (selected_bone == 0 || (skin.Bone0 != selected_bone && skin.Bone1 != selected_bone)) {
    return kWeightViewRest;
  }
  const float w = skin.Weight;
  // Red follows the weight and blue its complement: w = 0.25 gives red 49 and blue 147, so
  // 0xFF310093.
  return 0xFF000000u | LowByte(w * 196.0f) << 16 | LowByte((1.0f - w) * 196.0f);
}

int32_t MaterialGather(const ModelData& model, const GatherSettings& settings, WorldVertex* scratch,
                       int32_t capacity, GatherFlush flush, void* context) {
  // Empty for a material outside the array, for a scratch without room for one triangle, or for no
  // scratch at all.
  if (settings.material < 0 || settings.material >= int32_t(model.Materials.size()) || capacity < 3 || !scratch) {
    return 0;
  }
  const Gatherer gatherer(model, settings);
  GatherOut out(scratch, capacity, flush, context);
  const int32_t faces = FaceTotal(model);
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& face = model.Faces[size_t(f)];
    // Faces with one or two corners are points and lines, drawn by MaterialPointsLines.
    if (face.Material == settings.material && face.CornerCount >= 3) gatherer.Face(face, &out);
  }
  // Flushes the triangles still below a full batch; without it they would never be drawn.
  out.Send();
  return out.Triangles();
}

int32_t OutlineGather(const ModelData& model, const OutlineSettings& settings, WorldVertex* scratch,
                      int32_t capacity, GatherFlush flush, void* context) {
  if (settings.material < 0 || settings.material >= int32_t(model.Materials.size()) || capacity < 3 || !scratch) {
    return 0;
  }
  const ModelMaterial& material = model.Materials[size_t(settings.material)];
  const std::vector<Vec3>& positions = settings.skinned ? model.SkinnedPositions : model.Positions;
  // Flat materials, and models without a normal array, are pushed out along
  // their face normals, as they are lit.
  const bool face_normals = material.DrawMode == 3 || model.NormalCount == 0;
  GatherOut out(scratch, capacity, flush, context);
  const int32_t faces = FaceTotal(model);
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& face = model.Faces[size_t(f)];
    if (face.Material != settings.material || face.CornerCount < 3) continue;
    const int32_t n = CornersOf(face);
    // Each corner moves settings.offset along its normal: an offset of 0.02 on a normal of (0,0,1)
    // adds 0.02 to z.
    auto vertex = [&](const ModelCorner& c) {
      const Vec3 p = EntryAt(positions, c.Position);
      Vec3 normal = face.Normal;
      if (settings.skinned) {
        normal = EntryAt(model.SkinnedNormals, c.Position);
      } else if (!face_normals) {
        normal = EntryAt(model.Normals, c.Normal);
      }
      const ModelUv t = EntryAt(model.Uvs, c.Uv);
      return WorldVertex{p.x + normal.x * settings.offset,
                         p.y + normal.y * settings.offset,
                         p.z + normal.z * settings.offset,
                         normal.x,
                         normal.y,
                         normal.z,
                         kOutlineColor,
                         0,
                         t.u,
                         t.v};
    };
    // Reversed winding, as a fan around the last corner: (2, 1, 0) for a
    // triangle, (3, 2, 1) and (3, 1, 0) for a quad.
    WorldVertex hull[kModelCornerMax - 2][3];
    for (int32_t j = 0; j + 2 < n; ++j) {
      const int32_t q[3] = {n - 1, n - 2 - j, n - 3 - j};
      for (int32_t i = 0; i < 3; ++i) hull[j][i] = vertex(face.Corners[q[i]]);
      out.Add(hull[j]);
    }
    if (material.Mirror == 1) MirrorCopiesAdd(hull, n - 2, &out);
  }
  out.Send();
  return out.Triangles();
}

int32_t MaterialPointsLines(const ModelData& model, int32_t m, bool skinned, PointLineDraw draw,
                            void* context) {
  if (m < 0 || m >= int32_t(model.Materials.size())) return 0;
  int32_t drawn = 0;
  const bool mirror = model.Materials[size_t(m)].Mirror == 1;
  const int32_t faces = FaceTotal(model);
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& face = model.Faces[size_t(f)];
    // Only point (one-corner) and line (two-corner) faces; the triangle gathers skip exactly
    // these.
    if (face.Material != m || face.CornerCount < 1 || face.CornerCount > 2) continue;
    PointLineEnd ends[2];
    for (int32_t i = 0; i < face.CornerCount; ++i) {
      const ModelCorner& c = face.Corners[i];
      const Vec3 p = EntryAt(skinned ? model.SkinnedPositions : model.Positions, c.Position);
      const ModelColor source = CornerColor(model, c, m);
      const ModelUv t = EntryAt(model.Uvs, c.Uv);
      // Each channel is scaled by its ColorScale entry through ColorChannel, like the packed
      // colour of the triangles.
      ends[i] = PointLineEnd{p.x,
                             p.y,
                             p.z,
                             int32_t(ColorChannel(model.ColorScale[0], source.r)),
                             int32_t(ColorChannel(model.ColorScale[1], source.g)),
                             int32_t(ColorChannel(model.ColorScale[2], source.b)),
                             int32_t(ColorChannel(model.ColorScale[3], source.a)),
                             t.u,
                             t.v};
    }
    if (draw) draw(context, ends, face.CornerCount);
    // Counted even when draw is null, so the result is the number of faces and mirror copies, not
    // of draw calls.
    ++drawn;
    if (mirror) {
      // Only x is negated: points and lines have no winding to restore.
      for (int32_t i = 0; i < face.CornerCount; ++i) ends[i].x = -ends[i].x;
      if (draw) draw(context, ends, face.CornerCount);
      ++drawn;
    }
  }
  return drawn;
}

}  // namespace KXL
