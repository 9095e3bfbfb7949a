// Processor skinning: every vertex moved by one or two bones, the normals
// recomputed from the moved geometry, and the result written into whatever
// the model's VB_TYPE draws from (each type's step is the `skin` column of
// the draw-type table, lib/render/draw_types.h). Platform-free: the vertex
// buffers are reached through `SkinTargets`, which the device side
// implements by locking them. Main thread, once per pass for every ready
// animated model.
#pragma once

#include <cstdint>

#include "kxlib/math.h"
#include "models/model_records.h"
#include "render/draw_buffers.h"

namespace KXL {

// One bone as skinning sees it: its pose matrix and its bind position (the
// translation of its bind matrix).
struct SkinBone {
  Mat4 pose;
  Vec3 bind;
};

// The skinning rule for one point. A bone index not below `count` becomes 0
// in the entry. 0 < w < 1: P0 + (P1 - P0) x (1 - w), Pi the point moved to
// bone i's origin and transformed by its pose; otherwise bone 0 alone when
// w = 1, bone 1 alone when w = 0. Computed as that blend for every weight,
// with P0 taken as 0 where w is not above 0: a weight of 0 then gives P1
// itself and a weight of 1 gives P0 (for finite points; a -0 comes out +0).
// Models hold their weights within 0..1 (SkinWeightClean); any other weight
// gives some other point, or NaN, and reads nothing it should not. A bone's
// move is one transform by its pose with the bind position folded into the
// translation row (translation - bind x pose). This is the reference: the
// batch forms below give the same bits. `count` must be at least 1.
Vec3 SkinPoint(Vec3 p, ModelSkin* skin, const SkinBone* bones, int32_t count);

// SkinPoint over n points, every point through two bones whatever its
// weight. The weights are read, never written.
void SkinPoints(const Vec3* in, ModelSkin* skin, Vec3* out, int32_t n, const SkinBone* bones,
                int32_t count);

// Normal mode 0: face normals of the skinned positions ((P1 - P0) x
// (P2 - P1), normalised; a face whose corners are collinear gets (0, 0, 0)),
// summed per position over the faces that use it, then normalised.
void SkinNormalsFromFaces(ModelData* model);
// Normal mode 1: each position's normal turned by its first bone's pose
// (translation left out), not normalised. The model-array skinning does
// this in its positions' sweep.
void SkinNormalsRotate(ModelData* model, const SkinBone* bones, int32_t count);

// The vertex buffer of one material, locked for writing.
class SkinTargets {
 public:
  virtual ~SkinTargets() = default;
  // The vertices of material m's buffer and how many it holds, or null when
  // the material has none (no buffer, or a count of 0).
  virtual ModelVertex* Lock(int32_t m, int32_t* capacity) = 0;
  virtual void Unlock(int32_t m) = 0;
};

// Writes of one material's buffer, never past `capacity` vertices: the
// buffer keeps the size it was built with even when the model changes
// afterwards. Return the vertices written.
int32_t OnVerticesRefresh(const ModelData& model, int32_t m, ModelVertex* out, int32_t capacity);
int32_t IndexVerticesRefresh(const IndexArrays& arrays, const ModelMaterial& material,
                             ModelVertex* out, int32_t capacity);
int32_t GroupVerticesRefresh(const ModelSubMesh& sub, const ModelMaterial& material, ModelVertex* out,
                             int32_t capacity);
// Texture scroll of the CPU vertices: u, v of each vertex's corner plus the
// material's offsets, for materials whose UvScroll is 1.
void CpuBuffersUvScroll(CpuBuffers* buffers, const ModelData& model);
// INDEXUP: positions (and, with NormalRecalc 1, normals) of every unique
// vertex from the skinned arrays at the position it was made from.
void SharedIndexArraysRefresh(SharedIndexTable* table, const ModelData& model);

// The skinning of one draw type with `count` bones (at least one): writes
// what the type draws from, the model arrays, the draw data's records (when
// it has them) and the material buffers through `targets` (when given).
using SkinStep = void (*)(ModelData* model, const SkinBone* bones, int32_t count, ModelDrawData* data,
                          SkinTargets* targets);
// OFF and BUMPMAP: the model arrays, skinned positions from Positions and
// Skin, and the normals by the model's normal mode.
void ModelArraysSkin(ModelData* model, const SkinBone* bones, int32_t count, ModelDrawData* data,
                     SkinTargets* targets);
// CPU: the model arrays, then the CPU vertices' positions, normals and
// texture scroll.
void CpuSkin(ModelData* model, const SkinBone* bones, int32_t count, ModelDrawData* data, SkinTargets* targets);
// ON: the model arrays, then every material's buffer rewritten.
void OnSkin(ModelData* model, const SkinBone* bones, int32_t count, ModelDrawData* data, SkinTargets* targets);
// INDEX: each material's unique vertices skinned and its buffer rewritten.
void IndexSkin(ModelData* model, const SkinBone* bones, int32_t count, ModelDrawData* data,
               SkinTargets* targets);
// GROUP: each material's sub-mesh skinned and its buffer rewritten.
void GroupSkin(ModelData* model, const SkinBone* bones, int32_t count, ModelDrawData* data,
               SkinTargets* targets);
// INDEXUP: the model arrays, then the unique vertices of every material.
void IndexUpSkin(ModelData* model, const SkinBone* bones, int32_t count, ModelDrawData* data,
                 SkinTargets* targets);

// The step skins the model arrays (SkinnedPositions, and the normals by the
// normal mode): OFF, BUMPMAP, CPU, ON and INDEXUP.
bool SkinStepFillsModelArrays(SkinStep step);
// One skinning pass over a model: the step of its draw type (none for the
// types skinned elsewhere or not at all); the model arrays too when the
// model casts a planar shadow or has an outline (ImmediateDraw 1) and the
// step leaves them alone; then the shadow volume. False for a null model,
// one not animated, or fewer than one bone.
bool ModelSkinRun(ModelData* model, const SkinBone* bones, int32_t count, SkinStep step, ModelDrawData* data,
                  SkinTargets* targets);

}  // namespace KXL
