// The model store: the table of models and the parallel table of their render
// companions, named by the same small id. Ids never shift: a purged model
// leaves an empty slot that the next reservation takes again. Models are
// released in two steps: ModelDelete marks, and the main loop's ModelPurge
// frees marked models between frames, never while a load is queued.
//
// The tables have a fixed room of kModelIdMax entries (the renderer's
// per-model side tables have no more), so a reservation at the limit returns
// -1 and the tables never move in memory: a thread may look an id up while
// another reserves. Changes to the tables happen under KX.LibraryLock.
#pragma once

#include <d3d9.h>
#include <d3dx9tex.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kxlib/math.h"
#include "models/model_animation.h"
#include "models/model_records.h"
#include "models/objects.h"

namespace KXL {

constexpr int32_t kModelIdMax = 256;

// The per-model record beside the model: its pose state, its readiness and
// the textures the loader loaded for it (the loader thread fills them as it
// reads the model's file). It owns one reference to each texture it holds.
// What the renderer builds to draw the model is the renderer's own.
struct RenderCompanion {
  explicit RenderCompanion(int32_t id);
  ~RenderCompanion();
  RenderCompanion(const RenderCompanion&) = delete;
  RenderCompanion& operator=(const RenderCompanion&) = delete;

  uint8_t Built = 0;  // sized to its model
  // 1 once the main loop has seen the model loaded; written and read on the
  // main thread only.
  uint8_t Ready = 0;
  int32_t ModelId;
  // Bone matrices (one per bone in use, never fewer than one) and the
  // motion blend.
  ModelPoseState Pose;
  std::vector<IDirect3DTexture9*> Textures;   // same index as ModelData::Textures
  std::vector<D3DXIMAGE_INFO> ImageInfo;      // same index
  // The file each texture was loaded from (same index; empty where none), so
  // a new device can load them again.
  std::vector<std::string> TextureFiles;
};

// Built 0 and Ready 0, the arrays emptied (their textures are not released:
// RenderCompanionRelease does that; one identity bone matrix stays) and the
// blend zeroed.
void RenderCompanionClear(RenderCompanion* companion);
// Sizes the arrays to the model of the companion's id: bone matrices to
// BoneCount (at least one), textures and image information to TextureCount;
// kept entries keep their contents. Built := 1. Nothing when the id has no
// model.
void RenderCompanionSize(RenderCompanion* companion);
// Built 0 and Ready 0; releases every texture, keeping the arrays' lengths.
void RenderCompanionRelease(RenderCompanion* companion);

// Entries in the model table (purged slots count).
int32_t ModelCount();
// The model of `id`; null outside the table and for a purged slot.
ModelData* ModelGet(int32_t id);
// The companion of `id`; null outside the table.
RenderCompanion* RenderCompanionGet(int32_t id);
// The model exists, is allocated and its load has finished.
bool ModelLoadedCheck(int32_t id);
// ModelLoadedCheck, and the companion at the model's id is built and was
// marked ready by the main loop: only then is a model animated and drawn.
bool ModelReadyCheck(const ModelData* model);
// Marks the model for release by the next purge and returns it; null for an
// id without a model. Any thread.
ModelData* ModelDelete(int32_t id);

// Takes the first empty slot (or one whose model was neither allocated nor
// marked), else appends one; puts a new model there (with the room of
// `prealloc` when given) and its companion cleared and sized. Returns the id,
// or -1 when all kModelIdMax slots are taken. Takes KX.LibraryLock.
int32_t ModelSlotReserve(const ModelPreallocation* prealloc = nullptr);

// The main loop's readiness poll: every built companion whose model is
// allocated and loaded becomes ready. Main thread.
void ModelReadinessPoll();
// Frees the models marked by ModelDelete (their companions released, kept for
// the next reservation of the id, and what the layers above keep for them
// released through ModelHooks::DrawDataRelease), unless a load is queued.
// Main thread, under KX.LibraryLock.
void ModelPurge();
// The main loop's per-pass release of marked models: ModelPurge.
void ModelDeleteFlush();
// ModelMotionChange with the blend of the companion of the model's own id.
bool ModelMotionChange(ModelData* model, int32_t n, float seconds);
// ModelMotionChange(n, 0).
bool ModelMotionSet(ModelData* model, int32_t n);

// The models' share of the pass's animation update (main thread, no lock):
// the clock of every ready model advanced by `step` (ModelFrameAdvance),
// then KX.ModelPoseUpdate: while updates are allowed, the pose update of the
// objects and the ready models (with the draw data's rebuild and skinning of
// ModelHooks).
void ModelAnimationUpdate(float step);
// Shutdown: frees every model and companion (and, through
// ModelHooks::DrawDataRelease, what the layers above keep for them) and
// empties both tables. The loader thread must have ended.
void ModelFreeAll();

// Loads a WAVE file into the model's sound slot `index` (0..99) of the
// per-model sound table. False for a null model, an id outside the table or
// an index outside 0..99, or a file that does not load.
bool ModelSoundLoad(const ModelData* model, int32_t index, const char* file);

// Loads texture t (0..255) of a model from `file` into its companion's entry
// t, with its image information, and copies the image size into the model's
// texture record. The companion must already hold entry t. Nothing for t
// outside 0..255 or outside the companion's arrays.
void ModelTextureLoad(int32_t id, int32_t t, const char* file);
// Every model's textures let go of the device / load again on `device` from
// the files they came from (a new device), and the device resource that does
// so.
void ModelTexturesRelease();
void ModelTexturesReload(IDirect3DDevice9* device);
class DeviceResource;
DeviceResource& ModelTexturesResource();

}  // namespace KXL
