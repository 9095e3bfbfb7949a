// The processor side of drawing one material from the model arrays: the
// triangles of the OFF and DISPLACEMENT draw types gathered as WorldVertex
// records (front faces, their mirrored copies, back faces; the colour rule,
// the weight view and the highlight of object 252), the model's point and
// line faces of the material, and a material's outline hull for the models'
// immediate pass. Platform-free: the drawing itself is the
// caller's, through the sinks below.
//
// Every array is read through EntryAt: a corner index outside its array reads
// a zero entry instead of memory past it.
#pragma once

#include <cstdint>

#include "kxlib/draw.h"
#include "models/model_records.h"

namespace KXL {

// How one gathering reads the model.
struct GatherSettings {
  int32_t material = 0;
  // Front vertices from SkinnedPositions, and their normals from
  // SkinnedNormals at the position index (an animated model under OFF).
  bool skinned = false;
  // Back faces from the skinned arrays (animated, outside the layout groups
  // 14..17 that show the model at rest).
  bool back_skinned = false;
  // The material's scroll offsets are added to front uvs.
  bool uv_scroll = false;
  // Pushed out 0.1 along the normals and coloured 0x00FF00FF.
  bool highlight = false;
  int32_t selected_bone = 0;  // of the weight view
};

// Receives `count` gathered vertices (whole triangles); they stay valid only
// for the call.
using GatherFlush = void (*)(void* context, const WorldVertex* vertices, int32_t count);

// The id whose material drawing is pushed out and drawn in magenta.
constexpr int32_t kHighlightId = 252;

// Gathers the triangles of material `settings.material` into `scratch`
// (`capacity` vertices): for each of its faces of 3 or more corners in order,
// the fan triangles (0, j + 1, j + 2), then, with Mirror 1, their copies with
// reversed corners and x negated, then, with DoubleSided 1, the back faces
// (positions and normals from the corners in reverse order, negated normals,
// colours and uvs in forward order). When the next triangle would not fit,
// what the scratch holds goes to `flush` and the gathering starts again at
// its beginning, so a material larger than the scratch is drawn in pieces
// with the same picture; what is left goes to `flush` at the end. Returns
// the triangles gathered; 0 for a material outside the model or a scratch
// smaller than one triangle.
int32_t MaterialGather(const ModelData& model, const GatherSettings& settings, WorldVertex* scratch,
                       int32_t capacity, GatherFlush flush, void* context);

// How the outline of a material reads the model.
struct OutlineSettings {
  int32_t material = 0;
  // Positions from SkinnedPositions and normals from SkinnedNormals at the
  // position index (an animated model outside the layout groups 14..17).
  bool skinned = false;
  // How far each vertex moves along its normal (NormalOffset x 0.05).
  float offset = 0;
};

// Gathers the outline hull of material `settings.material` into `scratch`
// (`capacity` vertices), handing full scratches and the rest to `flush` as
// MaterialGather does: for each of its faces of 3 or more corners in order,
// the fan around the last corner with reversed winding, (n-1, n-2, n-3), ...,
// each vertex moved `offset` along its normal (the skinned normal, else the
// face normal for a flat material or a model without normals, else its
// Normals entry), opaque black with no specular and the corner's uv; then,
// with Mirror 1, each triangle's copy mirrored in x with its corners
// reversed. Returns the triangles gathered; 0 for a material outside the
// model or a scratch smaller than one triangle.
int32_t OutlineGather(const ModelData& model, const OutlineSettings& settings, WorldVertex* scratch,
                      int32_t capacity, GatherFlush flush, void* context);

// One end of a point or line face: position, colour channels, uv.
struct PointLineEnd {
  float x, y, z;
  int32_t r, g, b, a;
  float u, v;
};

// Receives one point (count 1) or line (count 2).
using PointLineDraw = void (*)(void* context, const PointLineEnd* ends, int32_t count);

// The faces of material m with one or two corners, in order, each drawn once
// and, with the material's Mirror 1, again with x negated; positions from
// SkinnedPositions when `skinned`. Returns the primitives drawn.
int32_t MaterialPointsLines(const ModelData& model, int32_t m, bool skinned, PointLineDraw draw,
                            void* context);

// The diffuse colour of a front vertex under the weight view.
uint32_t WeightViewColor(const ModelData& model, int32_t position, int32_t selected_bone);

}  // namespace KXL
