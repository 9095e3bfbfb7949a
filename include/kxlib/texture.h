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
