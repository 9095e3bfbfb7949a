#include "models/model_edit.h"

#include <algorithm>
#include <cstring>

#include "models/exact_index.h"
#include "models/model_mesh.h"

namespace KXL {
namespace {

size_t Counted(int32_t count) { return count > 0 ? size_t(count) : 0; }

// The first `count` entries of `src` into `dst`: a fresh array of count + 1
// entries with `reallocate`, else dst's own array, grown when too short.
template <typename T>
void ArrayCopy(const std::vector<T>& src, int32_t count, std::vector<T>* dst, bool reallocate) {
  const size_t n = std::min(Counted(count), src.size());
  if (reallocate) {
    std::vector<T> fresh(Counted(count) + 1, T{});
    dst->swap(fresh);
  } else if (dst->size() < Counted(count)) {
    dst->resize(Counted(count), T{});
  }
  std::copy(src.begin(), src.begin() + long(n), dst->begin());
}

template <typename T>
void Fresh(std::vector<T>* v, size_t n) {
  std::vector<T> fresh(n, T{});
  v->swap(fresh);
}

void BoneCopy(const ModelBone& src, ModelBone* dst) {
  std::memcpy(dst->Name, src.Name, sizeof dst->Name);
  dst->Position = src.Position;
  dst->Rotation = src.Rotation;
  dst->Scale = src.Scale;
  dst->Parent = src.Parent;
  dst->KeyLists = src.KeyLists;
}

// Looks `value` up among the entries welded so far, appending it when new;
// returns its index in `out`.
template <typename T>
int32_t Shared(const T& value, std::vector<T>* out, ExactIndex<T>* index, bool* added) {
  int32_t found = index->Find(value);
  *added = found < 0;
  if (found < 0) {
    found = int32_t(out->size());
    out->push_back(value);
    index->Add(value, found);
  }
  return found;
}

// `src` over the front of `dst`, which keeps its length (a preallocated model
// stays preallocated) unless it is too short.
template <typename T>
void FrontReplace(const std::vector<T>& src, std::vector<T>* dst) {
  if (dst->size() < src.size()) dst->resize(src.size());
  std::copy(src.begin(), src.end(), dst->begin());
}

template <typename T>
T Entry(const std::vector<T>& v, int32_t i) {
  return i >= 0 && size_t(i) < v.size() ? v[size_t(i)] : T{};
}

}  // namespace

void ModelDataCopy(const ModelData* src, ModelData* dst, bool reallocate) {
  if (!src || !dst || src == dst) return;
  dst->Version = src->Version;
  std::memcpy(dst->Folder, src->Folder, sizeof dst->Folder);
  std::memcpy(dst->FileName, src->FileName, sizeof dst->FileName);
  std::memcpy(dst->Path, src->Path, sizeof dst->Path);
  dst->PositionCount = src->PositionCount;
  dst->NormalCount = src->NormalCount;
  dst->ColorCount = src->ColorCount;
  dst->UvCount = src->UvCount;
  ArrayCopy(src->Positions, src->PositionCount, &dst->Positions, reallocate);
  ArrayCopy(src->Normals, src->NormalCount, &dst->Normals, reallocate);
  ArrayCopy(src->Colors, src->ColorCount, &dst->Colors, reallocate);
  ArrayCopy(src->Uvs, src->UvCount, &dst->Uvs, reallocate);
  ArrayCopy(src->Skin, src->PositionCount, &dst->Skin, reallocate);

  dst->FaceCount = src->FaceCount;
  ArrayCopy(src->Faces, src->FaceCount, &dst->Faces, false);

  const size_t positions = Counted(src->PositionCount);
  if (reallocate) {
    Fresh(&dst->SkinnedPositions, positions + 1);
    Fresh(&dst->SkinnedNormals, positions + 1);
  } else {
    if (dst->SkinnedPositions.size() < positions) dst->SkinnedPositions.resize(positions);
    if (dst->SkinnedNormals.size() < positions) dst->SkinnedNormals.resize(positions);
  }

  dst->TextureCount = src->TextureCount;
  ArrayCopy(src->Textures, src->TextureCount, &dst->Textures, false);
  dst->ExtraHeaderInt = src->ExtraHeaderInt;
  dst->ExtraHeaderFloat = src->ExtraHeaderFloat;

  dst->MaterialCount = src->MaterialCount;
  if (dst->Materials.size() < Counted(src->MaterialCount)) {
    dst->Materials.resize(Counted(src->MaterialCount), ModelMaterial{});
  }
  for (int32_t i = 0; i < src->MaterialCount; ++i) ModelMaterialCopy(src, i, dst, i);

  std::memcpy(dst->ColorScale, src->ColorScale, sizeof dst->ColorScale);
  std::memcpy(dst->ExtraTriple, src->ExtraTriple, sizeof dst->ExtraTriple);
  dst->Motions = src->Motions;
  dst->BoneCount = src->BoneCount;
  for (int32_t b = 0; b < src->BoneCount && b < kModelBoneMax; ++b) BoneCopy(src->Bones[b], &dst->Bones[b]);

  dst->ShadowVolume.Built = src->ShadowVolume.Built;
  dst->ShadowVolume.VertexCount = src->ShadowVolume.VertexCount;
  dst->ShadowVolume.FaceCount = src->ShadowVolume.FaceCount;
  dst->NormalRecalc = src->NormalRecalc;
  dst->SkinNormalMode = src->SkinNormalMode;
  dst->VbType = src->VbType;
  dst->Animated = src->Animated;
  std::memcpy(dst->BoneCentres, src->BoneCentres, sizeof dst->BoneCentres);
  std::memcpy(dst->BoneCentreCounts, src->BoneCentreCounts, sizeof dst->BoneCentreCounts);
  dst->FillMode = src->FillMode;
  dst->Frame = src->Frame;
  dst->FrameFraction = src->FrameFraction;
  dst->CurrentMotion = src->CurrentMotion;
  dst->Looped = src->Looped;
  std::memcpy(dst->ExtraSix, src->ExtraSix, sizeof dst->ExtraSix);
  dst->BoundsMin = src->BoundsMin;
  dst->BoundsMax = src->BoundsMax;
  dst->ExtraFloat = src->ExtraFloat;
  dst->Billboard = src->Billboard;
}

bool ModelMaterialCopy(const ModelData* src, int32_t src_material, ModelData* dst,
                       int32_t dst_material) {
  if (!src || !dst) return false;
  if (src_material < 0 || size_t(src_material) >= src->Materials.size() || dst_material < 0 ||
      size_t(dst_material) >= dst->Materials.size()) {
    return false;
  }
  const ModelMaterial& from = src->Materials[size_t(src_material)];
  ModelMaterial& to = dst->Materials[size_t(dst_material)];
  if (&from == &to) return true;
  // Every field, the sub-mesh arrays with them (each at least its count).
  to = from;
  return true;
}

bool ModelWeld(ModelData* m) {
  if (!m) return false;
  // The faces read from a copy of the arrays while the model's are rebuilt.
  const std::vector<Vec3> positions(m->Positions);
  const std::vector<ModelColor> colors(m->Colors);
  const std::vector<ModelUv> uvs(m->Uvs);
  const std::vector<ModelSkin> skin(m->Skin);

  std::vector<Vec3> new_positions;
  std::vector<ModelColor> new_colors;
  std::vector<ModelUv> new_uvs;
  std::vector<ModelSkin> new_skin;
  const size_t expected = Counted(m->PositionCount);
  new_positions.reserve(expected);
  new_skin.reserve(expected);
  ExactIndex<Vec3> position_index(&new_positions, expected);
  ExactIndex<ModelColor> color_index(&new_colors, Counted(m->ColorCount));
  ExactIndex<ModelUv> uv_index(&new_uvs, Counted(m->UvCount));

  // One pass does both of the weld's passes: a corner's entry is the first
  // equal one, which is the entry its value was given when first met.
  for (int32_t f = 0; f < m->FaceCount; ++f) {
    ModelFace& face = m->Faces[size_t(f)];
    const int32_t corners = face.CornerCount < kModelCornerMax ? face.CornerCount : kModelCornerMax;
    for (int32_t c = 0; c < corners; ++c) {
      ModelCorner& corner = face.Corners[c];
      bool added;
      const int32_t p = Shared(Entry(positions, corner.Position), &new_positions, &position_index, &added);
      if (added) new_skin.push_back(Entry(skin, corner.Position));
      corner.Position = p;
      corner.Color = Shared(Entry(colors, corner.Color), &new_colors, &color_index, &added);
      corner.Uv = Shared(Entry(uvs, corner.Uv), &new_uvs, &uv_index, &added);
    }
  }
  m->PositionCount = int32_t(new_positions.size());
  m->ColorCount = int32_t(new_colors.size());
  m->UvCount = int32_t(new_uvs.size());
  FrontReplace(new_positions, &m->Positions);
  FrontReplace(new_skin, &m->Skin);
  FrontReplace(new_colors, &m->Colors);
  FrontReplace(new_uvs, &m->Uvs);
  ModelNormalCalc(m);
  return true;
}

bool ModelLightingSet(ModelData* model, uint8_t on) {
  if (!model) return false;
  model->Lighting = on;
  return true;
}

bool ModelNormalRecalcSet(ModelData* model, uint8_t on) {
  if (!model) return false;
  model->NormalRecalc = on;
  return true;
}

void ModelUvScroll(ModelData* model) {
  if (!model) return;
  for (ModelMaterial& mt : model->Materials) {
    if (mt.UvScroll != 1) continue;
    mt.ScrollOffsetU += double(mt.ScrollSpeedU) * 0.001;
    mt.ScrollOffsetV += double(mt.ScrollSpeedV) * 0.001;
  }
}

}  // namespace KXL
