#include "render/render_lists.h"

#include <algorithm>
#include <cmath>

namespace KXL {

void DrawList::Clear() {
  entries_.clear();
  entries_.shrink_to_fit();
  count_ = 0;
}

void DrawList::Add(const DrawEntry& entry) {
  if (count_ >= int32_t(entries_.size())) entries_.resize(entries_.size() + 10, DrawEntry{});
  entries_[size_t(count_++)] = entry;
}

void DrawList::SortByKeyDescending() {
  if (count_ < 2) return;
  // A stable sort gives the order of repeated neighbour swaps in n log n. A
  // NaN key (a NaN centre) sorts last, so the order stays a strict one.
  auto order = [](const DrawEntry& a, const DrawEntry& b) {
    const bool a_nan = std::isnan(a.key), b_nan = std::isnan(b.key);
    if (a_nan || b_nan) return !a_nan && b_nan;
    return a.key > b.key;
  };
  std::stable_sort(entries_.begin(), entries_.begin() + count_, order);
}

void Renderer::RenderListClear() {
  opaque.Clear();
  transparent.Clear();
}

float DrawKey(const Vec3& c, const Mat4& v) {
  const float x = c.x * v.m[0][0] + c.y * v.m[1][0] + c.z * v.m[2][0] + v.m[3][0];
  const float y = c.x * v.m[0][1] + c.y * v.m[1][1] + c.z * v.m[2][1] + v.m[3][1];
  const float z = c.x * v.m[0][2] + c.y * v.m[1][2] + c.z * v.m[2][2] + v.m[3][2];
  const float w = c.x * v.m[0][3] + c.y * v.m[1][3] + c.z * v.m[2][3] + v.m[3][3];
  const float tx = x / w, ty = y / w, tz = z / w;
  return std::sqrt(tx * tx + ty * ty + tz * tz);
}

bool MaterialTransparent(RenderListScene* scene, int32_t model_id, const ModelMaterial& material) {
  return material.Color.a < 255.0f || material.AlphaTest != 0 ||
         scene->TextureHasAlpha(model_id, material.TextureIndex);
}

void Renderer::RenderListAdd(RenderListScene* scene, int32_t object_id, int32_t model_id, const Mat4& view) {
  if (model_id < 0 || model_id >= scene->CompanionCount()) return;
  const ModelData* model = scene->ReadyModel(model_id);
  if (!model) return;
  ++object_count;
  const bool shader_mode = scene->ShaderMode();
  const int32_t materials = std::min<int32_t>(model->MaterialCount, int32_t(model->Materials.size()));
  for (int32_t i = 0; i < materials; ++i) {
    const ModelMaterial& material = model->Materials[size_t(i)];
    if (shader_mode && material.Reflective) continue;
    DrawEntry entry{object_id, model_id, i, material.Centre, DrawKey(material.Centre, view)};
    (MaterialTransparent(scene, model_id, material) ? transparent : opaque).Add(entry);
  }
}

void Renderer::RenderListBuild(RenderListScene* scene, const Mat4& view) {
  opaque.Reset();
  transparent.Reset();
  if (scene->ModelCount() == 0) return;
  scene->EffectObjectsPlace();
  for (int32_t id = 0; id < scene->ObjectCount(); ++id) {
    int32_t model_id = -1;
    if (scene->ObjectDrawable(id, &model_id)) RenderListAdd(scene, id, model_id, view);
  }
  transparent.SortByKeyDescending();
}

}  // namespace KXL
