// The geometry of the blob and planar shadows and of the full-screen quad
// that darkens what the stencil volumes mark: the blob's corners, the
// flattened copy of a model, and the quad's vertices and colour.
// Platform-free: lib/render/shadows draws what these build.
#pragma once

#include <cstdint>

#include "kxlib/draw.h"
#include "models/model_records.h"
#include "render/material_gather.h"
#include "render/triangle_out.h"

namespace KXL {

// The kinds of `ShadowKind` each pass draws.
bool ShadowKindBlob(int32_t kind);    // 1 or 11
bool ShadowKindPlanar(int32_t kind);  // 2 or 21

// The four corners of the blob of the `index`-th object (its object id) in
// the object's model space, in drawing order: a square of half-side
// size x 5 at y = height + 0.001 x index (each object's blob a little above
// the one before it), texture (0, 0) to (1, 1), normals up, opaque white.
void BlobShadowCorners(float size, float height, int32_t index, Corner3D out[4]);

// The model's prepared volume mesh is the shadow geometry: its built flag is
// 1 and it holds faces.
bool PreparedVolumeUsed(const ModelData& model);
// The built flag is 1 but the prepared mesh holds no faces: the shadows use
// the model's own faces instead.
bool PreparedVolumeMissing(const ModelData& model);

// The planar shadow of `model`: every fan triangle of its faces (of the
// prepared volume mesh's faces when PreparedVolumeUsed) with each corner's
// position flattened onto the plane y = ShadowHeight (x and z kept, as the
// projection along the y axis gives them), normal (0, -1, 0), opaque black,
// the corner's texture coordinates (none from the prepared mesh) and no
// specular colour. Positions are the skinned ones of an animated model.
// Whole triangles go through `out`, so a model larger than the scratch is
// drawn in pieces. Returns the polygons the renderer counts: one per model
// face whatever its corners (faces of one or two corners included), one per
// triangle of the prepared mesh.
int32_t PlanarShadowGather(const ModelData& model, TriangleOut<WorldVertex>* out);

// One vertex of the darkening quad: pre-transformed position and colour
// (vertex format XYZRHW | DIFFUSE, 20 bytes).
struct ShadowQuadVertex {
  float x, y, z, rhw;
  uint32_t color;  // ARGB
};
static_assert(sizeof(ShadowQuadVertex) == 20, "vertex format 0x44");
constexpr uint32_t kShadowQuadFvf = 0x44;

// The quad's ARGB colour from the shadow colour r, g, b, a (1.0 = full):
// each channel trunc(255 x value), kept within 0..255 so that no channel
// spills into its neighbour; NaN counts as 0. (0, 0, 0, 0.2) gives
// 0x33000000.
uint32_t ShadowQuadColor(const float rgba[4]);

// The quad over a `width` x `height` back buffer as a strip: (0, H), (0, 0),
// (W, H), (W, 0), all at z 0, rhw 1, in `color`.
void ShadowQuadFill(float width, float height, uint32_t color, ShadowQuadVertex out[4]);

}  // namespace KXL
