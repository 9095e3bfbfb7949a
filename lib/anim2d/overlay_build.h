// What the overlay pass draws of 2D objects, bone meshes, effect elements and
// particles (and, from the layer above, movie images), as plain records: textured quads and triangles on the base screen
// (1280 x 720) with their texture, blend type and colour. Platform-free: the
// renderer scales the corners to the back buffer and batches the records into
// as few draw calls as their textures and blend types allow.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "anim2d/bone_mesh_table.h"
#include "anim2d/effect_store.h"
#include "anim2d/obj2_animation.h"
#include "anim2d/obj2_list.h"
#include "kxlib/math.h"

struct IDirect3DTexture9;

namespace KXL {

// The blend state a record leaves as it finds it (bone-mesh triangles).
constexpr int32_t kBlendUnchanged = -1;

// One textured quad: corners in fan order, texture coordinates inset to
// 0.01..0.99, one colour for every corner.
struct OverlayQuad {
  IDirect3DTexture9* Texture;
  int32_t BlendType;  // 0..3, or kBlendUnchanged
  int32_t X[4], Y[4];
  uint32_t Colour;     // ARGB
};

struct OverlayCorner {
  int32_t X, Y;
  uint32_t Colour;  // ARGB
  float U, V;
};

// One bone-mesh triangle.
struct OverlayTriangle {
  IDirect3DTexture9* Texture;
  OverlayCorner Corners[3];
};

// ARGB of four ints of which the low 8 bits count.
inline uint32_t ColourPack(int32_t r, int32_t g, int32_t b, int32_t a) {
  return uint32_t(a & 0xff) << 24 | uint32_t(r & 0xff) << 16 | uint32_t(g & 0xff) << 8 |
         uint32_t(b & 0xff);
}

// The corners of a texture of `width` x `height` pixels scaled by (sx, sy),
// centred at (x, y) and turned by `angle` degrees (clockwise on the screen);
// each rotated term is truncated toward zero before the centre is added.
void ScaleRotateCorners(int32_t x, int32_t y, float width, float height, float angle, float sx,
                        float sy, int32_t (&cx)[4], int32_t (&cy)[4]);

// The 2D object quads of Obj2_DrawBuild with the blend type they are drawn in.
void Obj2QuadsAppend(const std::vector<Obj2Quad>& quads, int32_t blend_type,
                     std::vector<OverlayQuad>* out);

// The triangles of every shown bone mesh: group by group (visible groups
// only), the enabled polygons of the group as fans, each corner at its skinned
// position (the vertex itself with `rest_positions`) plus the mesh position,
// in the vertex colour (colour mode 1) or the group colour times the mesh
// colour / 255, with its uv. A corner whose vertex, colour or uv index lies
// outside its array skips its polygon. Returns the number of triangles.
int32_t KxbTrianglesBuild(const BoneMeshTable& meshes, bool rest_positions,
                          std::vector<OverlayTriangle>* out);

// A texture of the texture table by id: false when there is none.
using TextureLookup = std::function<bool(int32_t id, IDirect3DTexture9** texture, float* width,
                                         float* height)>;
// Screen position of a 3D point (the anchored effect instances).
using ScreenProject = std::function<Vec3(const Vec3& point)>;

// The 2D elements of every playing effect instance at its frame: sprite parts
// as scaled and turned texture quads (colour channels truncated, low 8 bits
// counting), 2D-object parts by posing their 2D object (by the id in the
// part's model field) and taking its quads in the key's blend type. Every 2D
// object an effect drives is left hidden, so that the ordinary 2D object pass
// does not draw it again.
void EffectSpritesBuild(EffectStore* effects, Obj2List* objects, const TextureLookup& textures,
                        const ScreenProject& project, std::vector<OverlayQuad>* out);

// The quads of particle sprites.
void ParticleQuadsBuild(const std::vector<ParticleSprite>& sprites, const TextureLookup& textures,
                        std::vector<OverlayQuad>* out);

}  // namespace KXL
