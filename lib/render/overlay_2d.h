// The 2D layers of the overlay pass that draw subsystem 4's data: bone-mesh
// polygons, 2D objects, effect elements and particles. Each layer is built
// as plain records (anim2d/overlay_build.h) and drawn in batches: one draw
// call per run of records that share a texture and a blend type, so a
// thousand particles of one emitter cost one call.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>
#include <vector>

#include "anim2d/overlay_build.h"

namespace KXL {

// The pre-transformed vertex of 2D drawing (FVF XYZRHW | DIFFUSE | TEX1).
struct OverlayVertex {
  float X, Y, Z, Rhw;
  D3DCOLOR Colour;
  float U, V;
};
constexpr DWORD kOverlayFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Sets the blend states of blend type 0..3; any other value sets nothing.
void OverlayBlendApply(IDirect3DDevice9* device, int32_t blend_type);

// Collects quads and triangles and draws each run of one texture and blend
// type with one call; positions are scaled from the base screen by the
// screen scale (KX.ScreenScaleX/Y). Flush draws what is pending and sets
// blend type 0 again. Making one first draws the pending immediate
// primitives, so that what it draws lies over them.
class OverlayBatch {
 public:
  explicit OverlayBatch(IDirect3DDevice9* device);
  ~OverlayBatch() { Flush(); }
  OverlayBatch(const OverlayBatch&) = delete;
  OverlayBatch& operator=(const OverlayBatch&) = delete;

  void Add(const OverlayQuad& quad);
  void Add(const OverlayTriangle& triangle);
  void Flush();
  // Draw calls made so far.
  int32_t Calls() const { return calls_; }

 private:
  void Begin(IDirect3DTexture9* texture, int32_t blend_type);
  void Push(int32_t x, int32_t y, uint32_t colour, float u, float v);

  IDirect3DDevice9* device_;
  float scale_x_, scale_y_;
  IDirect3DTexture9* texture_ = nullptr;
  int32_t blend_ = kBlendUnchanged;
  bool blended_ = false;  // a blend type was applied since the last reset
  std::vector<OverlayVertex> vertices_;
  int32_t calls_ = 0;
};

// A texture of the Scene's texture table by id (a TextureLookup): false when
// the slot is not in use.
bool TextureTableLookup(int32_t id, IDirect3DTexture9** texture, float* width, float* height);
// Draws `quads` in batches (nothing without a device).
void OverlayQuadsDraw(const std::vector<OverlayQuad>& quads);

// The layers, in the overlay's order (the movie's image layer, from the layer
// above, comes between the 2D objects and the effect sprites); inside the
// frame (between BeginScene and EndScene), under the library lock.
// KxbPolygonDraw returns the number of triangles it drew (the meshes' rest
// pose while the screen-layout group is 6 to 9). Obj2DrawAllLayer draws each
// visible 2D object whole in the blend type current at its turn: the first
// object that draws uses it up, and the blend type is 0 after it.
int32_t KxbPolygonDraw();
void Obj2DrawAllLayer();
void EffectSpriteDraw();
void ParticlesDrawLayer();

}  // namespace KXL
