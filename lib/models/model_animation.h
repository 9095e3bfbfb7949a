// Skeletal animation of models: motion changes, the key search of bones and
// material tracks, key interpolation, bind poses, bone matrices, the blend
// between the pose shown at a motion change and the new motion, and the
// per-pass pose update of every object and ready model. Platform-free.
//
// The bone matrices and the blend block belong to a model's render companion;
// they are kept in a `ModelPoseState` that the companion holds, so this code
// needs no device. The functions take the state beside the model; the caller
// passes the state of the model's own id.
#pragma once

#include <cstdint>
#include <vector>

#include "kxlib/math.h"
#include "models/model_records.h"
#include "models/objects.h"

namespace KXL {

struct BoneMatrices {
  Mat4 Pose;  // maps bind-space points moved to the bone's origin
  Mat4 Bind;  // a translation to the bone's bind position
};

struct MotionBlend {
  uint8_t Blending = 0;  // 1 from the first motion change on
  float Factor = 0;      // weight of the new pose against the snapshot
  float Step = 0;        // added to Factor per whole frame, up to 1
  uint8_t SnapshotPending = 0;  // 1 until the next pose update takes the snapshot
  Vec3 SnapshotPositions[kModelBoneMax] = {};
  Quat SnapshotRotations[kModelBoneMax] = {};
};

// The animation blocks of a render companion.
struct ModelPoseState {
  // One entry per bone; never empty, so skinning can always fall back to
  // bone 0 (identity while nothing has posed it).
  std::vector<BoneMatrices> Bones = std::vector<BoneMatrices>(1, IdentityBone());
  MotionBlend Blend;

  static BoneMatrices IdentityBone();
};

// Sizes the bone matrices to the model's bone count (at least one, at most
// kModelBoneMax); entries that are added are identity matrices.
void ModelPoseStateSize(ModelPoseState* state, int32_t bone_count);

// Starts motion n, blending over `seconds` from the pose shown now (from the
// second change on; the first change shows the new motion at once). False,
// with nothing changed, for a null model or n outside the motions, and for
// the motion already playing once blending is on. A null state changes the
// motion without blend bookkeeping.
bool ModelMotionChange(ModelData* model, MotionBlend* blend, int32_t n, float seconds);
// ModelMotionChange(n, 0).
bool ModelMotionSet(ModelData* model, MotionBlend* blend, int32_t n);

// The current key and key fraction of every bone and material track for the
// model's frame in its current motion. Nothing for a null model, one not
// animated, or one whose current motion does not exist.
void ModelKeyFind(ModelData* model);

// Pose values of bone b from its key a at fraction t: Catmull-Rom through the
// neighbouring keys (looping or held at the ends as the motion says), the
// rotation normalised, the position carried from the parent's pose (rotations
// are in model space, only positions chain). A bone without keys gets the
// identity pose values. Reads the bind positions from `state`.
void ModelKeyInterpolate(ModelData* model, const ModelPoseState& state, int32_t b, int32_t a,
                         float t);

// Bind matrices: a translation to every bone's bind offset (none for bone 0),
// chained to the parent's when the parent has a lower index. False only for a
// null model.
bool ModelBindPoseBuild(const ModelData* model, ModelPoseState* state);

// The translation of bone b's bind matrix; (0, 0, 0) for a bone without one.
Vec3 BonePosGet(const ModelPoseState& state, int32_t b);

// Key search, then the pose values and pose matrix of every bone in index
// order; bone 0's pose matrix is the identity. False for a null model or one
// not animated.
bool ModelBoneUpdate(ModelData* model, ModelPoseState* state);

// One pass of a ready model's frame clock: the frame fraction collects
// `step`, and each whole frame advances the frame, raises the blend factor by
// its step (up to 1), scrolls the textures (ModelUvScroll), and at the end of
// the motion that was current when the pass began starts its next motion, or
// loops, or holds on the frame count; then searches the keys. A next motion
// that cannot start while the model is still on the ended motion does not
// leave the frame running past the end: a motion that names itself restarts
// like a loop, a missing one loops or holds as its loop byte says. Without a
// current motion only the frame, the blend factor and the scroll move.
void ModelFrameAdvance(ModelData* model, MotionBlend* blend, float step);

// What the pose update asks of the model store and the renderer.
class PoseModels {
 public:
  virtual ~PoseModels() = default;
  // Models in the table; read again before each id.
  virtual int32_t Count() = 0;
  // The model of id and its pose state while the model is ready (allocated,
  // loaded, companion built and marked ready); false otherwise.
  virtual bool Ready(int32_t id, ModelData** model, ModelPoseState** state) = 0;
  // Rebuilds the draw buffers of the model when its type changed.
  virtual void BufferRebuild(ModelData* model) = 0;
  // Processor skinning of the model from its new bone matrices.
  virtual void SkinUpdate(ModelData* model, const ModelPoseState& state) = 0;
};

// The pass's pose update: the world matrix of every object, then for every
// ready model its buffer rebuild and, when animated, bind pose, bone matrices
// (blended once the model has changed motion) and skinning. The caller skips
// it while animation is stopped or updates are not allowed.
void ModelPoseUpdate(ObjectTable* objects, PoseModels* models);

}  // namespace KXL
