// The texture table of the Scene: one slot per texture id.
//
// Texture ids are indices of the table. Entries are only appended, never
// removed or reused, and an entry's address never changes, so a slot pointer
// from SlotGet stays valid until the Scene is destroyed; textures may be
// loaded on the loader thread while the main thread reads the table.
#pragma once

#include <windows.h>
#include <d3d9.h>
#include <d3dx9tex.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace KXL {

// One entry of the texture table (also the record of the toon ramp).
struct TextureSlot {
  uint8_t InUse;
  char Name[256];               // the file name given to the load
  IDirect3DTexture9* Texture;   // null when the load failed
  D3DXIMAGE_INFO Info;          // as the loader filled it; 32 x 32 after a failed load
  // The full path the name resolved to when the texture loaded, so that a new
  // device reloads the same file whatever the working directory is by then;
  // empty when no texture loaded.
  char Path[MAX_PATH];

  TextureSlot() { Clear(); }
  // Clears the whole record.
  void Clear();
  // The image's width and height as floats; (0, 0) for a slot not in use.
  void TextureSlotSizeGet(float* width, float* height) const;
};

// The Scene's texture table.
class TextureSlotTable {
 public:
  TextureSlotTable() = default;
  // Frees the table's storage; the Direct3D textures are left to the process
  // end (they live as long as the program).
  ~TextureSlotTable();
  TextureSlotTable(const TextureSlotTable&) = delete;
  TextureSlotTable& operator=(const TextureSlotTable&) = delete;

  int32_t Size() const { return size_.load(std::memory_order_acquire); }
  // The slot of `id`, or null when id is outside the table.
  TextureSlot* SlotGet(int32_t id) const;
  // The texture of `id`, or null (outside the table, or no texture).
  IDirect3DTexture9* TextureGet(int32_t id) const;

  // Appends a cleared slot marked in use; returns its id, or -1 when the
  // table is full (kMaxSlots entries).
  int32_t Append();
  // Copies `name` (cut to 255 bytes) into the slot's name.
  void NameSet(int32_t id, const char* name);
  // Stores the result of a load into the slot; `path` is the full path of the
  // file the texture came from (empty: nothing to reload it from).
  void LoadSet(int32_t id, IDirect3DTexture9* texture, const D3DXIMAGE_INFO& info, const char* path = "");

  // Around a device made anew. TexturesRelease lets every table texture go,
  // so that the old device is no longer referenced; TexturesReload loads each
  // released texture again on `device` from its slot's Path with the loader
  // of the first load. A file that no longer loads leaves its slot as a
  // failed load does: no texture, 32 x 32, the loader's log line. Main
  // thread.
  void TexturesRelease();
  void TexturesReload(IDirect3DDevice9* device);

  static constexpr int32_t kChunkSize = 256;
  static constexpr int32_t kMaxChunks = 1024;
  static constexpr int32_t kMaxSlots = kChunkSize * kMaxChunks;

 private:
  mutable std::mutex mutex_;  // appends and slot writes
  std::atomic<int32_t> size_{0};
  TextureSlot* chunks_[kMaxChunks] = {};
};

class DeviceResource;
// The device resource of the Scene's texture table (its file textures).
DeviceResource& SceneTexturesResource();

}  // namespace KXL
