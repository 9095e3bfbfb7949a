// The texture table of the Scene and the texture-id cells of KX.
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

// An int32 variable holding a texture id (-1: none); the entries of
// KX.TextureIdTable are these.
struct TextureIdCell {
  int32_t Id;

  operator int32_t() const { return Id; }
  TextureIdCell& operator=(int32_t id) {
    Id = id;
    return *this;
  }
  // Appends a slot, loads the file into it and stores the new id in this
  // cell, or -1 when no texture resulted (the failed slot stays, 32 x 32).
  // Returns the stored value. The cell changes only when the load is done.
  int32_t TextureSlotLoad(const char* file);

  // Drawing the cell's texture as one 2D quad (QuadDraw, with the blend
  // type) after setting it on stage 0. Each returns false and draws nothing
  // when the cell holds -1 or an id outside the texture table, and (all but
  // TexDrawUV) when the slot is not in use. Positions are base-screen ints.
  // At its pixel size, untinted, texture coordinates 0..1.
  bool TexDraw(int x, int y) const;
  // At its pixel size, tinted; texture coordinates inset to 0.01..0.99.
  bool TexDrawColor(int x, int y, int r, int g, int b, int a) const;
  // On four free corners (fan order), tinted, inset.
  bool TexDrawQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int r, int g,
                   int b, int a) const;
  // Centred at (x, y), turned by `angle` degrees (clockwise on screen).
  bool TexDrawRotate(int x, int y, double angle, int r, int g, int b, int a) const;
  // Scaled by (sx, sy), centred at (x, y), turned by `angle` degrees.
  bool TexDrawScaleRotate(int x, int y, float angle, float sx, float sy, int r, int g, int b,
                          int a) const;
  // Four corners (truncated to ints) showing the texel quad (tx, ty) of the
  // same order: texture coordinates are texel / texture size.
  bool TexDrawUV(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                 double y4, double tx1, double ty1, double tx2, double ty2, double tx3,
                 double ty3, double tx4, double ty4, int r, int g, int b, int a) const;
};
static_assert(sizeof(TextureIdCell) == 4, "a texture-id cell is one int32");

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
  // released texture again from its slot's Path with the loader of the first
  // load. A file that no longer loads leaves its slot as a failed load does:
  // no texture, 32 x 32, the loader's log line. Main thread.
  void TexturesRelease();
  void TexturesReload();

  static constexpr int32_t kChunkSize = 256;
  static constexpr int32_t kMaxChunks = 1024;
  static constexpr int32_t kMaxSlots = kChunkSize * kMaxChunks;

 private:
  mutable std::mutex mutex_;  // appends and slot writes
  std::atomic<int32_t> size_{0};
  TextureSlot* chunks_[kMaxChunks] = {};
};

}  // namespace KXL
