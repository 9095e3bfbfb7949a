#include "models/model_edit.h"

#include <algorithm>
#include <climits>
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

// The corners of a model's faces in order (at most four per face).
class CornerWalk {
 public:
  explicit CornerWalk(ModelData* m) : m_(m) { Settle(); }
  bool Done() const { return face_ >= m_->FaceCount; }
  ModelCorner& Corner() const { return m_->Faces[size_t(face_)].Corners[corner_]; }
  void Next() {
    ++corner_;
    Settle();
  }

 private:
  // Moves past faces that have no corner left.
  void Settle() {
    while (face_ < m_->FaceCount) {
      const uint8_t n = m_->Faces[size_t(face_)].CornerCount;
      if (corner_ < (n < kModelCornerMax ? n : kModelCornerMax)) return;
      ++face_;
      corner_ = 0;
    }
  }

  ModelData* m_;
  int32_t face_ = 0;
  int corner_ = 0;
};

// One of the weld's tables: the values kept so far and their index.
template <typename T>
class WeldTable {
 public:
  // A model whose corners each have their own entries (the weld's usual
  // input) keeps about one entry in four or six: room for a quarter.
  explicit WeldTable(int32_t count) : index(Counted(count) / 4) { kept.reserve(Counted(count) / 4); }

  std::vector<T> kept;
  ExactIndex<T> index;

  // The index of the kept value equal to `value` (entry `source` of the
  // model, of hash `hash`), appending it when new; `*added` says which.
  int32_t Share(int32_t source, const T& value, uint32_t hash, bool* added) {
    // Corners in a row often name the same entry (one colour for a whole
    // model): the same entry has the same answer, unless it holds a NaN.
    if (source == last_source_) {
      *added = false;
      return last_found_;
    }
    int32_t found = index.Find(value, hash);
    *added = found < 0;
    if (found < 0) {
      found = int32_t(kept.size());
      kept.push_back(value);
      index.Add(value, found, hash);
    }
    last_source_ = ExactIndex<T>::Comparable(value) ? source : kNoSource;
    last_found_ = found;
    return found;
  }

 private:
  static constexpr int32_t kNoSource = INT32_MIN;
  int32_t last_source_ = kNoSource;
  int32_t last_found_ = -1;
};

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
  // The corners' values are read from the model's arrays while the welded
  // ones are built apart; they replace the old ones at the end.
  WeldTable<Vec3> positions(m->PositionCount);
  WeldTable<ModelColor> colors(m->ColorCount);
  WeldTable<ModelUv> uvs(m->UvCount);
  std::vector<ModelSkin> skin;
  skin.reserve(Counted(m->PositionCount) / 4);

  // A second walk runs kAhead corners in front, hashing the values to come
  // and prefetching their slots, so the look-ups do not wait for memory.
  constexpr size_t kAhead = 16;
  struct Hashes {
    uint32_t position, color, uv;
  } ring[kAhead];
  CornerWalk ahead(m);
  auto hash_ahead = [&](size_t slot) {
    const ModelCorner& c = ahead.Corner();
    Hashes& h = ring[slot];
    h.position = ExactIndex<Vec3>::HashOf(Entry(m->Positions, c.Position));
    h.color = ExactIndex<ModelColor>::HashOf(Entry(m->Colors, c.Color));
    h.uv = ExactIndex<ModelUv>::HashOf(Entry(m->Uvs, c.Uv));
    positions.index.Prefetch(h.position);
    colors.index.Prefetch(h.color);
    uvs.index.Prefetch(h.uv);
    ahead.Next();
  };
  for (size_t i = 0; i < kAhead && !ahead.Done(); ++i) hash_ahead(i);

  // One pass does both of the weld's passes: a corner's entry is the first
  // equal one, which is the entry its value was given when first met.
  size_t i = 0;
  for (CornerWalk walk(m); !walk.Done(); walk.Next(), ++i) {
    const Hashes h = ring[i % kAhead];
    if (!ahead.Done()) hash_ahead(i % kAhead);
    ModelCorner& corner = walk.Corner();
    bool added;
    const int32_t p = positions.Share(corner.Position, Entry(m->Positions, corner.Position), h.position, &added);
    if (added) skin.push_back(Entry(m->Skin, corner.Position));
    corner.Position = p;
    corner.Color = colors.Share(corner.Color, Entry(m->Colors, corner.Color), h.color, &added);
    corner.Uv = uvs.Share(corner.Uv, Entry(m->Uvs, corner.Uv), h.uv, &added);
  }
  m->PositionCount = int32_t(positions.kept.size());
  m->ColorCount = int32_t(colors.kept.size());
  m->UvCount = int32_t(uvs.kept.size());
  FrontReplace(positions.kept, &m->Positions);
  FrontReplace(skin, &m->Skin);
  FrontReplace(colors.kept, &m->Colors);
  FrontReplace(uvs.kept, &m->Uvs);
  ModelNormalCalc(m);
  return true;
}

namespace {

// Ids above the store's 256 entries, and negative ones read as unsigned, name
// no model.
bool ModelIdValid(int32_t id) { return uint32_t(id) <= 255u; }

}  // namespace

bool ModelCopyById(ModelLookup get, int32_t src, int32_t dst, bool reallocate) {
  if (!get || !ModelIdValid(src) || !ModelIdValid(dst)) return false;
  const ModelData* from = get(src);
  if (!from) return false;
  ModelDataCopy(from, get(dst), reallocate);
  return true;
}

bool ModelMaterialCopyById(ModelLookup get, int32_t src, int32_t src_material, int32_t dst,
                           int32_t dst_material) {
  if (!get || !ModelIdValid(src) || !ModelIdValid(dst)) return false;
  return ModelMaterialCopy(get(src), src_material, get(dst), dst_material);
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

bool ModelImmediateDrawSet(ModelData* model, int32_t on) {
  if (!model) return false;
  model->ImmediateDraw = on;
  return true;
}

bool ModelNormalOffsetSet(ModelData* model, float offset) {
  if (!model) return false;
  model->NormalOffset = offset;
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
