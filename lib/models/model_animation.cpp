#include "models/model_animation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/base/key_interpolation.h"
#include "core/base/key_search.h"
#include "models/model_edit.h"

namespace KXL {

namespace {

const MathApi kMath;

// Whole frames one pass of the frame clock counts at most: 18 minutes at 60
// frames a second.
constexpr float kFramesPerPassMax = 65536.0f;

// Bones that exist: the count as stored, kept inside the bone array.
int32_t BoneCountOf(const ModelData& model) {
  return std::clamp<int32_t>(model.BoneCount, 0, kModelBoneMax);
}

// The current motion, or null when the index names none (a file may hold no
// motion at all).
ModelMotion* CurrentMotionOf(ModelData* model) {
  if (model->CurrentMotion < 0 || size_t(model->CurrentMotion) >= model->Motions.size()) {
    return nullptr;
  }
  return &model->Motions[size_t(model->CurrentMotion)];
}

// The bone's keys for the current motion; null when the motion or the bone's
// list for it is missing.
const std::vector<BoneKey>* CurrentKeysOf(ModelData* model, const ModelBone& bone) {
  if (!CurrentMotionOf(model) || size_t(model->CurrentMotion) >= bone.KeyLists.size()) {
    return nullptr;
  }
  return &bone.KeyLists[size_t(model->CurrentMotion)];
}

// A parent outside the bones, or the bone itself, makes the bone a root.
bool HasParent(const ModelData& model, int32_t b) {
  const int32_t parent = model.Bones[b].Parent;
  return parent >= 0 && parent < BoneCountOf(model) && parent != b;
}

// Room for every bone's matrices. The companion is sized when its model is
// loaded, so this allocates at most once.
void StateFit(const ModelData& model, ModelPoseState* state) {
  if (state->Bones.size() < size_t(BoneCountOf(model))) {
    ModelPoseStateSize(state, BoneCountOf(model));
  }
}

// One channel of the keys through the neighbours of key k.
template <typename Channel>
float KeyCurve(const std::vector<BoneKey>& keys, int32_t k, const KeyNeighbours& n,
               const CatmullRomBasis& basis, Channel channel) {
  return basis.Value(channel(keys[size_t(n.Previous)]), channel(keys[size_t(k)]),
                     channel(keys[size_t(n.Next)]), channel(keys[size_t(n.AfterNext)]));
}

// The pose shown before the first update after a motion change becomes the
// start of the blend.
void SnapshotTake(const ModelData& model, MotionBlend* blend) {
  blend->Factor = 1.0f;
  blend->SnapshotPending = 0;
  const int32_t bones = BoneCountOf(model);
  for (int32_t b = 0; b < bones; ++b) {
    blend->SnapshotPositions[b] = model.Bones[b].PosePosition;
    blend->SnapshotRotations[b] = model.Bones[b].PoseRotation;
  }
}

// Moves every bone's snapshot towards its new pose by the blend factor; the
// pose matrices become rotation and translation only.
void PoseBlend(const ModelData& model, ModelPoseState* state) {
  MotionBlend& blend = state->Blend;
  const float f = blend.Factor;
  const int32_t bones = BoneCountOf(model);
  for (int32_t b = 0; b < bones; ++b) {
    const ModelBone& bone = model.Bones[b];
    Quat q;
    kMath.Quat_Slerp(&q, blend.SnapshotRotations[b], bone.PoseRotation, f);
    const Vec3 s = blend.SnapshotPositions[b];
    const Vec3 p = {s.x + (bone.PosePosition.x - s.x) * f, s.y + (bone.PosePosition.y - s.y) * f,
                    s.z + (bone.PosePosition.z - s.z) * f};
    blend.SnapshotRotations[b] = q;
    blend.SnapshotPositions[b] = p;
    Mat4& pose = state->Bones[size_t(b)].Pose;
    kMath.Mat_RotationQuat(&pose, q);
    pose.m[3][0] = p.x;
    pose.m[3][1] = p.y;
    pose.m[3][2] = p.z;
  }
}

}  // namespace

BoneMatrices ModelPoseState::IdentityBone() {
  BoneMatrices m;
  kMath.Mat_Identity(&m.Pose);
  kMath.Mat_Identity(&m.Bind);
  return m;
}

void ModelPoseStateSize(ModelPoseState* state, int32_t bone_count) {
  const size_t n = size_t(std::clamp<int32_t>(bone_count, 1, kModelBoneMax));
  state->Bones.resize(n, ModelPoseState::IdentityBone());
}

bool ModelMotionChange(ModelData* model, MotionBlend* blend, int32_t n, float seconds) {
  if (!model || n < 0 || size_t(n) >= model->Motions.size()) return false;
  model->Animated = 1;
  if (blend) {
    // A motion already playing is not restarted while blending is on.
    if (n == model->CurrentMotion && blend->Blending) return false;
    if (!blend->Blending) blend->SnapshotPending = 1;
  }
  model->CurrentMotion = n;
  model->Frame = 0;
  model->Looped = 0;
  if (blend) {
    blend->Factor = 0.0f;
    blend->Blending = 1;
    float step = seconds <= 0.0f ? 1.0f : float(double(1.0f / seconds) / 60.0);
    // A blend time of NaN, or one too short to count, would leave the factor
    // non-finite for the rest of the model's life.
    if (!std::isfinite(step)) step = 1.0f;
    blend->Step = step;
  }
  return true;
}

bool ModelMotionSet(ModelData* model, MotionBlend* blend, int32_t n) {
  return ModelMotionChange(model, blend, n, 0.0f);
}

void ModelKeyFind(ModelData* model) {
  if (!model || !model->Animated) return;
  ModelMotion* motion = CurrentMotionOf(model);
  if (!motion) return;
  const int32_t bones = BoneCountOf(*model);
  for (int32_t b = 0; b < bones; ++b) {
    ModelBone& bone = model->Bones[b];
    const std::vector<BoneKey>* keys = CurrentKeysOf(model, bone);
    WrappedKeyFind(keys ? keys->data() : nullptr, keys ? int32_t(keys->size()) : 0, model->Frame,
                   motion->Frames, &bone.CurrentKey, &bone.Fraction);
  }
  for (MaterialTrack& track : motion->Tracks) {
    WrappedKeyFind(track.Keys, std::clamp<int32_t>(track.KeyCount, 0, kMaterialKeyMax),
                   model->Frame, motion->Frames, &track.CurrentKey, &track.Fraction);
  }
}

void ModelFrameAdvance(ModelData* model, MotionBlend* blend, float step) {
  if (!model) return;
  // The motion whose end is tested for the whole pass, even after a switch.
  const int32_t ending = model->CurrentMotion;
  const ModelMotion* motion = CurrentMotionOf(model);
  const int32_t frames = motion ? motion->Frames : 0;
  const int32_t next = motion ? motion->Next : -1;
  const bool loop = motion && motion->Loop;

  // Frames are counted off one by one, so one pass must stay bounded: a step
  // the clock cannot measure (NaN, infinite) moves nothing, and a stall of
  // more than kFramesPerPassMax frames counts as that many.
  if (!std::isfinite(step)) step = 0.0f;
  model->FrameFraction += step;
  if (std::isnan(model->FrameFraction)) model->FrameFraction = 0.0f;
  if (model->FrameFraction > kFramesPerPassMax) model->FrameFraction = kFramesPerPassMax;
  while (model->FrameFraction >= 1.0f) {
    model->FrameFraction -= 1.0f;
    if (model->Frame < INT32_MAX) ++model->Frame;
    if (blend && blend->Blending) {
      blend->Factor += blend->Step;
      if (blend->Factor > 1.0f) blend->Factor = 1.0f;
    }
    ModelUvScroll(model);
    if (model->Frame < 0) model->Frame = 0;
    if (motion && model->Frame >= frames) {
      const bool switched = next != -1 && ModelMotionSet(model, blend, next);
      // After a switch earlier in this pass the new motion plays on.
      if (!switched && (next == -1 || model->CurrentMotion == ending)) {
        if (next == ending || loop) {
          model->Frame = 0;
          model->Looped = 1;
        } else {
          model->Frame = frames;
        }
      }
    }
    ModelKeyFind(model);
  }
}

void ModelKeyInterpolate(ModelData* model, const ModelPoseState& state, int32_t b, int32_t a,
                         float t) {
  if (!model || b < 0 || b >= kModelBoneMax) return;
  ModelBone& bone = model->Bones[b];
  const std::vector<BoneKey>* keys = CurrentKeysOf(model, bone);
  if (!keys || keys->empty()) {
    bone.PosePosition = Vec3{0, 0, 0};
    bone.PoseRotation = Quat{0, 0, 0, 1};
    bone.PoseScale = Vec3{1, 1, 1};
    return;
  }
  const int32_t count = int32_t(keys->size());
  const int32_t k = std::clamp<int32_t>(a, 0, count - 1);
  const KeyNeighbours n =
      CurrentMotionOf(model)->Loop ? WrappedNeighbours(k, count) : ClampedNeighbours(k, count);

  const CatmullRomBasis basis(t);
  const Vec3 key_position = {
      KeyCurve(*keys, k, n, basis, [](const BoneKey& key) { return key.Position.x; }),
      KeyCurve(*keys, k, n, basis, [](const BoneKey& key) { return key.Position.y; }),
      KeyCurve(*keys, k, n, basis, [](const BoneKey& key) { return key.Position.z; })};
  bone.KeyPosition = key_position;
  Quat rotation = {KeyCurve(*keys, k, n, basis, [](const BoneKey& key) { return key.Rotation.x; }),
                   KeyCurve(*keys, k, n, basis, [](const BoneKey& key) { return key.Rotation.y; }),
                   KeyCurve(*keys, k, n, basis, [](const BoneKey& key) { return key.Rotation.z; }),
                   KeyCurve(*keys, k, n, basis, [](const BoneKey& key) { return key.Rotation.w; })};
  kMath.Quat_Normalize(&rotation);
  bone.PoseRotation = rotation;

  // Only positions chain: the bind offset from the parent turns with the
  // parent's pose rotation and hangs from the parent's pose position. A root
  // hangs from the origin, so its keys move it from its bind position instead
  // of adding to where the previous pass left it.
  const Vec3 bind = BonePosGet(state, b);
  if (HasParent(*model, b)) {
    const ModelBone& parent = model->Bones[bone.Parent];
    const Vec3 parent_bind = BonePosGet(state, bone.Parent);
    Mat4 turn;
    kMath.Mat_RotationQuat(&turn, parent.PoseRotation);
    Vec3 offset;
    kMath.Vec3_Transform(&offset, bind.x - parent_bind.x, bind.y - parent_bind.y,
                         bind.z - parent_bind.z, turn);
    bone.PosePosition = Vec3{parent.PosePosition.x + offset.x + key_position.x,
                             parent.PosePosition.y + offset.y + key_position.y,
                             parent.PosePosition.z + offset.z + key_position.z};
  } else {
    bone.PosePosition =
        Vec3{bind.x + key_position.x, bind.y + key_position.y, bind.z + key_position.z};
  }

  bone.PoseScale = Vec3{KeyCurve(*keys, k, n, basis, [](const BoneKey& key) { return key.Scale.x; }),
                        KeyCurve(*keys, k, n, basis, [](const BoneKey& key) { return key.Scale.y; }),
                        KeyCurve(*keys, k, n, basis, [](const BoneKey& key) { return key.Scale.z; })};
}

bool ModelBindPoseBuild(const ModelData* model, ModelPoseState* state) {
  if (!model) return false;
  if (!state) return true;
  StateFit(*model, state);
  const int32_t bones = BoneCountOf(*model);
  // Each bind matrix is Mat_QuatSRT(offset, identity rotation, unit scale),
  // whose scaling x rotation part is the same for every bone: it is made once
  // by the same steps.
  static const Mat4 kRest = [] {
    Mat4 s, r, sr;
    kMath.Mat_Scaling(&s, 1, 1, 1);
    kMath.Mat_RotationQuat(&r, Quat{0, 0, 0, 1});
    kMath.Mat_Multiply(&sr, s, r);
    return sr;
  }();
  for (int32_t b = 0; b < bones; ++b) {
    const Vec3 offset = b == 0 ? Vec3{0, 0, 0} : model->Bones[b].Position;
    Mat4 t;
    kMath.Mat_Translation(&t, offset.x, offset.y, offset.z);
    kMath.Mat_Multiply(&state->Bones[size_t(b)].Bind, kRest, t);
  }
  // A parent with a lower index is final by the time its children come, so
  // one pass in index order chains every bone to its whole ancestry. A child
  // that comes before its parent is not chained.
  for (int32_t b = 1; b < bones; ++b) {
    const int32_t parent = model->Bones[b].Parent;
    if (parent < 0 || parent >= b) continue;
    Mat4& bind = state->Bones[size_t(b)].Bind;
    kMath.Mat_Multiply(&bind, bind, state->Bones[size_t(parent)].Bind);
  }
  return true;
}

Vec3 BonePosGet(const ModelPoseState& state, int32_t b) {
  if (b < 0 || size_t(b) >= state.Bones.size()) return Vec3{0, 0, 0};
  Vec3 p;
  kMath.Vec3_Transform(&p, 0, 0, 0, state.Bones[size_t(b)].Bind);
  return p;
}

namespace {

// The bone update; `matrices` false leaves the pose matrices to the blend,
// which replaces every one of them.
void BonesUpdate(ModelData* model, ModelPoseState* state, bool matrices) {
  StateFit(*model, state);
  ModelKeyFind(model);
  const int32_t bones = BoneCountOf(*model);
  for (int32_t b = 0; b < bones; ++b) {
    ModelBone& bone = model->Bones[b];
    ModelKeyInterpolate(model, *state, b, bone.CurrentKey, bone.Fraction);
    if (!matrices) continue;
    Mat4& pose = state->Bones[size_t(b)].Pose;
    if (b == 0) {
      kMath.Mat_Identity(&pose);
      continue;
    }
    Quat q = bone.PoseRotation;
    kMath.Quat_Normalize(&q);
    kMath.Mat_QuatSRT(&pose, bone.PosePosition.x, bone.PosePosition.y, bone.PosePosition.z, q.x,
                      q.y, q.z, q.w, bone.PoseScale.x, bone.PoseScale.y, bone.PoseScale.z);
  }
}

}  // namespace

bool ModelBoneUpdate(ModelData* model, ModelPoseState* state) {
  if (!model || !model->Animated || !state) return false;
  BonesUpdate(model, state, true);
  return true;
}

void ModelPoseUpdate(ObjectTable* objects, PoseModels* models) {
  if (objects) {
    for (int32_t id = 0; id < objects->Count(); ++id) objects->MatrixUpdate(id);
  }
  if (!models) return;
  for (int32_t id = 0; id < models->Count(); ++id) {
    ModelData* model = nullptr;
    ModelPoseState* state = nullptr;
    if (!models->Ready(id, &model, &state) || !model || !state) continue;
    models->BufferRebuild(model);
    if (!model->Animated) continue;
    ModelBindPoseBuild(model, state);
    if (!state->Blend.Blending) {
      ModelBoneUpdate(model, state);
    } else {
      if (state->Blend.SnapshotPending) SnapshotTake(*model, &state->Blend);
      BonesUpdate(model, state, false);
      PoseBlend(*model, state);
    }
    models->SkinUpdate(model, *state);
  }
}

}  // namespace KXL
