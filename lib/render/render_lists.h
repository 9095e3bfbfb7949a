// The renderer's per-frame lists: every material of every drawable 3D object
// becomes a `DrawEntry`, opaque materials in object and material order,
// transparent ones sorted far to near; and the `Renderer` record that holds
// them with the pass flags and the draw data of every model. Platform-free:
// the scene is reached through `RenderListScene`, and drawing the lists is
// lib/render/render_lists_device.
//
// Ownership: the `Renderer` owns its lists and the models' draw data (the
// processor-side records are freed by the draw types' releases or with the
// renderer; the Direct3D buffers by the device side).
#pragma once

#include <cstdint>
#include <vector>

#include "kxlib/math.h"
#include "models/model_records.h"
#include "render/draw_buffers.h"

namespace KXL {
class EffectStore;
class ObjectTable;
struct OBJECT;
}  // namespace KXL

namespace KXL {

struct DrawEntry {
  int32_t object_id = -1;
  int32_t model_id = -1;
  int32_t material = -1;
  Vec3 centre = {0, 0, 0};  // the material's centre, in model coordinates
  float key = 0;            // distance of the centre from the camera
};

// A list whose array only grows: the count returns to 0 every frame, the
// array keeps its largest size, and it grows by 10 entries when full.
class DrawList {
 public:
  void Reset() { count_ = 0; }
  void Clear();
  void Add(const DrawEntry& entry);
  int32_t Count() const { return count_; }
  int32_t Capacity() const { return int32_t(entries_.size()); }
  const DrawEntry& operator[](int32_t i) const { return entries_[size_t(i)]; }
  // Far to near: larger keys first; equal keys keep their order.
  void SortByKeyDescending();

 private:
  std::vector<DrawEntry> entries_;
  int32_t count_ = 0;
};

// What the list building reads of the scene.
class RenderListScene {
 public:
  virtual ~RenderListScene() = default;
  // Entries in the model table.
  virtual int32_t ModelCount() = 0;
  // Places the 3D objects that particle-effect model parts drive, before the
  // objects are gathered.
  virtual void EffectObjectsPlace() = 0;
  virtual int32_t ObjectCount() = 0;
  // True when object id exists, is in use, visible, not hidden this frame and
  // names a model (>= 0); *model_id := that model.
  virtual bool ObjectDrawable(int32_t id, int32_t* model_id) = 0;
  // Entries in the render-companion table.
  virtual int32_t CompanionCount() = 0;
  // The model of id while it is ready to draw, else null.
  virtual const ModelData* ReadyModel(int32_t id) = 0;
  // Texture t of model id's companion exists in its image information and is
  // A8R8G8B8.
  virtual bool TextureHasAlpha(int32_t id, int32_t t) = 0;
  // The program chose the shader path.
  virtual bool ShaderMode() = 0;
};

struct Renderer {
  Renderer() { RenderListClear(); }
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  uint8_t normal_pass = 1;
  uint8_t glow_pass = 0;
  // 1 while the pass writes the materials' shaded colour (the fixed-function
  // frame, the shader frame's scene and reflection); 0 in the shader frame's
  // passes that write other values (the light's depth, the blur factor, the
  // glow), where a bump-mapped model and the bump ground give their
  // triangles to the pass's shaders instead of their bump effects.
  uint8_t colour_pass = 1;
  ModelDrawData model_data[kModelTableMax];  // by model id
  int32_t object_count = 0;   // objects added to the lists this frame
  int32_t polygon_count = 0;  // polygons drawn this frame
  DrawList opaque;
  DrawList transparent;
  // Draws one entry by its model's draw type: the material drawing in the
  // library's renderer, null (nothing drawn) in a renderer of its own.
  void (*material_draw)(Renderer* renderer, const DrawEntry& entry) = nullptr;

  // The draw data of model id; null outside the table.
  ModelDrawData* DrawData(int32_t id) { return id >= 0 && id < kModelTableMax ? &model_data[id] : nullptr; }
  // Empties both lists and their arrays.
  void RenderListClear();
  // The materials of object id showing model_id, with keys from `view`.
  void RenderListAdd(RenderListScene* scene, int32_t object_id, int32_t model_id, const Mat4& view);
  // The frame's gathering: effect objects, every drawable object, the sort.
  void RenderListBuild(RenderListScene* scene, const Mat4& view);
};

// What drawing the lists needs of the scene and the device.
class RenderListTarget {
 public:
  virtual ~RenderListTarget() = default;
  virtual int32_t ModelCount() = 0;
  // The world matrix of object id's matrix record; false when it has none.
  virtual bool ObjectWorld(int32_t id, Mat4* world) = 0;
  // The model of id draws facing the camera (its Billboard byte).
  virtual bool ModelBillboard(int32_t id) = 0;
  virtual void WorldSet(const Mat4& world) = 0;
  virtual void MaterialDraw(const DrawEntry& entry) = 0;
};

// The camera the billboards face.
struct BillboardCamera {
  Vec3 eye, look_at, up;
};

// The world matrix of a billboard: the inverse of a left-handed look-at
// matrix from the camera's look-at point towards its eye (so the model's +z
// points at the eye), placed at the translation of the object's world matrix.
Mat4 BillboardWorld(const Mat4& object_world, const BillboardCamera& camera);

// The fixed-function drawing of both lists: opaque entries in order (a
// billboard model facing the camera), then transparent ones far to near with
// their plain world matrices. Nothing without models.
void RenderListDraw(const Renderer& renderer, RenderListTarget* target, const BillboardCamera& camera);

// Places the 3D objects that particle-effect model parts drive for this
// frame: position, rotation and scale from the part's current key, the model
// of the key, and the part model's visibility and billboard byte. Each model
// part places the object its instance made for it; a billboard part's
// (type 3) object shows only in the frames its key places it. `model_get`
// gives the model of an id or null.
void EffectModelObjectsPlace(EffectStore* effects, ObjectTable* objects, ModelData* (*model_get)(int32_t));

// A material goes to the transparent list: alpha below 255, alpha test, or a
// texture with an alpha channel.
bool MaterialTransparent(RenderListScene* scene, int32_t model_id, const ModelMaterial& material);

// The sort key: length of the centre transformed by the view matrix (with
// the division by w of a coordinate transform), in single precision.
float DrawKey(const Vec3& centre, const Mat4& view);

}  // namespace KXL
