/*
 * Gathers each frame's material draw entries and draws them through two interfaces, keeping this
 * logic apart from the device. RenderListBuild resets both lists and lets the scene place
 * effect-driven objects first, so their visibility and model ids count this frame. It then adds
 * every material of every drawable object and sorts only the transparent list; RenderListDraw
 * walks the opaque list before the transparent one. The DrawList arrays persist across frames, so
 * Reset is the per-frame call and Clear the one that frees memory.
 */
#include "render/render_lists.h"

#include <algorithm>
#include <cmath>

#include "anim2d/effect_store.h"
#include "models/objects.h"

namespace KXL {

void DrawList::Clear() {
  // Unlike Reset, this releases the array itself.
  entries_.clear();
  entries_.shrink_to_fit();
  count_ = 0;
}

void DrawList::Add(const DrawEntry& entry) {
  // Grows by 10 when full: 25 adds from empty make the array 10, then 20, then 30 entries long;
  // slots past count_ keep old data.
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
  // Only the first count_ entries are ordered; the stale tail is left alone.
  std::stable_sort(entries_.begin(), entries_.begin() + count_, order);
}

void Renderer::RenderListClear() {
  opaque.Clear();
  transparent.Clear();
}

float DrawKey(const Vec3& c, const Mat4& v) {
  // Row-vector convention: the point (x, y, z, 1) is multiplied by the matrix.
  const float x = c.x * v.m[0][0] + c.y * v.m[1][0] + c.z * v.m[2][0] + v.m[3][0];
  const float y = c.x * v.m[0][1] + c.y * v.m[1][1] + c.z * v.m[2][1] + v.m[3][1];
  const float z = c.x * v.m[0][2] + c.y * v.m[1][2] + c.z * v.m[2][2] + v.m[3][2];
  const float w = c.x * v.m[0][3] + c.y * v.m[1][3] + c.z * v.m[2][3] + v.m[3][3];
  // For an affine view matrix w is 1, so a centre (0, 0, 10) under the identity gives a key of 10;
  // a w of 0 yields an infinite or NaN key.
  const float tx = x / w, ty = y / w, tz = z / w;
  return std::sqrt(tx * tx + ty * ty + tz * tz);
}

bool MaterialTransparent(RenderListScene* scene, int32_t model_id, const ModelMaterial& material) {
  return material.Color.a < 255.0f || material.AlphaTest != 0 ||
         scene->TextureHasAlpha(model_id, material.TextureIndex);
}

void Renderer::RenderListAdd(RenderListScene* scene, int32_t object_id, int32_t model_id, const Mat4& view) {
  // The bound is the companion table because MaterialTransparent reads the model's companion
  // textures.
  if (model_id < 0 || model_id >= scene->CompanionCount()) return;
  const ModelData* model = scene->ReadyModel(model_id);
  if (!model) return;
  // Counted once per object with a ready model, even when every material is then skipped.
  ++object_count;
  const bool shader_mode = scene->ShaderMode();
  // Takes the smaller of the stated count and the stored array, so a stated count above the
  // array's size cannot index past it.
  const int32_t materials = std::min<int32_t>(model->MaterialCount, int32_t(model->Materials.size()));
  for (int32_t i = 0; i < materials; ++i) {
    const ModelMaterial& material = model->Materials[size_t(i)];
    // In shader mode, reflective materials get no entry.
    if (shader_mode && material.Reflective) continue;
    DrawEntry entry{object_id, model_id, i, material.Centre, DrawKey(material.Centre, view)};
    (MaterialTransparent(scene, model_id, material) ? transparent : opaque).Add(entry);
  }
}

void Renderer::RenderListBuild(RenderListScene* scene, const Mat4& view) {
  opaque.Reset();
  transparent.Reset();
  // With no models nothing is gathered, and the effect objects are not placed either.
  if (scene->ModelCount() == 0) return;
  scene->EffectObjectsPlace();
  for (int32_t id = 0; id < scene->ObjectCount(); ++id) {
    int32_t model_id = -1;
    if (scene->ObjectDrawable(id, &model_id)) RenderListAdd(scene, id, model_id, view);
  }
  // Opaque entries stay in object id order, then material order.
  transparent.SortByKeyDescending();
}

namespace {

const MathApi kMath{};

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The left-handed look-at view matrix from `eye` towards `at`.
Mat4 LookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up) {
  // z is the unit view direction; x = up cross z and y = z cross x complete the basis, which is
  // written into the columns with the translation row -dot(axis, eye).
  Vec3 z{at.x - eye.x, at.y - eye.y, at.z - eye.z};
  kMath.Vec3_Normalize(&z);
  Vec3 x = Cross(up, z);
  kMath.Vec3_Normalize(&x);
  const Vec3 y = Cross(z, x);
  return Mat4{{{x.x, y.x, z.x, 0},
               {x.y, y.y, z.y, 0},
               {x.z, y.z, z.z, 0},
               {-Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1}}};
}

void ObjectPlace(OBJECT* object, const EffectPart& part, const EffectInstance& instance) {
  // The position is the part's offset plus the instance's position; rotation and scale come from
  // the part alone.
  ObjectPosSet(object, Vec3{part.Position.x + instance.Position.x, part.Position.y + instance.Position.y,
                            part.Position.z + instance.Position.z});
  ObjectRotSet(object, part.Rotation);
  ObjectScaleSet(object, part.Scale);
}

}  // namespace

Mat4 BillboardWorld(const Mat4& object_world, const BillboardCamera& camera) {
  Mat4 world;
  kMath.Mat_Inverse(&world, LookAtLH(camera.look_at, camera.eye, camera.up));
  // Only the translation row is taken from the object, so its own rotation and scale give way to
  // the camera-facing rotation.
  world.m[3][0] = object_world.m[3][0];
  world.m[3][1] = object_world.m[3][1];
  world.m[3][2] = object_world.m[3][2];
  return world;
}

void RenderListDraw(const Renderer& renderer, RenderListTarget* target, const BillboardCamera& camera) {
  if (target->ModelCount() == 0) return;
  for (int32_t i = 0; i < renderer.opaque.Count(); ++i) {
    const DrawEntry& entry = renderer.opaque[i];
    Mat4 world;
    // Without an object matrix, the world transform set last stays in force for this draw.
    if (entry.object_id >= 0 && target->ObjectWorld(entry.object_id, &world)) {
      target->WorldSet(target->ModelBillboard(entry.model_id) ? BillboardWorld(world, camera) : world);
    }
    target->MaterialDraw(entry);
  }
  for (int32_t i = 0; i < renderer.transparent.Count(); ++i) {
    const DrawEntry& entry = renderer.transparent[i];
    Mat4 world;
    // Transparent entries never take the billboard matrix.
    if (target->ObjectWorld(entry.object_id, &world)) target->WorldSet(world);
    target->MaterialDraw(entry);
  }
}

void EffectModelObjectsPlace(EffectStore* effects, ObjectTable* objects, ModelData* (*model_get)(int32_t)) {
  EffectPartsWalk(effects, [&](EffectInstance& instance, EffectData& data, int32_t k, EffectPart& part,
                               const EffectPartState& state, const EffectKey* key) {
    ModelData* model = model_get(part.Model);
    // The model and, for the other model type, the object are hidden first, so any early return
    // below leaves them hidden this frame.
    if (part.Type == kEffectModelObject && model) model->Visible = 0;
    // A billboard part's object (its own, made with the instance) shows only
    // in the frames that place it.
    OBJECT* object = EffectModelPart(part.Type) ? objects->Get(state.Object) : nullptr;
    if (part.Type == kEffectModel && object) object->Visible = 0;
    // Stops here when there is no key or the current frame has no frame-table entry.
    if (!key || part.FrameTableAt(instance.Frame) < 0) return;
    // The interpolation runs before ObjectPlace reads the part's position, rotation and scale.
    effects->PartInterpolate(instance.DataId, k, state.CurrentKey, state.Ratio);
    if (!model || !EffectModelPart(part.Type)) return;
    const bool listed = key->Model >= 0 && size_t(key->Model) < data.Models.size();
    if (part.Type == kEffectModelObject) {
      // The object shows only from instance frame 2 on, while the model shows at once.
      if (object && instance.Frame >= 2) object->Visible = 1;
      model->Visible = 1;
    }
    if (!object) return;
    if (part.Type == kEffectModel) object->Visible = 1;
    ObjectPlace(object, part, instance);
    // A key model outside data.Models leaves the object's model id and the model's billboard byte
    // as they were.
    if (!listed) return;
    object->ModelId = data.Models[size_t(key->Model)].Id;
    model->Billboard = part.Type == kEffectModel ? 1 : key->ModelDraw;
  });
}

}  // namespace KXL
