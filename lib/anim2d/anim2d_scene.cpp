// The scene's 2D tables and their loaders: each reads its whole file, hands
// the bytes to the format's reader, shows the reader's outcome with the
// format's texts and loads the textures the file names.
#include "anim2d/anim2d_scene.h"

#include <windows.h>
#include <d3d9.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim2d/kxa_reader.h"
#include "anim2d/kxb_reader.h"
#include "anim2d/kxe_reader.h"
#include "anim2d/obj2_animation.h"
#include "core/display/device.h"
#include "core/display/device_resource.h"
#include "core/system/file_bytes.h"
#include "core/system/platform_seams.h"
#include "core/texture/texture_loader.h"
#include "kxlib/kx.h"
#include "kxlib/object2d.h"

namespace KXL {
namespace {

// Each table once its accessor has made it: the Scene's teardown frees only
// those, and makes none only to free it.
Obj2List* g_objects = nullptr;
// Set by BoneMeshes on its first call and never cleared. BoneMeshesMade returns it, so code that
// only reads the table or frees slots can skip a table nobody made instead of building it.
BoneMeshTable* g_meshes = nullptr;
// Set by Effects on its first call. Anim2DTablesFree clears the store only when this is non-null.
EffectStore* g_effects = nullptr;

// Accepts null, so callers can pass empty slots without checking. This is also the release
// callback handed to the bone-mesh table.
void TextureRelease(IDirect3DTexture9* texture) {
  if (texture) texture->Release();
}

// Releases and then nulls every texture of a 2D object's state. Nulling marks the slot as empty,
// which ObjectTexturesReload relies on to refill it, and a second call finds nothing to release.
// This is the function Obj2List is given to free an object's textures.
void StateRelease(Obj2State* state) {
  for (IDirect3DTexture9*& texture : state->Textures) {
    TextureRelease(texture);
    texture = nullptr;
  }
}

// The full paths the bone-mesh textures came from, for the reload.
std::string& KxbTexturePath(int32_t slot, int32_t index) {
  // Built on first call and never freed. It holds 32 slots × 256 textures = 8192 strings,
  // slot-major: slot 2, index 5 is entry 2·256+5 = 517. There is no range check here, so callers
  // must pass a slot in 0..31 and an index in 0..255.
  static std::vector<std::string>* const paths =
      new std::vector<std::string>(size_t(kKxbSlotMax) * kKxbTextureMax);
  return (*paths)[size_t(slot) * kKxbTextureMax + size_t(index)];
}

// Empties all 256 recorded paths of one slot. MeshTexturesReload then loads nothing for that slot
// until KXB_TextureLoad records new paths.
void KxbTexturePathsClear(int32_t slot) {
  for (int32_t i = 0; i < kKxbTextureMax; ++i) KxbTexturePath(slot, i).clear();
}

// The outcome of a reader: the message box and log line it calls for. True
// when the loader goes on.
bool OutcomeShow(const FormatTexts& texts, FormatRead r, const char* path) {
  // A null text means this outcome calls for no log line, or no message box. The log line and the
  // message format both take the path as their one argument.
  if (const char* line = FormatLogText(r)) KX.LogPrint(line, path);
  if (const char* format = FormatMessageText(texts, r)) {
    char text[1024];
    // A message longer than 1023 characters is cut off by snprintf.
    std::snprintf(text, sizeof text, format, path);
    KX.MessageShow(text);
  }
  // Whether the loader goes on is decided by FormatAccepted alone, whatever was logged or shown.
  return FormatAccepted(r);
}

void FullPathGet(const char* file, char (&path)[260]) {
  // GetFullPathNameA returns 0 on failure, and the needed size when the buffer is too small. Both
  // cases leave an empty path, which the reload code reads as nothing to reload.
  const DWORD length = GetFullPathNameA(file, sizeof path, path, nullptr);
  if (length == 0 || length >= sizeof path) path[0] = '\0';
}

// Texture `slot` of a 2D object from "<folder>\<stored name>".
void Obj2TextureLoad(Obj2Data* obj, Obj2State* state, int32_t slot) {
  std::unique_ptr<Obj2TextureInfo>& info = state->TextureInfo[slot];
  // The info record is made the first time a slot loads and is kept for later loads.
  if (!info) info = std::make_unique<Obj2TextureInfo>();
  char path[256];
  // A path that does not fit is not loaded: the slot stays without texture.
  const bool fits = PathJoin(path, sizeof path, obj->Folder, obj->TextureNames[slot]);
  std::memcpy(obj->TextureNames[slot], path, sizeof path);
  std::memcpy(info->Name, path, sizeof path);
  D3DXIMAGE_INFO image;
  // Zeroed before TextureLoad fills it.
  std::memset(&image, 0, sizeof image);
  if (fits) {
    TextureLoad(state->Textures[slot], path, &image);
  } else {
    // Any texture the slot held from an earlier load is dropped, so the slot reads as not loaded.
    TextureRelease(state->Textures[slot]);
    state->Textures[slot] = nullptr;
  }
  const bool loaded = state->Textures[slot] != nullptr;
  // A slot without a texture is given a size of 32×32, so code that sizes by width and height
  // still has a value.
  info->Width = loaded ? int32_t(image.Width) : 32;
  info->Height = loaded ? int32_t(image.Height) : 32;
  if (loaded) {
    // ObjectTexturesReload loads from this absolute path after the device is rebuilt. An empty
    // SourcePath marks the slot as having nothing to reload.
    FullPathGet(path, info->SourcePath);
  } else {
    info->SourcePath[0] = '\0';
  }
}

}  // namespace

Obj2List& Obj2Objects() {
  // The static initialiser also publishes the pointer in g_objects. Teardown and reload therefore
  // see the list only once something has asked for it.
  static Obj2List* const list = g_objects = new Obj2List(StateRelease);
  return *list;
}

BoneMeshTable& BoneMeshes() {
  // About 600 KB: kept off the stack and out of the image's data.
  static BoneMeshTable* const table = g_meshes = new BoneMeshTable(TextureRelease);
  return *table;
}

EffectStore& Effects() {
  static EffectStore* const store = g_effects = new EffectStore();
  return *store;
}

// Unlike BoneMeshes, this never builds the table.
BoneMeshTable* BoneMeshesMade() { return g_meshes; }

void Anim2DTablesFree() {
  // Each table is touched only if it was made, so shutdown never builds a table just to empty it.
  if (g_effects) g_effects->Clear();
  if (g_objects) g_objects->Clear();
  if (g_meshes) g_meshes->FreeAll();
}

// Only the tables that were made hold textures: the device's release at
// close makes none of them.
void Anim2DTexturesRelease() {
  if (Obj2List* objects = g_objects) {
    // StateRelease nulls each texture. Afterwards every object slot is empty, and
    // ObjectTexturesReload refills the ones that have a SourcePath.
    for (int32_t id = 0; id < objects->Count(); ++id) StateRelease(objects->StateGet(id));
  }
  if (BoneMeshTable* meshes = g_meshes) {
    for (int32_t s = 0; s < kKxbSlotMax; ++s)
      for (int32_t i = 0; i < kKxbTextureMax; ++i)
        if (meshes->Texture(s, i)) meshes->TextureStore(s, i, nullptr, 0, 0);
  }
}

namespace {

void ObjectTexturesReload(IDirect3DDevice9* device, Obj2List* objects) {
  for (int32_t id = 0; id < objects->Count(); ++id) {
    Obj2State* state = objects->StateGet(id);
    for (int32_t slot = 0; slot < kObj2TextureMax; ++slot) {
      Obj2TextureInfo* info = state->TextureInfo[slot].get();
      // Skips slots with no info, no recorded source, or a texture still present. A slot already
      // reloaded is therefore not loaded twice.
      if (!info || !info->SourcePath[0] || state->Textures[slot]) continue;
      // No image info is asked for, so the width and height recorded at the first load stay in the
      // info.
      TextureLoad(device, state->Textures[slot], info->SourcePath, nullptr);
    }
  }
}

void MeshTexturesReload(IDirect3DDevice9* device, BoneMeshTable* meshes) {
  for (int32_t s = 0; s < kKxbSlotMax; ++s) {
    for (int32_t i = 0; i < kKxbTextureMax; ++i) {
      const std::string& path = KxbTexturePath(s, i);
      // An empty path means the entry never loaded a texture or its slot was freed. A present
      // texture means it is already loaded.
      if (path.empty() || meshes->Texture(s, i)) continue;
      IDirect3DTexture9* texture = nullptr;
      D3DXIMAGE_INFO image;
      TextureLoad(device, texture, path.c_str(), &image);
      // Only a successful load is stored. On failure the entry stays empty and its path stays
      // recorded, so a later reload tries it again.
      if (texture) meshes->TextureStore(s, i, texture, int32_t(image.Width), int32_t(image.Height));
    }
  }
}

}  // namespace

void Anim2DTexturesReload(IDirect3DDevice9* device) {
  // Only the tables that were made are reloaded, matching Anim2DTexturesRelease.
  if (g_objects) ObjectTexturesReload(device, g_objects);
  if (g_meshes) MeshTexturesReload(device, g_meshes);
}

DeviceResource& Anim2DTexturesResource() {
  // Built once and never destroyed. It pairs the release and reload functions for the device code
  // to call around a device rebuild.
  static FileTexturesResource* const resource =
      new FileTexturesResource(Anim2DTexturesRelease, Anim2DTexturesReload);
  return *resource;
}

// --- 2D objects ---

int32_t Object2DApi::Obj2_Create() {
  const int32_t id = Obj2Objects().Create();
  // Every created object, including one made by Obj2_Load, is traced with its new id.
  seams::TraceWrite(kObj2CreateTrace, id);
  return id;
}

int32_t Object2DApi::Obj2_Load(const char* folder, const char* file) {
  Obj2List& objects = Obj2Objects();
  // The object is created before anything is read. A failed load therefore still leaves the new
  // object in the list, and -1 is returned rather than its id.
  const int32_t id = Obj2_Create();
  Obj2Data* obj = objects.Get(id);
  Obj2State* state = objects.StateGet(id);
  char path[512];
  std::snprintf(path, sizeof path, "%s\\%s", folder ? folder : "", file ? file : "");
  seams::TraceWrite(kObj2LoadTrace, id, path);
  if (!Obj2_SourceSet(obj, folder ? folder : "", file ? file : "")) {
    // Names that do not fit the record name no file the object could hold.
    KX.LogPrint(kFileOpenFailedLog, path);
    return -1;
  }
  std::vector<uint8_t> bytes;
  // A file that cannot be read is logged, not shown in a message box.
  if (FileBytesRead(path, &bytes) != FileRead::Ok) {
    KX.LogPrint(kFileOpenFailedLog, path);
    return -1;
  }
  // KxaParse fills the object record. OutcomeShow logs and shows the result, then says whether to
  // go on.
  if (!OutcomeShow(kKxaTexts, KxaParse(bytes.data(), bytes.size(), obj), path)) return -1;
  // Textures load only when a device exists. Without one, no texture info or SourcePath is
  // recorded, so a later device reload has nothing to load for this object.
  if (Device) {
    // The file's texture count is clamped to 0..kObj2TextureMax. For example, -3 loads none, and a
    // count above the limit loads the limit.
    const int32_t count = std::min(std::max(obj->TextureCount, int32_t(0)), kObj2TextureMax);
    for (int32_t i = 0; i < count; ++i) Obj2TextureLoad(obj, state, i);
  }
  // Runs after the texture loads, so it sees the state they filled in.
  if (obj->Version <= kKxaVersionCentres) Obj2_CentresFromTextures(obj, *state);
  KX.FrameTimerReset();
  return id;
}

int32_t Object2DApi::Obj2_Count() const { return Obj2Objects().Count(); }

Obj2Data* Object2DApi::Obj2_Get(int32_t id) const { return Obj2Objects().Get(id); }

void Object2DApi::Obj2_DeleteFlush() { Obj2Objects().DeleteFlush(); }

void Object2DApi::Obj2_UpdateAll() { KXL::Obj2_UpdateAll(&Obj2Objects()); }

// --- bone meshes ---

int32_t Object2DApi::KXB_Load(int32_t slot, const char* file) {
  // Returns 1 on success and 0 otherwise. Only a missing name gets a message box here; a slot out
  // of range returns 0 silently.
  if (!file || !file[0]) {
    KX.MessageShow(kKxbNoFileText);
    return 0;
  }
  if (slot < 0 || slot >= kKxbSlotMax) return 0;
  std::vector<uint8_t> bytes;
  if (FileBytesRead(file, &bytes) != FileRead::Ok) {
    KX.LogPrint(kFileOpenFailedLog, file);
    return 0;
  }
  std::unique_ptr<BoneMesh2D> mesh;
  // The parser may accept the file without producing a mesh. In that case the mesh already in the
  // slot is reinstated under the new name instead of being replaced.
  const FormatRead r = KxbParse(bytes.data(), bytes.size(), &mesh);
  if (!OutcomeShow(kKxbTexts, r, file)) return 0;
  BoneMeshTable& meshes = BoneMeshes();
  if (mesh) {
    // Old texture paths are cleared first. Install then frees the slot's textures and mesh through
    // SlotFree.
    KxbTexturePathsClear(slot);
    meshes.Install(slot, std::move(mesh), file);
  } else if (!meshes.Reinstate(slot, file)) {
    return 0;
  }
  // Not null here: either Install stored a mesh or Reinstate found one.
  BoneMesh2D* installed = meshes.Mesh(slot);
  const int32_t textures = std::min(std::max(installed->TextureCount, int32_t(0)), kKxbTextureMax);
  for (int32_t i = 0; i < textures; ++i) {
    // Only entries marked Used == 1 are loaded, and their Name is used as the file path exactly as
    // stored.
    if (installed->Textures[i].Used == 1) KXB_TextureLoad(slot, i, installed->Textures[i].Name);
  }
  KX.FrameTimerReset();
  return 1;
}

BoneMesh2D* Object2DApi::KXB_ObjectTable(int32_t slot) const {
  // Only reads, returning null when no bone-mesh table has been made.
  const BoneMeshTable* meshes = BoneMeshesMade();
  return meshes ? meshes->Mesh(slot) : nullptr;
}

void Object2DApi::KXB_TextureLoad(int32_t slot, int32_t index, const char* file) {
  if (slot < 0 || slot >= kKxbSlotMax || index < 0 || index >= kKxbTextureMax || !file) return;
  IDirect3DTexture9* texture = nullptr;
  D3DXIMAGE_INFO image;
  std::memset(&image, 0, sizeof image);
  // TextureLoad leaves texture null when it fails. TextureStore then releases any old texture,
  // stores null, and keeps the old size.
  TextureLoad(texture, file, &image);
  BoneMeshes().TextureStore(slot, index, texture, int32_t(image.Width), int32_t(image.Height));
  char path[260];
  FullPathGet(file, path);
  // A full path is recorded only for a loaded texture whose full path fits. Any other entry gets
  // an empty path, which MeshTexturesReload skips.
  KxbTexturePath(slot, index) = texture ? path : "";
}

void Object2DApi::KXB_SlotFree(int32_t slot) {
  // Without the table no slot holds anything, nor has a texture path.
  BoneMeshTable* meshes = BoneMeshesMade();
  if (!meshes || slot < 0 || slot >= kKxbSlotMax) return;
  meshes->SlotFree(slot);
  KxbTexturePathsClear(slot);
}

void Object2DApi::KXB_FreeAll() {
  // Unlike BoneMeshTable::FreeAll, this also clears each slot's recorded texture paths.
  for (int32_t s = 0; s < kKxbSlotMax; ++s) KXB_SlotFree(s);
}

void Object2DApi::KXB_SkinAll() {
  BoneMeshTable* meshes = BoneMeshesMade();
  // Skins only when the table exists and KX.UpdateAllowed() is true.
  if (meshes && KX.UpdateAllowed()) meshes->SkinAll();
}

// --- particle effects ---

int32_t Object2DApi::KXE_Load(int32_t id, const char* folder, const char* file) {
  // The effect data must already exist. An unknown id returns -1 before anything is traced.
  EffectData* data = Effects().DataGet(id);
  if (!data) return -1;
  char path[512];
  std::snprintf(path, sizeof path, "%s\\%s", folder ? folder : "", file ? file : "");
  seams::TraceWrite(kKxeLoadTrace, id, path);
  // Writes the folder, the file and the joined path into the record. It fails when they do not
  // fit.
  if (!SourceNamesSet(data->Folder, data->File, data->Path, folder ? folder : "", file ? file : "")) {
    KX.LogPrint(kFileOpenFailedLog, path);
    return -1;
  }
  std::vector<uint8_t> bytes;
  // Reads from the path as the record stored it.
  if (FileBytesRead(data->Path, &bytes) != FileRead::Ok) {
    KX.LogPrint(kFileOpenFailedLog, data->Path);
    return -1;
  }
  const FormatRead read = KxeParse(bytes.data(), bytes.size(), data);
  // A file that was read replaced the parts with its own, each made as
  // Effect.Data.Parts.Create makes one.
  if (read == FormatRead::Loaded || read == FormatRead::Truncated) {
    for (int32_t p = 0; p < data->PartCount(); ++p) seams::TraceWrite(kEffectPartCreateTrace, p);
  }
  // Textures and models load only when the outcome is accepted.
  if (!OutcomeShow(kKxeTexts, read, data->Path)) return -1;
  for (EffectFileRef& texture : data->Textures) {
    char image[512];
    texture.Id = PathJoin(image, sizeof image, KX.DataFolder, texture.Folder, texture.File)
                     ? KX.TextureIdLoad(image)
                     : -1;
  }
  // Each model load waits for the loader thread, dispatching window messages
  // meanwhile: the data record stays where it is, but its list is looked at
  // afresh for every entry.
  EffectStore& effects = Effects();
  for (size_t i = 0; i < data->Models.size(); ++i) {
    char model_folder[512];
    // A copy, so the folder and file stay valid even if the list changes while ModelLoad runs.
    const EffectFileRef entry = data->Models[i];
    const bool fits = PathJoin(model_folder, sizeof model_folder, KX.DataFolder, entry.Folder);
    // -1 when the folder path does not fit or no ModelLoad hook is set.
    const int32_t model = fits && effects.ModelLoad ? effects.ModelLoad(model_folder, entry.File) : -1;
    // The index is checked again because the list may have shrunk during the load.
    if (i < data->Models.size()) data->Models[i].Id = model;
  }
  // Built last, from everything the file and the loads above filled in.
  EffectStore::KeyTablesBuild(data);
  KX.FrameTimerReset();
  // 0 on success; every failure above returns -1.
  return 0;
}

int32_t EffectApi::DataCreate() {
  const int32_t id = Effects().DataCreate();
  seams::TraceWrite(kEffectDataCreateTrace, id);
  return id;
}
int32_t EffectApi::DataCount() const { return Effects().DataCount(); }
EffectData* EffectApi::DataGet(int32_t id) const { return Effects().DataGet(id); }
int32_t EffectApi::InstanceCreate(int32_t anchor) { return Effects().InstanceCreate(anchor); }
int32_t EffectApi::InstanceCount() const { return Effects().InstanceCount(); }
EffectInstance* EffectApi::InstanceGet(int32_t id) const { return Effects().InstanceGet(id); }
void EffectApi::InstanceSetup(int32_t id) { Effects().InstanceSetup(id); }
void EffectApi::InstanceDelete(int32_t id) { Effects().InstanceDelete(id); }
void EffectApi::InstanceUpdateAll(float step) { Effects().InstanceUpdateAll(step); }
void EffectApi::InstanceKeyFind(EffectInstance* instance) {
  // A null instance is ignored.
  if (instance) Effects().InstanceKeyFind(instance);
}
void EffectApi::PartInterpolate(int32_t data, int32_t part, int32_t key, float t) {
  Effects().PartInterpolate(data, part, key, t);
}
void EffectApi::KeyTablesBuild(EffectData* data) {
  if (data) EffectStore::KeyTablesBuild(data);
}
void EffectApi::ParticlesUpdate(float step) {
  const ParticleUpdateReport report = Effects().ParticlesUpdate(step);
  // When the particle cap was hit during this update, one log line gives the cap and how many
  // particles were refused.
  if (report.LimitReached) KX.LogPrint(kParticleCapLog, kParticleMax, report.Refused);
}

}  // namespace KXL
