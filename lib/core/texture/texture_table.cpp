// The Scene's texture table, its slots and the KX texture operations.
#include <windows.h>

#include <cstring>
#include <new>

#include "core/display/device.h"
#include "core/display/device_resource.h"
#include "core/texture/texture_loader.h"
#include "core/texture/texture_table.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"

namespace KXL {
namespace {

// A table slot's load: the texture, or null with the information of a failed
// load (32 x 32).
IDirect3DTexture9* SlotTextureLoad(IDirect3DDevice9* device, const char* file, D3DXIMAGE_INFO* info) {
  IDirect3DTexture9* texture = nullptr;
  TextureLoad(device, texture, file, info);
  if (!texture) info->Width = info->Height = 32;
  return texture;
}

// `file` as a full path against the working directory of now; empty when it
// cannot be had (no name, or longer than MAX_PATH).
void FullPathGet(const char* file, char (&path)[MAX_PATH]) {
  const DWORD length = file ? GetFullPathNameA(file, MAX_PATH, path, nullptr) : 0;
  if (length == 0 || length >= MAX_PATH) path[0] = '\0';
}

// The shared body of TextureSlotLoad and TextureIdLoad: the id, or -1.
int32_t SlotLoad(int32_t id, const char* file) {
  Scene.TextureTable.NameSet(id, file);
  char path[MAX_PATH];
  FullPathGet(file, path);
  D3DXIMAGE_INFO info;
  IDirect3DTexture9* texture = SlotTextureLoad(Device, file, &info);
  Scene.TextureTable.LoadSet(id, texture, info, texture ? path : "");
  return texture ? id : -1;
}

}  // namespace

void TextureSlot::Clear() {
  InUse = 0;
  std::memset(Name, 0, sizeof Name);
  Texture = nullptr;
  std::memset(&Info, 0, sizeof Info);
  std::memset(Path, 0, sizeof Path);
}

void TextureSlot::TextureSlotSizeGet(float* width, float* height) const {
  const bool used = InUse != 0;
  if (width) *width = used ? float(Info.Width) : 0.0f;
  if (height) *height = used ? float(Info.Height) : 0.0f;
}

TextureSlotTable::~TextureSlotTable() {
  for (TextureSlot*& chunk : chunks_) {
    delete[] chunk;
    chunk = nullptr;
  }
  size_.store(0);
}

TextureSlot* TextureSlotTable::SlotGet(int32_t id) const {
  if (id < 0 || id >= Size()) return nullptr;
  return &chunks_[id / kChunkSize][id % kChunkSize];
}

IDirect3DTexture9* TextureSlotTable::TextureGet(int32_t id) const {
  TextureSlot* slot = SlotGet(id);
  if (!slot) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  return slot->Texture;
}

int32_t TextureSlotTable::Append() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int32_t id = size_.load(std::memory_order_relaxed);
  if (id >= kMaxSlots) return -1;
  TextureSlot*& chunk = chunks_[id / kChunkSize];
  if (!chunk) {
    chunk = new (std::nothrow) TextureSlot[kChunkSize];
    if (!chunk) return -1;
  }
  TextureSlot& slot = chunk[id % kChunkSize];
  slot.Clear();
  slot.InUse = 1;
  size_.store(id + 1, std::memory_order_release);  // readers see the slot whole
  return id;
}

void TextureSlotTable::NameSet(int32_t id, const char* name) {
  TextureSlot* slot = SlotGet(id);
  if (!slot) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::memset(slot->Name, 0, sizeof slot->Name);
  if (name) std::strncpy(slot->Name, name, sizeof slot->Name - 1);
}

void TextureSlotTable::LoadSet(int32_t id, IDirect3DTexture9* texture, const D3DXIMAGE_INFO& info,
                               const char* path) {
  TextureSlot* slot = SlotGet(id);
  if (!slot) return;
  std::lock_guard<std::mutex> lock(mutex_);
  slot->Texture = texture;
  slot->Info = info;
  std::memset(slot->Path, 0, sizeof slot->Path);
  if (path) std::strncpy(slot->Path, path, sizeof slot->Path - 1);
}

void TextureSlotTable::TexturesRelease() {
  const int32_t size = Size();
  for (int32_t id = 0; id < size; ++id) {
    TextureSlot* slot = SlotGet(id);
    IDirect3DTexture9* texture;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      texture = slot->Texture;
      slot->Texture = nullptr;  // the Path stays: it marks the slot for the reload
    }
    if (texture) texture->Release();
  }
}

void TextureSlotTable::TexturesReload(IDirect3DDevice9* device) {
  const int32_t size = Size();
  for (int32_t id = 0; id < size; ++id) {
    TextureSlot* slot = SlotGet(id);
    char path[MAX_PATH];
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A slot with a texture loaded since the release keeps it; one without
      // a Path never had a texture.
      if (slot->Texture || !slot->Path[0]) continue;
      std::memcpy(path, slot->Path, sizeof path);
    }
    D3DXIMAGE_INFO info;
    IDirect3DTexture9* texture = SlotTextureLoad(device, path, &info);
    LoadSet(id, texture, info, texture ? path : "");
  }
}

DeviceResource& SceneTexturesResource() {
  static FileTexturesResource* const resource =
      new FileTexturesResource([] { Scene.TextureTable.TexturesRelease(); },
                               [](IDirect3DDevice9* device) { Scene.TextureTable.TexturesReload(device); });
  return *resource;
}

int32_t LibScene::TextureSlotNew() { return TextureTable.Append(); }

int32_t TextureIdCell::TextureSlotLoad(const char* file) {
  const int32_t id = Scene.TextureSlotNew();
  Id = id < 0 ? -1 : SlotLoad(id, file);
  return Id;
}

int32_t TextureApi::TextureIdLoad(const char* file) {
  const int32_t id = Scene.TextureSlotNew();
  if (id < 0) return -1;
  const int32_t result = SlotLoad(id, file);
  // The id table has 1024 entries; a later id is returned but not recorded.
  if (result >= 0 && result < int32_t(sizeof KX.TextureIdTable / sizeof KX.TextureIdTable[0]))
    KX.TextureIdTable[result] = result;
  return result;
}

}  // namespace KXL
