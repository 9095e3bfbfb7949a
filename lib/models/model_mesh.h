// Geometry operations on a loaded model: face and vertex normals, quad
// splitting, face deletion and binding vertices to their nearest bone. They
// run on whichever thread owns the model (the loader during a load) and take
// no lock. Platform-free.
//
// Where an operation appends to an array that has no room left, the array
// grows: a model never has to be sized in advance for them.
#pragma once

#include <cstdint>

#include "models/model_records.h"

namespace KXL {

// Removes face `index`: the faces after it move down one place and FaceCount
// drops by one; the vertex arrays are untouched. False for a null model or an
// index outside 0 .. FaceCount - 1.
bool ModelFaceDelete(ModelData* model, int32_t index);

// The normal of a face through p0, p1, p2: (p1 - p0) x (p2 - p1) divided by
// its length. A face of any size gets its unit normal, however small; only a
// zero length (collinear or repeated corners) or one that is not finite (a
// coordinate that is NaN or infinite) gives (0, 0, 0). Every face normal of
// the mesh code and of the skinning is made here.
Vec3 FaceNormalCalc(Vec3 p0, Vec3 p1, Vec3 p2);

// Face normals (FaceNormalCalc of the first three corners) of each face of
// three or more corners; then per-position vertex normals in SkinnedNormals:
// the sum of the normals of the faces at that position, normalised. A face
// with the normal (0, 0, 0) adds nothing; no normal is ever NaN. For a
// DISPLACEMENT model Normals becomes the table of distinct vertex normals
// (exact float equality) and each corner's normal index points into it.
// False only for a null model.
bool ModelNormalCalc(ModelData* model);

// Replaces every four-cornered face by four quads through its centre and edge
// midpoints, each corner with its own new position, normal, colour and uv
// entry (16 per quad); the new faces follow the others, in the order of the
// quads they came from. Faces of fewer than four corners are left alone.
// With `recompute` set the normals are recomputed after each quad (slow:
// callers pass 0 and call ModelNormalCalc once). False only for a null model.
bool ModelQuadSplit(ModelData* model, uint8_t recompute);

// The bind position of every bone in use, as the bind pose chains them: the
// bone's bind offset plus its parent's bind position when the parent has a
// lower index (bone 0 sits at the origin). Entries from BoneCount on are 0.
void ModelBindPositionsGet(const ModelData& model, Vec3 out[kModelBoneMax]);

// Binds every position whose skin asks for it (auto-bind 1) rigidly to the
// bone, from 1 up, whose centre is nearest by Manhattan distance (the lower
// index wins a tie); a bone's centre is the mean of its bind position and
// those of its children (children of bone 0 do not move bone 0's). `bind`
// holds the bind position of each bone (ModelBindPositionsGet, or the render
// companion's bind matrices). Writes BoneCentres and their counts. False
// only for a null model.
bool ModelAutoBind(ModelData* model, const Vec3 bind[kModelBoneMax]);

}  // namespace KXL
