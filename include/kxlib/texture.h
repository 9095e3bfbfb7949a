// The texture operations of KX and its texture-id cells. The texture table
// itself belongs to the library.
#pragma once

#include <cstdint>

namespace KXL {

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
};
static_assert(sizeof(TextureIdCell) == 4, "a texture-id cell is one int32");

// The texture family of `KX`.
struct TextureApi {
  // Appends a texture-table slot and loads the file into it; on success
  // records the id in KX.TextureIdTable[id] (when id < 1024) and returns it,
  // else returns -1 (the failed slot stays, 32 x 32).
  int32_t TextureIdLoad(const char* file);
  // Binds the texture of table entry `id` to stage 0; -1 binds none; any
  // other id outside the table does nothing.
  void TextureStageSet(int32_t id);
};

}  // namespace KXL
