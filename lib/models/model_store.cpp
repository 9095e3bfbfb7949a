#include "models/model_store.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "core/display/device_resource.h"
#include "core/media/sound.h"
#include "core/system/com_release.h"
#include "models/model_hooks.h"
#include "core/texture/texture_loader.h"
#include "core/texture/texture_table.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/model_loader.h"

namespace KXL {
namespace {

// Fixed room, so that a look-up on one thread never sees storage that a
// reservation on another thread is moving. Entries change under the
// LibraryLock; the count is published after the entry it adds.
struct StoreTables {
  std::unique_ptr<ModelData> models[kModelIdMax];
  std::unique_ptr<RenderCompanion> companions[kModelIdMax];
};
std::atomic<int32_t> g_count{0};

// The tables are never destroyed: the library's shutdown empties them from
// the Scene's destructor at exit (ModelFreeAll), and the order in which the
// exit-time destructors of different files run is not one it can rely on.
StoreTables& Tables() {
  static StoreTables* const tables = new StoreTables();
  return *tables;
}

// What the layers above keep for model id.
void DrawDataRelease(int32_t id) {
  if (const auto release = ModelHooksGet().DrawDataRelease) release(id);
}

class LibraryLockHold {
 public:
  LibraryLockHold() { EnterCriticalSection(&KX.LibraryLock); }
  ~LibraryLockHold() { LeaveCriticalSection(&KX.LibraryLock); }
  LibraryLockHold(const LibraryLockHold&) = delete;
  LibraryLockHold& operator=(const LibraryLockHold&) = delete;
};

}  // namespace

RenderCompanion::RenderCompanion(int32_t id) : ModelId(id) { RenderCompanionClear(this); }

RenderCompanion::~RenderCompanion() { RenderCompanionRelease(this); }

void RenderCompanionClear(RenderCompanion* c) {
  c->Built = 0;
  c->Ready = 0;
  c->Pose = ModelPoseState{};
  c->Textures.clear();
  c->ImageInfo.clear();
  c->TextureFiles.clear();
}

void RenderCompanionSize(RenderCompanion* c) {
  const ModelData* model = ModelGet(c->ModelId);
  if (!model) return;
  ModelPoseStateSize(&c->Pose, model->BoneCount);
  const size_t textures = size_t(model->TextureCount < 0 ? 0 : model->TextureCount);
  c->Textures.resize(textures, nullptr);
  c->ImageInfo.resize(textures, D3DXIMAGE_INFO{});
  c->Built = 1;
}

void RenderCompanionRelease(RenderCompanion* c) {
  c->Built = 0;
  c->Ready = 0;
  for (IDirect3DTexture9*& t : c->Textures) ComRelease(t);
}

int32_t ModelCount() { return g_count.load(std::memory_order_acquire); }

ModelData* ModelGet(int32_t id) {
  if (id < 0 || id >= ModelCount()) return nullptr;
  return Tables().models[id].get();
}

RenderCompanion* RenderCompanionGet(int32_t id) {
  if (id < 0 || id >= ModelCount()) return nullptr;
  return Tables().companions[id].get();
}

bool ModelLoadedCheck(int32_t id) {
  const ModelData* m = ModelGet(id);
  return m && m->Allocated && m->Loaded.load(std::memory_order_acquire);
}

bool ModelReadyCheck(const ModelData* model) {
  if (!model || !model->Allocated || !model->Loaded.load(std::memory_order_acquire)) return false;
  const RenderCompanion* c = RenderCompanionGet(model->Id);
  return c && c->Built && c->Ready;
}

ModelData* ModelDelete(int32_t id) {
  ModelData* m = ModelGet(id);
  if (m) m->ReleaseRequested.store(1, std::memory_order_release);
  return m;
}

int32_t ModelSlotReserve(const ModelPreallocation* prealloc) {
  LibraryLockHold hold;
  const ModelDefaults defaults{KX.DataFolder, ModelToonShading()};
  const int32_t count = ModelCount();
  int32_t id = 0;
  for (; id < count; ++id) {
    const ModelData* m = Tables().models[id].get();
    if (!m || (!m->Allocated && !m->ReleaseRequested.load())) break;
  }
  if (id >= kModelIdMax) return -1;
  std::unique_ptr<ModelData> model = ModelNew(defaults, prealloc);
  model->Id = id;
  if (id < count) {
    Tables().models[id] = std::move(model);
    RenderCompanionClear(Tables().companions[id].get());
  } else {
    Tables().models[id] = std::move(model);
    Tables().companions[id] = std::make_unique<RenderCompanion>(id);
    g_count.store(id + 1, std::memory_order_release);
  }
  RenderCompanionSize(Tables().companions[id].get());
  return id;
}

void ModelReadinessPoll() {
  const int32_t count = ModelCount();
  for (int32_t id = 0; id < count; ++id) {
    RenderCompanion* c = Tables().companions[id].get();
    if (!c || c->Built != 1 || c->Ready != 0) continue;
    const ModelData* m = Tables().models[id].get();
    if (m && m->Allocated == 1 && m->Loaded.load(std::memory_order_acquire) == 1) c->Ready = 1;
  }
}

void ModelPurge() {
  LibraryLockHold hold;
  // The loader may be writing into a reserved model that a caller already
  // marked; nothing is freed until every queued load has ended.
  const LibDataLoader* loader = DataLoaderGet();
  if (loader && loader->QueueLength() > 0) return;
  const int32_t count = ModelCount();
  for (int32_t id = 0; id < count; ++id) {
    ModelData* m = Tables().models[id].get();
    if (!m || !m->Allocated || m->ReleaseRequested.load() != 1) continue;
    RenderCompanionRelease(Tables().companions[id].get());
    DrawDataRelease(id);
    ModelFree(&Tables().models[id]);
  }
}

void ModelDeleteFlush() { ModelPurge(); }

bool ModelMotionChange(ModelData* m, int32_t n, float seconds) {
  RenderCompanion* c = m ? RenderCompanionGet(m->Id) : nullptr;
  return ModelMotionChange(m, c ? &c->Pose.Blend : nullptr, n, seconds);
}

bool ModelMotionSet(ModelData* model, int32_t n) { return ModelMotionChange(model, n, 0.0f); }

namespace {

// The store as the pose update sees it.
class StoreModels : public PoseModels {
 public:
  int32_t Count() override { return ModelCount(); }
  bool Ready(int32_t id, ModelData** model, ModelPoseState** state) override {
    ModelData* m = ModelGet(id);
    if (!ModelReadyCheck(m)) return false;
    *model = m;
    *state = &RenderCompanionGet(id)->Pose;
    return true;
  }
  // The draw data lives above: buffers built for the model's draw type when
  // it asks for a rebuild, skinned vertices after its pose.
  void BufferRebuild(ModelData* model) override {
    if (const auto rebuild = ModelHooksGet().BufferRebuild) rebuild(model);
  }
  void SkinUpdate(ModelData* model, const ModelPoseState& state) override {
    if (const auto skin = ModelHooksGet().SkinUpdate) skin(model, state);
  }
};

}  // namespace

void ModelAnimationUpdate(float step) {
  // The count is read again for every id, as a model step could add one.
  for (int32_t id = 0; id < ModelCount(); ++id) {
    ModelData* m = ModelGet(id);
    if (!ModelReadyCheck(m)) continue;
    ModelFrameAdvance(m, &RenderCompanionGet(id)->Pose.Blend, step);
  }
  KX.ModelPoseUpdate();
}

// --- the model-store family of KX ---

ModelData* ModelApi::ModelDelete(int32_t id) { return KXL::ModelDelete(id); }

int32_t ModelApi::ModelCount() const { return KXL::ModelCount(); }

Vec3 ModelApi::BonePosGet(int32_t id, int32_t bone) const {
  // A released slot keeps its companion, and with it the bind pose of the
  // model that was freed.
  if (!KXL::ModelGet(id)) return Vec3{0, 0, 0};
  return KXL::BonePosGet(RenderCompanionGet(id)->Pose, bone);
}

void ModelApi::ModelPoseUpdate() {
  if (KX.AnimationStop || !KX.UpdateAllowed()) return;
  StoreModels models;
  KXL::ModelPoseUpdate(&SceneObjects(), &models);
}

void ModelFreeAll() {
  const int32_t count = ModelCount();
  for (int32_t id = 0; id < count; ++id) {
    DrawDataRelease(id);
    ModelFree(&Tables().models[id]);
  }
  for (int32_t id = 0; id < count; ++id) Tables().companions[id].reset();
  g_count.store(0, std::memory_order_release);
}

bool ModelSoundLoad(const ModelData* model, int32_t index, const char* file) {
  if (!model) return false;
  return ModelSoundSlotLoad(model->Id, index, file);
}

void ModelTextureLoad(int32_t id, int32_t t, const char* file) {
  if (t < 0 || t > 255) return;
  RenderCompanion* c = RenderCompanionGet(id);
  if (!c || size_t(t) >= c->Textures.size() || size_t(t) >= c->ImageInfo.size()) return;
  TextureLoad(c->Textures[t], file, &c->ImageInfo[t]);
  if (c->TextureFiles.size() <= size_t(t)) c->TextureFiles.resize(size_t(t) + 1);
  c->TextureFiles[size_t(t)] = file;
  ModelData* m = ModelGet(id);
  if (m && size_t(t) < m->Textures.size()) {
    m->Textures[t].Width = int32_t(c->ImageInfo[t].Width);
    m->Textures[t].Height = int32_t(c->ImageInfo[t].Height);
  }
}

void ModelTexturesRelease() {
  EnterCriticalSection(&KX.LibraryLock);
  for (int32_t id = 0; id < ModelCount(); ++id) {
    if (RenderCompanion* c = RenderCompanionGet(id)) {
      for (IDirect3DTexture9*& t : c->Textures) ComRelease(t);
    }
  }
  LeaveCriticalSection(&KX.LibraryLock);
}

void ModelTexturesReload(IDirect3DDevice9* device) {
  EnterCriticalSection(&KX.LibraryLock);
  for (int32_t id = 0; id < ModelCount(); ++id) {
    RenderCompanion* c = RenderCompanionGet(id);
    if (!c) continue;
    const size_t count = std::min({c->Textures.size(), c->ImageInfo.size(), c->TextureFiles.size()});
    for (size_t t = 0; t < count; ++t) {
      if (c->TextureFiles[t].empty() || c->Textures[t]) continue;
      TextureLoad(device, c->Textures[t], c->TextureFiles[t].c_str(), &c->ImageInfo[t]);
    }
  }
  LeaveCriticalSection(&KX.LibraryLock);
}

DeviceResource& ModelTexturesResource() {
  static FileTexturesResource* const resource = new FileTexturesResource(ModelTexturesRelease, ModelTexturesReload);
  return *resource;
}

}  // namespace KXL
