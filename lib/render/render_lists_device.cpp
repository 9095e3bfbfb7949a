/*
 * Binds the platform-free list code to the library. LibListScene answers both the building and the
 * drawing interface from the object table, the model store, the render companions and the Direct3D
 * device. RenderListBuild takes its view matrix from the device's current view transform, so that
 * transform must be set before building. RenderListDraw takes its billboard camera from the scene
 * camera, and both calls do nothing without a device or an object table.
 */
#include "render/render_lists_device.h"

#include <d3d9.h>

#include <cstring>

#include "anim2d/anim2d_scene.h"
#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/model_store.h"
#include "models/objects.h"
#include "render/draw_buffers_device.h"

namespace KXL {
namespace {

class LibListScene : public RenderListScene, public RenderListTarget {
 public:
  explicit LibListScene(ObjectTable* objects) : objects_(objects) {}

  int32_t ModelCount() override { return KXL::ModelCount(); }
  void EffectObjectsPlace() override { EffectModelObjectsPlace(&Effects(), objects_, ModelGet); }
  int32_t ObjectCount() override { return objects_->Count(); }
  bool ObjectDrawable(int32_t id, int32_t* model_id) override {
    const OBJECT* object = objects_->Get(id);
    if (!ObjectDrawableCheck(object)) return false;
    *model_id = object->ModelId;
    return true;
  }
  // The companion table runs beside the model table.
  int32_t CompanionCount() override { return KXL::ModelCount(); }
  const ModelData* ReadyModel(int32_t id) override {
    const ModelData* model = ModelGet(id);
    return ModelReadyCheck(model) ? model : nullptr;
  }
  bool TextureHasAlpha(int32_t id, int32_t t) override {
    const RenderCompanion* companion = RenderCompanionGet(id);
    // A missing companion, or a texture index outside its image information, counts as having no
    // alpha.
    return companion && t >= 0 && size_t(t) < companion->ImageInfo.size() &&
           companion->ImageInfo[size_t(t)].Format == D3DFMT_A8R8G8B8;
  }
  bool ShaderMode() override { return KX.LibConfig.ShaderMode != 0; }

  bool ObjectWorld(int32_t id, Mat4* world) override {
    const ObjectMatrix* matrix = objects_->MatrixGet(id);
    if (!matrix) return false;
    *world = matrix->World;
    return true;
  }
  bool ModelBillboard(int32_t id) override {
    const ModelData* model = ModelGet(id);
    return model && model->Billboard;
  }
  void WorldSet(const Mat4& world) override {
    D3DMATRIX d3d_world;
    // Copies the size of a D3DMATRIX byte for byte, which relies on Mat4 holding the same 4x4
    // float layout.
    std::memcpy(&d3d_world, &world, sizeof d3d_world);
    Device->SetTransform(D3DTS_WORLD, &d3d_world);
  }
  void MaterialDraw(const DrawEntry& entry) override {
    Renderer& renderer = RendererGet();
    // A renderer without a material_draw function draws nothing here.
    if (renderer.material_draw) renderer.material_draw(&renderer, entry);
  }

 private:
  ObjectTable* objects_;
};

}  // namespace

bool ObjectDrawableCheck(const OBJECT* object) {
  return object && object->InUse && object->Visible && object->ModelId >= 0 && !object->HiddenThisFrame;
}

void RenderListBuild(ObjectTable* objects) {
  if (!Device || !objects) return;
  D3DMATRIX d3d_view;
  // If the view cannot be read, the lists are not rebuilt and keep their previous contents.
  if (FAILED(Device->GetTransform(D3DTS_VIEW, &d3d_view))) return;
  Mat4 view;
  std::memcpy(&view, &d3d_view, sizeof view);
  LibListScene scene(objects);
  RendererGet().RenderListBuild(&scene, view);
}

void RenderListDraw(ObjectTable* objects) {
  if (!Device || !objects) return;
  const CameraData& c = Scene.Camera;
  // The camera is rebuilt from the scene on each call, so billboards face the camera as it stands
  // at draw time.
  const BillboardCamera camera{Vec3{c.Eye[0], c.Eye[1], c.Eye[2]}, Vec3{c.LookAt[0], c.LookAt[1], c.LookAt[2]},
                               Vec3{c.Up[0], c.Up[1], c.Up[2]}};
  LibListScene target(objects);
  RenderListDraw(RendererGet(), &target, camera);
}

}  // namespace KXL
