/*
 * Draws the ShadowKind shadows on the Direct3D 9 device. Blob shadows are textured quads, one per
 * object. Planar shadows are flattened copies streamed through the shared draw scratch. Stencil
 * volumes are built each frame from the scene through LibShadowScene; they are counted into the
 * stencil buffer and then darkened by one screen quad. ShadowVolumeRender runs that path in order:
 * check support, make the quad buffer, build the volumes, write the logs, run the stencil pass and
 * draw the quad. The blob texture, the quad buffer and the once-only log flags are file-wide state
 * tied to the device, and ShadowsDeviceResource releases and resets them when the device is
 * destroyed.
 */
#include "render/shadows.h"

#include <d3dx9.h>

#include <bitset>
#include <cstdio>
#include <cstring>

#include "core/display/device.h"
#include "core/display/device_enum.h"
#include "core/display/device_resource.h"
#include "core/system/com_release.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/model_store.h"
#include "models/objects.h"
#include "render/draw_buffers_device.h"
#include "render/immediate_draw.h"
#include "render/material_draw.h"

namespace KXL {
namespace {

// Object ids at or above kShadowVolumeObjects would get no volume entry, so the table must cover
// every id up to kObjectMax.
static_assert(kShadowVolumeObjects >= kObjectMax, "every object id has a volume entry");

IDirect3DTexture9* g_blob_texture = nullptr;
bool g_blob_tried = false;  // this device has tried to load the blob texture
IDirect3DVertexBuffer9* g_quad_buffer = nullptr;
// Never destroyed: work arrays kept between frames, without an exit-time
// destructor to run in an order the link chooses.
ShadowVolumeTable& g_volumes = *new ShadowVolumeTable();
// One log line each: per object left out for the vertex limit (until it fits
// again), per model whose prepared mesh is empty or whose draw type casts no
// volume, and for a caster the device cannot draw.
std::bitset<kShadowVolumeObjects> g_over_limit_logged;
// Indexed by model id, so each model is logged once however many objects place it.
std::bitset<kModelIdMax> g_prepared_logged;
std::bitset<kModelIdMax> g_type_logged;
// Cleared again once volumes are enabled, so the message repeats should they switch off again.
bool g_volumes_off_logged = false;
bool g_shader_mode_logged = false;

// The model of object `object` while it is ready to draw (its arrays are no
// longer written by the loader), else null.
ModelData* ReadyModelOf(const OBJECT* object) {
  if (!object) return nullptr;
  ModelData* model = ModelGet(object->ModelId);
  return ModelReadyCheck(model) ? model : nullptr;
}

Mat4 ObjectWorld(const ObjectTable& objects, int32_t id) {
  const ObjectMatrix* matrix = objects.MatrixGet(id);
  Mat4 world;
  if (matrix) {
    // An object without a matrix is drawn with the identity instead.
    world = matrix->World;
  } else {
    MathApi().Mat_Identity(&world);
  }
  return world;
}

void WorldSet(const ObjectTable& objects, int32_t id) {
  const Mat4 world = ObjectWorld(objects, id);
  D3DMATRIX d3d_world;
  // The math library's matrix is copied byte for byte into the device's matrix type.
  std::memcpy(&d3d_world, &world, sizeof d3d_world);
  Device->SetTransform(D3DTS_WORLD, &d3d_world);
}

// The blob texture, loaded at the first blob of a device; a file that does
// not load is logged once and not tried again on this device.
IDirect3DTexture9* BlobTexture() {
  // After the first attempt, later calls return the cached result, which is null when the load
  // failed.
  if (g_blob_tried) return g_blob_texture;
  g_blob_tried = true;
  char path[MAX_PATH];
  std::snprintf(path, sizeof path, "%s\\System\\shadow2d.png", KX.DataFolder);
  // Opaque black is the colour key: it becomes transparent.
  if (FAILED(D3DXCreateTextureFromFileExA(Device, path, D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_A8R8G8B8,
                                          D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0xFF000000,
                                          nullptr, nullptr, &g_blob_texture))) {
    // The output is set to null again, so later calls see a failed load as no texture.
    g_blob_texture = nullptr;
    KX.LogPrint("*** ERROR *** %s Loadできませんでした。丸影は描画しません。", path);
  }
  return g_blob_texture;
}

// Adapts the library's object, model and draw-data tables to the platform-free volume build. Only
// models that are ready to draw are ever handed to it.
class LibShadowScene : public ShadowScene {
 public:
  int32_t ObjectCount() override { return SceneObjects().Count(); }
  bool Object(int32_t id, ShadowObject* out) override {
    const ObjectTable& objects = SceneObjects();
    const OBJECT* object = objects.Get(id);
    if (!object) return false;
    out->visible = object->Visible != 0;
    out->model_id = object->ModelId;
    out->world = ObjectWorld(objects, id);
    return true;
  }
  const ModelData* Model(int32_t id) override {
    const ModelData* model = ModelGet(id);
    return ModelReadyCheck(model) ? model : nullptr;
  }
  bool CompanionExists(int32_t id) override { return RenderCompanionGet(id) != nullptr; }
  const IndexArraysTable* IndexArrays(int32_t id) override {
    const ModelDrawData* data = ModelDrawDataGet(id);
    return data ? data->index.get() : nullptr;
  }
};

// Some ready model placed by an object casts a volume.
bool VolumeCasterPlaced() {
  const ObjectTable& objects = SceneObjects();
  // Scans all objects regardless of visibility; it is used only to decide whether the unsupported
  // message is worth logging.
  for (int32_t id = 0; id < objects.Count(); ++id) {
    const ModelData* model = ReadyModelOf(objects.Get(id));
    if (model && model->ShadowKind == SHADOW_KIND::VOLUME) return true;
  }
  return false;
}

bool QuadBufferMake() {
  if (g_quad_buffer) return true;
  // Four vertices in the managed pool, written once here and rewritten by ShadowQuadUpdate when
  // the window size or the shadow colour changes.
  if (FAILED(Device->CreateVertexBuffer(4 * sizeof(ShadowQuadVertex), D3DUSAGE_WRITEONLY, kShadowQuadFvf,
                                        D3DPOOL_MANAGED, &g_quad_buffer, nullptr))) {
    // The output is set to null again, so the check at the top retries the creation next frame.
    g_quad_buffer = nullptr;
    return false;
  }
  ShadowQuadUpdate();
  return true;
}

void BuildLogsWrite() {
  for (int32_t id = 0; id < kShadowVolumeObjects; ++id) {
    // An object that fits again is cleared, so a later overflow is logged once more.
    if (!g_volumes.OverLimit(id)) {
      g_over_limit_logged.reset(size_t(id));
    } else if (!g_over_limit_logged.test(size_t(id))) {
      g_over_limit_logged.set(size_t(id));
      KX.LogPrint("ShadowVolume 頂点数が上限を超えるため、オブジェクト %d の影を描画しません。", int(id));
    }
  }
  const ObjectTable& objects = SceneObjects();
  // Only ids the table holds are read, since the volume flags exist for the first
  // kShadowVolumeObjects ids only.
  for (int32_t id = 0; id < objects.Count() && id < kShadowVolumeObjects; ++id) {
    const OBJECT* object = objects.Get(id);
    const int32_t model = object ? object->ModelId : -1;
    // Model ids outside the log bitsets' range are never logged.
    if (model < 0 || model >= kModelIdMax) continue;
    if (g_volumes.PreparedMissing(id) && !g_prepared_logged.test(size_t(model))) {
      g_prepared_logged.set(size_t(model));
      KX.LogPrint("ShadowVolume モデル %d の影メッシュが空のため、モデルの面で影を作ります。", int(model));
    }
    const ModelData* data = ModelGet(model);
    // The model's data is needed only to print its draw type; a missing model is not logged.
    if (g_volumes.TypeCastsNothing(id) && data && !g_type_logged.test(size_t(model))) {
      g_type_logged.set(size_t(model));
      KX.LogPrint("ShadowVolume モデル %d の描画タイプ %d では影ボリュームを作りません。", int(model),
                  int(data->VbType));
    }
  }
}

// Draws every object's volume with the stencil states as they stand.
void ShadowVolumeDraw() {
  Device->SetFVF(D3DFVF_XYZ);
  const ObjectTable& objects = SceneObjects();
  for (int32_t id = 0; id < objects.Count() && id < kShadowVolumeObjects; ++id) {
    const int32_t count = g_volumes.Count(id);
    if (count <= 0) continue;
    // Volumes are built in model space, so each object's world matrix must be set before its
    // vertices are drawn.
    WorldSet(objects, id);
    // Vertices come in threes, so count / 3 is the triangle count.
    Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(count / 3), g_volumes.Vertices(id), sizeof(Vec3));
  }
}

bool AnyVolume() {
  for (int32_t id = 0; id < kShadowVolumeObjects; ++id)
    if (g_volumes.Count(id) > 0) return true;
  return false;
}

bool TwoSidedStencil() {
  D3DCAPS9 caps;
  // A failed caps query counts as no two-sided support, which falls back to two single-sided
  // passes.
  return SUCCEEDED(Device->GetDeviceCaps(&caps)) && (caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED) != 0;
}

class ShadowsDeviceResource : public DeviceResource {
 public:
  void DeviceDestroy() override {
    // Both resources belong to the old device; clearing g_blob_tried lets the next device load the
    // texture again.
    ComRelease(g_blob_texture);
    ComRelease(g_quad_buffer);
    g_blob_tried = false;
    // Log flags are reset too, so each device reports its own problems once.
    g_volumes_off_logged = false;
    g_shader_mode_logged = false;
    g_prepared_logged.reset();
    g_type_logged.reset();
    g_over_limit_logged.reset();
  }
};

}  // namespace

void BlobShadowDraw() {
  if (!Device || ModelCount() == 0) return;
  const ObjectTable& objects = SceneObjects();
  bool drawn = false;
  for (int32_t id = 0; id < objects.Count(); ++id) {
    const ModelData* model = ReadyModelOf(objects.Get(id));
    if (!model || !ShadowKindBlob(model->ShadowKind)) continue;
    // The texture is fetched only once some object actually casts a blob.
    IDirect3DTexture9* texture = BlobTexture();
    // Without a texture no blob is drawn, and nothing has been bound yet that would need undoing.
    if (!texture) return;
    Corner3D corners[4];
    // The object id serves as the stacking index, so blobs rise 0.001 per id.
    BlobShadowCorners(model->ShadowSize, model->ShadowHeight, id, corners);
    ImmediateTextureSet(texture);
    WorldSet(objects, id);
    KX.Quad3DDraw(corners[0], corners[1], corners[2], corners[3]);
    drawn = true;
  }
  // Unbinds the blob texture only when it was bound, so later immediate drawing is untextured.
  if (drawn) ImmediateTextureSet(nullptr);
}

void PlanarShadowDraw() {
  const int32_t capacity = DrawBatchCapacity();
  if (!Device || ModelCount() == 0 || capacity <= 0) return;
  ObjectTable& objects = SceneObjects();
  Renderer& renderer = RendererGet();
  bool drawn = false;
  for (int32_t id = 0; id < objects.Count(); ++id) {
    ModelData* model = ReadyModelOf(objects.Get(id));
    if (!model || !ShadowKindPlanar(model->ShadowKind)) continue;
    // Written on every draw, so the model always reports an upward plane normal for its planar
    // shadow.
    model->ShadowPlaneNormal = Vec3{0, 1, 0};
    // Queued immediate drawing is flushed before the world matrix and the states change, so it
    // still draws with its own.
    ImmediateFlush();
    WorldSet(objects, id);
    Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    Device->SetRenderState(D3DRS_LIGHTING, FALSE);
    ImmediateTextureSet(nullptr);
    // Wraps the shared draw scratch, so a model larger than capacity triangles is sent in several
    // batches by ScratchTrianglesDraw.
    TriangleOut<WorldVertex> out(reinterpret_cast<WorldVertex*>(DrawScratch), capacity, ScratchTrianglesDraw, nullptr);
    // Adds the gather's count: one per face on the model path, one per triangle on the
    // prepared-mesh path.
    renderer.polygon_count += PlanarShadowGather(*model, &out);
    drawn = true;
  }
  // Lighting is turned back on only when some planar shadow turned it off.
  if (!drawn) return;
  Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  Device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

void ShadowsInShaderMode() {
  // After the first message, later calls return at once without scanning.
  if (g_shader_mode_logged) return;
  const ObjectTable& objects = SceneObjects();
  for (int32_t id = 0; id < objects.Count(); ++id) {
    const ModelData* model = ReadyModelOf(objects.Get(id));
    if (!model) continue;
    const int32_t kind = model->ShadowKind;
    // Only objects whose models use a blob, planar or volume kind lead to the message.
    if (!ShadowKindBlob(kind) && !ShadowKindPlanar(kind) && kind != SHADOW_KIND::VOLUME) continue;
    g_shader_mode_logged = true;
    KX.LogPrint("シェーダーモードでは ShadowKind の影の代わりにシャドウマップの影を描画します。");
    return;
  }
}

bool ShadowVolumesEnabled() {
  // Needs a device, a positive GeForce value in the GPU info and the library's stencil option on.
  if (!Device || KX.GPU_Info.GeForce <= 0 || KX.LibConfig.StencilOn == 0) return false;
  // The back buffer must have an automatic depth-stencil surface whose format carries stencil
  // bits.
  return PresentParams.EnableAutoDepthStencil && StencilBits(PresentParams.AutoDepthStencilFormat) > 0;
}

void ShadowVolumeRender() {
  if (!Device) return;
  if (!ShadowVolumesEnabled()) {
    if (!g_volumes_off_logged && VolumeCasterPlaced()) {
      g_volumes_off_logged = true;
      KX.LogPrint("ShadowVolume 未対応のため、ステンシルシャドウを描画しません。");
    }
    return;
  }
  g_volumes_off_logged = false;  // said again should they go off again
  if (!QuadBufferMake()) return;  // the next frame tries again
  // Rebuilt every frame, since objects and the light may have moved.
  ShadowVolumeBuild();
  // Without a volume the stencil stays clear and the quad would darken
  // nothing: both passes are left out.
  if (!AnyVolume()) return;
  // The stencil counts must be complete before the quad tests them, so the order of these two
  // calls matters.
  ShadowStencilPass(TwoSidedStencil());
  ShadowQuadDraw();
}

void ShadowVolumeBuild() {
  LibShadowScene scene;
  // The light's world position; Build moves it into each object's model space.
  g_volumes.Build(&scene, Vec3{Light.Position[0], Light.Position[1], Light.Position[2]});
  BuildLogsWrite();
}

void ShadowStencilPass(bool two_sided) {
  ImmediateFlush();
  // Depth writes are off so the volumes never hide each other or the scene, while the depth test
  // still decides which faces count. Example: for a pixel whose surface lies inside a volume, the
  // front face passes and adds 1 while the back face fails, so the count ends at 1 and the pixel
  // is shadowed. A pixel in front of the volume fails both tests and stays at 0.
  Device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  Device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  Device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  Device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  Device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
  Device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
  Device->SetRenderState(D3DRS_STENCILREF, 1);
  Device->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
  Device->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
  Device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
  // Nothing reaches the colour buffer.
  Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // Source times zero plus destination times one leaves the colour buffer unchanged.
  Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
  Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  if (two_sided) {
    // Faces the default culling keeps count up, the others down, in one
    // pass over the volumes.
    Device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
    Device->SetRenderState(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
    Device->SetRenderState(D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP);
    Device->SetRenderState(D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP);
    Device->SetRenderState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_DECR);
    // Culling must be off so both windings reach the stencil in the single pass.
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ShadowVolumeDraw();
    Device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
  } else {
    ShadowVolumeDraw();  // counter-clockwise culling: the front faces count up
    // The second pass culls the other winding, so only the faces skipped in the first pass are
    // drawn.
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    Device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_DECR);
    ShadowVolumeDraw();  // the back faces count down
  }
  Device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  // Restores the counter-clockwise culling the single-sided path assumes when it starts.
  Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  Device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  Device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void ShadowQuadDraw() {
  if (!g_quad_buffer) return;
  // Depth is off so the screen quad passes over everything, and only the stencil decides which
  // pixels darken.
  Device->SetRenderState(D3DRS_ZENABLE, FALSE);
  Device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  Device->SetRenderState(D3DRS_FOGENABLE, FALSE);
  Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // The shadow colour's alpha sets the strength. Example: alpha 0.2 keeps 80% of the pixel beneath
  // it.
  Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // The quad's colour alone: no texture left on stage 0 from what came before.
  ImmediateTextureSet(nullptr);
  Device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  Device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  Device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  Device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  // Drawn where 1 <= the stencil count.
  Device->SetRenderState(D3DRS_STENCILREF, 1);
  // The reference comes first in the comparison: 1 <= stencil passes for any count of 1 or more.
  Device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_LESSEQUAL);
  Device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  Device->SetFVF(kShadowQuadFvf);
  Device->SetStreamSource(0, g_quad_buffer, 0, sizeof(ShadowQuadVertex));
  // Two triangles from the four strip vertices cover the whole back buffer.
  Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  Device->SetRenderState(D3DRS_ZENABLE, TRUE);
  // The stencil counts are left as they are; this pass does not clear them.
  Device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
}

const ShadowVolumeTable& ShadowVolumes() { return g_volumes; }

void ShadowQuadUpdate() {
  // Does nothing before QuadBufferMake has created the buffer; creation then calls this itself.
  if (!g_quad_buffer) return;
  ShadowQuadVertex vertices[4];
  ShadowQuadFill(float(KX.WindowWidthGet()), float(KX.WindowHeightGet()), ShadowQuadColor(Scene.ShadowColor),
                 vertices);
  void* locked = nullptr;
  // A failed lock leaves the previous vertices in place.
  if (FAILED(g_quad_buffer->Lock(0, 0, &locked, 0))) return;
  std::memcpy(locked, vertices, sizeof vertices);
  g_quad_buffer->Unlock();
}

DeviceResource& ShadowsResource() {
  // Never destroyed, like g_volumes, so no exit-time destructor runs in an unknown order.
  static ShadowsDeviceResource* const resource = new ShadowsDeviceResource();
  return *resource;
}

}  // namespace KXL
