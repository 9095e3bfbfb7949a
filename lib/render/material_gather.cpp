#include "render/material_gather.h"

#include <cstring>

#include "render/draw_buffers.h"

namespace KXL {
namespace {

constexpr uint32_t kWeightViewRest = 0xFFC4C4C4;
constexpr uint32_t kWeightViewBoneless = 0xFFC40000;
constexpr uint32_t kBackSelected = 0xFFFF0000;
constexpr uint32_t kBackOther = 0xFFFFFFFF;
constexpr uint32_t kHighlightColor = 0x00FF00FF;
constexpr float kHighlightPush = 0.1f;

// The low 8 bits of trunc(value); 0 where the truncation has no value.
uint32_t LowByte(float value) { return ColorChannel(255.0f, value); }

int32_t CornersOf(const ModelFace& face) {
  return face.CornerCount < kModelCornerMax ? face.CornerCount : kModelCornerMax;
}

int32_t FaceTotal(const ModelData& model) {
  return model.FaceCount < int32_t(model.Faces.size()) ? model.FaceCount : int32_t(model.Faces.size());
}

class Gatherer {
 public:
  Gatherer(const ModelData& model, const GatherSettings& s)
      : model_(model), s_(s), material_(model.Materials[size_t(s.material)]) {
    specular_ = 0xFF000000u | (uint32_t(material_.Specular[0]) & 0xFF) << 16 |
                (uint32_t(material_.Specular[1]) & 0xFF) << 8 | (uint32_t(material_.Specular[2]) & 0xFF);
  }

  void Face(const ModelFace& face, TriangleOut* out) const {
    const int32_t n = CornersOf(face);
    WorldVertex front[kModelCornerMax - 2][3];
    for (int32_t j = 0; j + 2 < n; ++j) {
      const int32_t q[3] = {0, j + 1, j + 2};
      for (int32_t i = 0; i < 3; ++i) front[j][i] = FrontVertex(face, face.Corners[q[i]]);
      out->Add(front[j]);
    }
    if (material_.Mirror == 1) {
      for (int32_t j = 0; j + 2 < n; ++j) {
        const WorldVertex copy[3] = {Mirrored(front[j][2]), Mirrored(front[j][1]), Mirrored(front[j][0])};
        out->Add(copy);
      }
    }
    if (material_.DoubleSided == 1) {
      for (int32_t j = 0; j + 2 < n; ++j) {
        const int32_t q[3] = {0, j + 1, j + 2};
        WorldVertex back[3];
        for (int32_t i = 0; i < 3; ++i) back[i] = BackVertex(face.Corners[n - 1 - q[i]], face.Corners[q[i]]);
        out->Add(back);
      }
    }
  }

 private:
  WorldVertex FrontVertex(const ModelFace& face, const ModelCorner& c) const {
    const Vec3 p = EntryAt(s_.skinned ? model_.SkinnedPositions : model_.Positions, c.Position);
    Vec3 n = face.Normal;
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
    if (s_.uv_scroll && material_.UvScroll == 1) {
      t.u += float(material_.ScrollOffsetU);
      t.v += float(material_.ScrollOffsetV);
    }
    WorldVertex v{p.x, p.y, p.z, n.x, n.y, n.z, color, specular_, t.u, t.v};
    if (s_.highlight) {
      v.x += n.x * kHighlightPush;
      v.y += n.y * kHighlightPush;
      v.z += n.z * kHighlightPush;
      v.Color = kHighlightColor;
    }
    return v;
  }

  static WorldVertex Mirrored(WorldVertex v) {
    v.x = -v.x;
    v.nx = -v.nx;
    return v;
  }

  // Position and normal of corner `shape`, colour and uv of corner `paint`.
  WorldVertex BackVertex(const ModelCorner& shape, const ModelCorner& paint) const {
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

TriangleOut::TriangleOut(WorldVertex* scratch, int32_t capacity, GatherFlush flush, void* context)
    : scratch_(scratch), capacity_(capacity - capacity % 3), flush_(flush), context_(context) {}

void TriangleOut::Add(const WorldVertex* triangle) {
  if (count_ + 3 > capacity_) Flush();
  std::memcpy(scratch_ + count_, triangle, 3 * sizeof(WorldVertex));
  count_ += 3;
  ++triangles_;
}

void TriangleOut::Flush() {
  if (count_ > 0 && flush_) flush_(context_, scratch_, count_);
  count_ = 0;
}

uint32_t WeightViewColor(const ModelData& model, int32_t position, int32_t selected_bone) {
  if (model.BoneCount < 2) return kWeightViewBoneless;
  const ModelSkin skin = EntryAt(model.Skin, position);
  if (selected_bone == 0 || (skin.Bone0 != selected_bone && skin.Bone1 != selected_bone)) {
    return kWeightViewRest;
  }
  const float w = skin.Weight;
  return 0xFF000000u | LowByte(w * 196.0f) << 16 | LowByte((1.0f - w) * 196.0f);
}

int32_t MaterialGather(const ModelData& model, const GatherSettings& settings, WorldVertex* scratch,
                       int32_t capacity, GatherFlush flush, void* context) {
  if (settings.material < 0 || settings.material >= int32_t(model.Materials.size()) || capacity < 3 || !scratch) {
    return 0;
  }
  const Gatherer gatherer(model, settings);
  TriangleOut out(scratch, capacity, flush, context);
  const int32_t faces = FaceTotal(model);
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& face = model.Faces[size_t(f)];
    if (face.Material == settings.material && face.CornerCount >= 3) gatherer.Face(face, &out);
  }
  out.Flush();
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
    if (face.Material != m || face.CornerCount < 1 || face.CornerCount > 2) continue;
    PointLineEnd ends[2];
    for (int32_t i = 0; i < face.CornerCount; ++i) {
      const ModelCorner& c = face.Corners[i];
      const Vec3 p = EntryAt(skinned ? model.SkinnedPositions : model.Positions, c.Position);
      const ModelColor source = CornerColor(model, c, m);
      const ModelUv t = EntryAt(model.Uvs, c.Uv);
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
    ++drawn;
    if (mirror) {
      for (int32_t i = 0; i < face.CornerCount; ++i) ends[i].x = -ends[i].x;
      if (draw) draw(context, ends, face.CornerCount);
      ++drawn;
    }
  }
  return drawn;
}

}  // namespace KXL
