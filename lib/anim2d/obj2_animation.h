// Animation and drawing preparation of 2D objects: the frame clock, the key
// search and interpolation of every part, the part matrices chained along the
// parents, and the textured quads a frame draws. Platform-free: the quads are
// plain records that the drawing code turns into vertices and batches.
#pragma once

#include <cstdint>
#include <vector>

#include "anim2d/obj2_list.h"
#include "anim2d/obj2_records.h"

namespace KXL {

// Current key and key fraction of every part below the part count, for the
// object's frame in its current motion (the looping search). Nothing for an
// object not in use or whose motion index names no motion.
void Obj2_KeyFind(Obj2Data* obj);

// The current values of `part` from key `key` of its list for the current
// motion at fraction `t`: no key gives an undrawn default part, one key that
// key's values, more a Catmull-Rom segment with looping neighbours; flag and
// texture come from key `key`, colours are clamped to 0..255. A key index
// outside the list is held to its ends; nothing for a part outside 0..32.
void Obj2_PartInterpolate(Obj2Data* obj, int32_t part, int32_t key, float t);

// Obj2_KeyFind, then Obj2_PartInterpolate of every part below the part count
// with its own current key and fraction. Nothing when the motion index names
// no motion.
void Obj2_Update(Obj2Data* obj);
// Obj2_Update of every object in use, in id order.
void Obj2_UpdateAll(Obj2List* list);

// Moves the clock of an object in use by `step` frames: each whole frame
// collected advances the frame by one (with a key search, as the per-frame
// update does) and wraps it to 0 at the motion's frame count. Nothing when the
// motion index names no motion.
void Obj2_FrameAdvance(Obj2Data* obj, float step);

// Local and world matrices of every part below the part count. A part's local
// matrix is the identity for part 0 and while the object has no texture in
// slot 0; its world matrix is its local matrix followed by its parents' up to
// part 0 (whose matrix never enters a chain).
void Obj2_PartMatricesBuild(const Obj2Data& obj, Obj2State* state);
// World matrix of one part from the local matrices already built.
void Obj2_PartWorldBuild(const Obj2Data& obj, Obj2State* state, int32_t part);

// One textured quad of a drawn part: the corners in drawing order (top left,
// top right, bottom right, bottom left of the texture) on the base screen,
// texture coordinates 0.01..0.99, the packed ARGB colour.
struct Obj2Quad {
  IDirect3DTexture9* Texture;
  int32_t X[4], Y[4];
  uint32_t Colour;
};

// What Obj2_Draw does short of the device: builds the matrices, then for parts
// 1.. whose flag is set and whose texture slot holds a texture appends a quad
// to `out` and records its corners and origin in the state. Parts come in
// index order, so later quads cover earlier ones. Nothing for a hidden object.
void Obj2_DrawBuild(const Obj2Data& obj, Obj2State* state, std::vector<Obj2Quad>* out);
// Obj2_DrawBuild of every visible object in id order.
void Obj2_DrawAllBuild(Obj2List* list, std::vector<Obj2Quad>* out);

// For files of version 2004000 and older: each texture's centre becomes half
// its image size, for the slots whose image information exists.
void Obj2_CentresFromTextures(Obj2Data* obj, const Obj2State& state);

}  // namespace KXL
