// Skeletal animation: key search, interpolation, bind poses, bone matrices,
// motion changes with blending, and the pose update over the model table.
// Bone matrices are checked against a separate double-precision computation
// of the same skeleton.
#include "models/model_animation.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "models/point_check.h"

namespace KXL {
namespace {

using namespace testing_points;

const ModelDefaults kDefaults = {"", false};

BoneKey Key(int32_t frame, Vec3 p, Quat r = {0, 0, 0, 1}, Vec3 s = {1, 1, 1}) {
  return BoneKey{frame, p, r, s};
}

// A new model, animated, with `bones` bones whose lists for motion 0 are
// replaced by `keys` (bones without an entry keep the identity key).
std::unique_ptr<ModelData> Model(int32_t bones, std::vector<std::vector<BoneKey>> keys = {},
                                 int32_t frames = 60, bool loop = true) {
  std::unique_ptr<ModelData> m = ModelNew(kDefaults);
  m->BoneCount = bones;
  m->Motions[0].Frames = frames;
  m->Motions[0].Loop = loop ? 1 : 0;
  for (size_t b = 0; b < keys.size(); ++b) m->Bones[b].KeyLists[0] = keys[b];
  m->Animated = 1;
  return m;
}

// The model table as the store will present it.
struct FakeModels : PoseModels {
  struct Slot {
    ModelData* model;
    ModelPoseState* state;
    bool ready;
  };
  std::vector<Slot> slots;
  std::vector<std::string> calls;

  int32_t Count() override { return int32_t(slots.size()); }
  bool Ready(int32_t id, ModelData** model, ModelPoseState** state) override {
    if (!slots[size_t(id)].ready) return false;
    *model = slots[size_t(id)].model;
    *state = slots[size_t(id)].state;
    return true;
  }
  // The slot the update's model sits in (the store's id), -1 for none.
  int32_t IdOf(const ModelData* model) const {
    for (size_t id = 0; id < slots.size(); ++id)
      if (slots[id].model == model) return int32_t(id);
    return -1;
  }
  void BufferRebuild(ModelData* model) override { calls.push_back("rebuild " + std::to_string(IdOf(model))); }
  void SkinUpdate(ModelData* model, const ModelPoseState& state) override {
    const int32_t id = IdOf(model);
    const bool own = id >= 0 && &state == slots[size_t(id)].state;
    calls.push_back("skin " + std::to_string(id) + (own ? "" : " with another pose"));
  }
};

void Pose(ModelData* m, ModelPoseState* state) {
  FakeModels models;
  models.slots.push_back({m, state, true});
  ModelPoseUpdate(nullptr, &models);
}

// --- independent reference (double precision, quaternion algebra) ---------

struct DQ {
  double x, y, z, w;
};

DQ Mul(DQ a, DQ b) {
  return DQ{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

DQ Unit(Quat q) {
  const double l = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z +
                             double(q.w) * q.w);
  return DQ{q.x / l, q.y / l, q.z / l, q.w / l};
}

// The library's rotation matrices turn row vectors by the inverse rotation:
// v' = conj(q) v q.
D3 Turn(DQ q, D3 v) {
  const DQ c{-q.x, -q.y, -q.z, q.w};
  const DQ r = Mul(Mul(c, DQ{v.x, v.y, v.z, 0}), q);
  return D3{r.x, r.y, r.z};
}

double CatmullRomRef(double p0, double p1, double p2, double p3, double t) {
  return 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                (3 * p1 - p0 - 3 * p2 + p3) * t * t * t);
}

// A quaternion turning by `degrees` about a unit axis.
Quat AxisTurn(double ax, double ay, double az, double degrees) {
  const double h = degrees * 3.14159265358979323846 / 360.0;
  return Quat{float(ax * std::sin(h)), float(ay * std::sin(h)), float(az * std::sin(h)),
              float(std::cos(h))};
}

// ---------------------------------------------------------------------------
// Key search

TEST(ModelKeyFind, FindsTheKeyAndFractionAcrossTheMotionEnd) {
  struct Case {
    const char* name;
    std::vector<int32_t> frames;
    int32_t frame;
    int32_t key;
    float fraction;
  } cases[] = {
      {"between keys", {0, 20, 40}, 30, 1, 0.5f},
      {"on a key", {0, 20, 40}, 20, 1, 0.0f},
      {"after the last key wraps to the first", {0, 20, 40}, 50, 2, 0.5f},
      {"before the first key wraps from the last", {10, 30}, 5, 1, 0.875f},
      {"held at the end", {0, 60}, 60, 1, 0.0f},
      {"one key", {25}, 40, 0, 0.0f},
      {"no key", {}, 40, 0, 0.0f},
      {"keys on one frame", {0, 20, 20, 40}, 20, 2, 0.0f},
      {"wrap of no length", {0, 60}, 61, 1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BoneKey> keys;
    for (int32_t f : c.frames) keys.push_back(Key(f, {0, 0, 0}));
    auto m = Model(2, {keys, keys});
    m->Frame = c.frame;
    m->Bones[1].CurrentKey = 7;
    m->Bones[1].Fraction = 0.3f;
    ModelKeyFind(m.get());
    EXPECT_EQ(m->Bones[1].CurrentKey, c.key);
    EXPECT_FLOAT_EQ(m->Bones[1].Fraction, c.fraction);
  }
}

TEST(ModelKeyFind, ExtremeFramesDoNotOverflow) {
  auto m = Model(2, {{}, {Key(INT_MIN, {0, 0, 0}), Key(INT_MAX, {0, 0, 0})}}, INT_MAX);
  m->Frame = 0;
  ModelKeyFind(m.get());
  EXPECT_EQ(m->Bones[1].CurrentKey, 0);
  EXPECT_NEAR(m->Bones[1].Fraction, 0.5f, 1e-6f);
}

TEST(ModelKeyFind, MaterialTracksFollowTheSameRuleWithinTheirSixteenKeys) {
  auto m = Model(1);
  m->Motions[0].Tracks.resize(2);
  MaterialTrack& a = m->Motions[0].Tracks[0];
  a.KeyCount = 3;
  a.Keys[0].Frame = 0;
  a.Keys[1].Frame = 20;
  a.Keys[2].Frame = 40;
  MaterialTrack& b = m->Motions[0].Tracks[1];
  for (int i = 0; i < kMaterialKeyMax; ++i) b.Keys[i].Frame = i * 2;
  b.KeyCount = 999;  // more than the track holds
  m->Frame = 50;
  ModelKeyFind(m.get());
  EXPECT_EQ(a.CurrentKey, 2);
  EXPECT_FLOAT_EQ(a.Fraction, 0.5f);
  // Only the sixteen keys held count: frame 50 lies after the last (30).
  EXPECT_EQ(b.CurrentKey, kMaterialKeyMax - 1);
  EXPECT_FLOAT_EQ(b.Fraction, 20.0f / 30.0f);
}

TEST(ModelKeyFind, WithoutACurrentMotionOrAnimationNothingChanges) {
  struct Case {
    const char* name;
    void (*prepare)(ModelData*);
  } cases[] = {
      {"not animated", [](ModelData* m) { m->Animated = 0; }},
      {"no motions", [](ModelData* m) { m->Motions.clear(); }},
      {"motion index past the end", [](ModelData* m) { m->CurrentMotion = 3; }},
      {"negative motion index", [](ModelData* m) { m->CurrentMotion = -1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = Model(2, {{}, {Key(0, {0, 0, 0}), Key(30, {0, 0, 0})}});
    m->Frame = 10;
    m->Bones[1].CurrentKey = 5;
    c.prepare(m.get());
    ModelKeyFind(m.get());
    EXPECT_EQ(m->Bones[1].CurrentKey, 5);
  }
  // A bone without a list for the current motion has key 0 and fraction 0.
  auto m = Model(2);
  ModelMotionsResize(&m->Motions, 2);
  m->CurrentMotion = 1;
  m->Bones[1].CurrentKey = 5;
  m->Bones[1].Fraction = 0.5f;
  ModelKeyFind(m.get());
  EXPECT_EQ(m->Bones[1].CurrentKey, 0);
  EXPECT_EQ(m->Bones[1].Fraction, 0.0f);
}

// ---------------------------------------------------------------------------
// Interpolation

// Four keys with distinct x positions: the curve's neighbours at either end
// of the list follow the motion's loop byte.
TEST(ModelKeyInterpolate, NeighboursWrapWhenLoopingAndHoldOtherwise) {
  const float x[4] = {1, 4, -2, 8};
  std::vector<BoneKey> keys;
  for (int i = 0; i < 4; ++i) keys.push_back(Key(i * 10, {x[i], 0, 0}));
  struct Case {
    bool loop;
    int32_t key;
    int p0, p2, p3;
  } cases[] = {
      {true, 0, 3, 1, 2},  {true, 3, 2, 0, 1},  {true, 2, 1, 3, 0},
      {false, 0, 0, 1, 2}, {false, 3, 2, 3, 3}, {false, 2, 1, 3, 3},
  };
  const float t = 0.3f;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "loop " << c.loop << " key " << c.key);
    auto m = Model(2, {{}, keys}, 60, c.loop);
    ModelPoseState state;
    ModelKeyInterpolate(m.get(), state, 1, c.key, t);
    EXPECT_NEAR(m->Bones[1].KeyPosition.x, CatmullRomRef(x[c.p0], x[c.key], x[c.p2], x[c.p3], t),
                1e-5);
  }
}

TEST(ModelKeyInterpolate, RotationIsNormalisedAndAnEmptyListGivesTheRestPose) {
  auto m = Model(2, {{}, {Key(0, {0, 0, 0}, {0, 0, 0, 2}, {2, 2, 2}),
                          Key(10, {0, 0, 0}, {0, 2, 0, 0}, {4, 4, 4})}});
  ModelPoseState state;
  ModelKeyInterpolate(m.get(), state, 1, 0, 0.5f);
  const Quat q = m->Bones[1].PoseRotation;
  EXPECT_NEAR(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w), 1.0, 1e-6);
  EXPECT_NEAR(q.y, q.w, 1e-6);
  EXPECT_FLOAT_EQ(m->Bones[1].PoseScale.x, 3.0f);

  m->Bones[1].KeyLists[0].clear();
  m->Bones[1].KeyPosition = Vec3{5, 5, 5};
  ModelKeyInterpolate(m.get(), state, 1, 0, 0.5f);
  EXPECT_TRUE(Near(FromVec(m->Bones[1].PosePosition), {0, 0, 0}));
  EXPECT_EQ(m->Bones[1].PoseRotation.w, 1.0f);
  EXPECT_TRUE(Near(FromVec(m->Bones[1].PoseScale), {1, 1, 1}));
  EXPECT_TRUE(Near(FromVec(m->Bones[1].KeyPosition), {5, 5, 5})) << "kept";

  // Out-of-range bones and keys are held inside their arrays.
  ModelKeyInterpolate(m.get(), state, -1, 0, 0.5f);
  ModelKeyInterpolate(m.get(), state, kModelBoneMax, 0, 0.5f);
  m->Bones[1].KeyLists[0] = {Key(0, {1, 0, 0}), Key(10, {3, 0, 0})};
  ModelKeyInterpolate(m.get(), state, 1, 99, 0.0f);
  EXPECT_FLOAT_EQ(m->Bones[1].KeyPosition.x, 3.0f);
}

// ---------------------------------------------------------------------------
// Bind pose and bone matrices

// A skeleton with a chain, a branch, a child listed before its parent and a
// parent outside the bones.
struct Skeleton {
  static constexpr int kBones = 6;
  Vec3 offsets[kBones] = {{9, 9, 9}, {0, 2, 0}, {0, 3, 0}, {1, 0, 0}, {0, 0, 5}, {2, 2, 2}};
  int32_t parents[kBones] = {0, 0, 1, 1, 5, 200};

  void Apply(ModelData* m) const {
    for (int b = 0; b < kBones; ++b) {
      m->Bones[b].Position = offsets[b];
      m->Bones[b].Parent = parents[b];
    }
  }
  // Bind positions: the root's own offset does not count; a bone whose
  // parent comes later or does not exist starts from its own offset.
  D3 Bind(int b) const {
    if (b == 0) return D3{0, 0, 0};
    const int p = parents[b];
    const D3 own = FromVec(offsets[b]);
    if (p < 0 || p >= b) return own;
    return Add(own, Bind(p));
  }
};

TEST(ModelBindPoseBuild, ChainsBindOffsetsDownLowerIndexedParents) {
  auto m = Model(Skeleton::kBones);
  Skeleton sk;
  sk.Apply(m.get());
  ModelPoseState state;
  ASSERT_TRUE(ModelBindPoseBuild(m.get(), &state));
  ASSERT_EQ(state.Bones.size(), size_t(Skeleton::kBones));
  for (int b = 0; b < Skeleton::kBones; ++b) {
    SCOPED_TRACE(b);
    EXPECT_TRUE(Near(FromVec(BonePosGet(state, b)), sk.Bind(b)));
    EXPECT_TRUE(Near(Apply(state.Bones[size_t(b)].Bind, {1, 1, 1}), Add(sk.Bind(b), {1, 1, 1})))
        << "a pure translation";
  }
  EXPECT_TRUE(Near(FromVec(BonePosGet(state, Skeleton::kBones)), {0, 0, 0}));
  EXPECT_TRUE(Near(FromVec(BonePosGet(state, -1)), {0, 0, 0}));
  EXPECT_FALSE(ModelBindPoseBuild(nullptr, &state));
}

// Two passes of the pose update (the second sees the first's pose of the
// later-listed parent) against the reference: pose positions carried down
// the parents with their rotations, each bone's matrix scaling, turning and
// moving points, bone 0 the identity.
TEST(ModelBoneUpdate, BoneMatricesMatchAnIndependentComputation) {
  Skeleton sk;
  const int n = Skeleton::kBones;
  const Quat turns[n] = {AxisTurn(0, 1, 0, 30),  AxisTurn(0, 0, 1, 90), AxisTurn(1, 0, 0, 45),
                         AxisTurn(0, 1, 0, -60), AxisTurn(0.6, 0.8, 0, 120),
                         AxisTurn(0, 0, 1, 10)};
  const Vec3 moves[n] = {{1, 0, 0}, {0, 0.5f, 0}, {0, 0, 0}, {0.25f, 0, 0}, {0, 1, 0}, {3, 0, 0}};
  const Vec3 scales[n] = {{1, 1, 1}, {2, 1, 1}, {1, 1, 1}, {1, 3, 1}, {1, 1, 0.5f}, {1, 1, 1}};
  std::vector<std::vector<BoneKey>> keys;
  for (int b = 0; b < n; ++b) {
    // Frame 20 sits on the second key, whose values are the bone's.
    keys.push_back({Key(0, {0, 0, 0}), Key(20, moves[b], turns[b], scales[b]), Key(40, {0, 0, 0})});
  }
  auto m = Model(n, keys);
  sk.Apply(m.get());
  m->Frame = 20;
  ModelPoseState state;
  ModelPoseStateSize(&state, n);
  Pose(m.get(), &state);
  Pose(m.get(), &state);

  D3 pose[n];
  DQ rot[n];
  for (int b = 0; b < n; ++b) rot[b] = Unit(turns[b]);
  // Index order: bone 4's parent (5) comes later, so it hangs from the pose
  // bone 5 had at the end of the first pass, which equals the second's.
  const int order[n] = {0, 1, 2, 3, 5, 4};
  for (int b : order) {
    const int p = sk.parents[b];
    const bool root = p < 0 || p >= n || p == b;
    pose[b] = root ? Add(sk.Bind(b), FromVec(moves[b]))
                   : Add(Add(pose[p], Turn(rot[p], Sub(sk.Bind(b), sk.Bind(p)))), FromVec(moves[b]));
  }
  for (int b = 0; b < n; ++b) {
    SCOPED_TRACE(b);
    EXPECT_TRUE(Near(FromVec(m->Bones[b].PosePosition), pose[b]));
    const D3 point{0.5, -1.5, 2.0};
    const Mat4& mat = state.Bones[size_t(b)].Pose;
    const D3 want = b == 0 ? point
                           : Add(Turn(rot[b], D3{point.x * scales[b].x, point.y * scales[b].y,
                                                 point.z * scales[b].z}),
                                 pose[b]);
    EXPECT_TRUE(Near(Apply(mat, point), want));
  }
}

TEST(ModelBoneUpdate, RootsDoNotDriftAcrossPasses) {
  auto m = Model(3, {{Key(0, {1, 2, 3})}, {Key(0, {0, 0, 0})}, {Key(0, {0.5f, 0, 0})}});
  m->Bones[1].Position = Vec3{0, 4, 0};
  m->Bones[2].Position = Vec3{7, 0, 0};
  m->Bones[2].Parent = 2;  // its own parent
  ModelPoseState state;
  for (int pass = 0; pass < 3; ++pass) Pose(m.get(), &state);
  EXPECT_TRUE(Near(FromVec(m->Bones[0].PosePosition), {1, 2, 3}));
  EXPECT_TRUE(Near(FromVec(m->Bones[1].PosePosition), {1, 6, 3}));
  EXPECT_TRUE(Near(FromVec(m->Bones[2].PosePosition), {7.5, 0, 0}));
}

// ---------------------------------------------------------------------------
// Motion changes and blending

TEST(ModelMotionChange, ChecksTheMotionAndSetsTheBlendStep) {
  auto m = Model(2);
  ModelMotionsResize(&m->Motions, 3);
  m->Animated = 0;
  MotionBlend blend;
  EXPECT_FALSE(ModelMotionChange(nullptr, &blend, 0, 0));
  EXPECT_FALSE(ModelMotionChange(m.get(), &blend, -1, 0));
  EXPECT_FALSE(ModelMotionChange(m.get(), &blend, 3, 0));
  EXPECT_EQ(m->Animated, 0);
  EXPECT_EQ(blend.Blending, 0);

  m->Frame = 33;
  m->Looped = 1;
  ASSERT_TRUE(ModelMotionSet(m.get(), &blend, 2));
  EXPECT_EQ(m->Animated, 1);
  EXPECT_EQ(m->CurrentMotion, 2);
  EXPECT_EQ(m->Frame, 0);
  EXPECT_EQ(m->Looped, 0);
  EXPECT_EQ(blend.Blending, 1);
  EXPECT_EQ(blend.SnapshotPending, 1);
  EXPECT_EQ(blend.Step, 1.0f);

  // Already playing while blending: not restarted.
  m->Frame = 12;
  EXPECT_FALSE(ModelMotionChange(m.get(), &blend, 2, 0.5f));
  EXPECT_EQ(m->Frame, 12);

  struct Case {
    float seconds;
    float step;
  } cases[] = {
      {0.5f, float(double(1.0f / 0.5f) / 60.0)},
      {2.0f, float(double(1.0f / 2.0f) / 60.0)},
      {0.0f, 1.0f},
      {-3.0f, 1.0f},
      {std::numeric_limits<float>::quiet_NaN(), 1.0f},
      {1e-44f, 1.0f},  // its reciprocal is infinite
  };
  int32_t next = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    blend.Factor = 0.7f;
    ASSERT_TRUE(ModelMotionChange(m.get(), &blend, next, c.seconds));
    next = next == 0 ? 1 : 0;
    EXPECT_EQ(blend.Step, c.step);
    EXPECT_EQ(blend.Factor, 0.0f);
    EXPECT_EQ(blend.SnapshotPending, 1) << "still pending from the first change";
  }
  EXPECT_NEAR(cases[0].step, 1.0f / 30.0f, 1e-9f);
}

// Both bones hold one rotation and position per motion; bone 1 hangs from
// bone 0 with no bind offset, so its position follows bone 0's. The first
// change shows the new motion at once; a later one moves from the pose shown
// towards the new motion by the blend factor at each pass, pose matrices
// then carrying only rotation and translation, bone 0's included.
TEST(ModelPoseUpdate, BlendsFromTheShownPoseByTheBlendFactor) {
  const Quat ra = AxisTurn(1, 0, 0, 30), rb = AxisTurn(0, 0, 1, -60);
  const Quat qa = AxisTurn(0, 0, 1, 20), qb = AxisTurn(0, 1, 0, 100);
  const Vec3 ta = {0, 0, 2}, tb = {-1, 3, 0};
  const Vec3 pa = {1, 0, 0}, pb = {0, 4, 2};
  auto m = Model(2);
  ModelMotionsResize(&m->Motions, 2);
  m->Bones[0].KeyLists = {{Key(0, ta, ra, {2, 2, 2})}, {Key(0, tb, rb, {3, 3, 3})}};
  m->Bones[1].KeyLists = {{Key(0, pa, qa, {2, 2, 2})}, {Key(0, pb, qb, {3, 3, 3})}};
  ModelPoseState state;
  ModelPoseStateSize(&state, 2);
  // Where each bone is headed in each motion (rotations are in model space).
  struct Target {
    DQ turn;
    D3 at;
  };
  const Target motion0[2] = {{Unit(ra), FromVec(ta)}, {Unit(qa), Add(FromVec(ta), FromVec(pa))}};
  const Target motion1[2] = {{Unit(rb), FromVec(tb)}, {Unit(qb), Add(FromVec(tb), FromVec(pb))}};
  const D3 point{1, 2, 3};

  ASSERT_TRUE(ModelMotionChange(m.get(), &state.Blend, 0, 1.0f));
  Pose(m.get(), &state);
  EXPECT_EQ(state.Blend.Factor, 1.0f);
  EXPECT_EQ(state.Blend.SnapshotPending, 0);
  for (int b = 0; b < 2; ++b) {
    EXPECT_TRUE(Near(Apply(state.Bones[size_t(b)].Pose, point), Add(Turn(motion0[b].turn, point), motion0[b].at)))
        << "motion 0 at once, without its scale: bone " << b;
  }

  ASSERT_TRUE(ModelMotionChange(m.get(), &state.Blend, 1, 0.5f));
  EXPECT_EQ(state.Blend.SnapshotPending, 0);
  Target shown[2] = {motion0[0], motion0[1]};
  for (float factor : {0.25f, 0.5f, 1.0f}) {
    SCOPED_TRACE(factor);
    state.Blend.Factor = factor;  // as the frame clock raises it
    Pose(m.get(), &state);
    for (int b = 0; b < 2; ++b) {
      SCOPED_TRACE(b);
      // Reference slerp on the shorter arc.
      DQ& from = shown[b].turn;
      const DQ to = motion1[b].turn;
      double d = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
      if (d < 0) {
        from = DQ{-from.x, -from.y, -from.z, -from.w};
        d = -d;
      }
      const double th = std::acos(d);
      const double k1 = std::sin((1 - factor) * th) / std::sin(th), k2 = std::sin(factor * th) / std::sin(th);
      from = DQ{k1 * from.x + k2 * to.x, k1 * from.y + k2 * to.y, k1 * from.z + k2 * to.z,
                k1 * from.w + k2 * to.w};
      D3& at = shown[b].at;
      const D3 goal = motion1[b].at;
      at = Add(at, D3{(goal.x - at.x) * factor, (goal.y - at.y) * factor, (goal.z - at.z) * factor});
      EXPECT_TRUE(Near(Apply(state.Bones[size_t(b)].Pose, point), Add(Turn(from, point), at), 5e-5));
      EXPECT_TRUE(Near(FromVec(state.Blend.SnapshotPositions[b]), at));
    }
  }
  for (int b = 0; b < 2; ++b) {
    EXPECT_TRUE(Near(Apply(state.Bones[size_t(b)].Pose, point), Add(Turn(motion1[b].turn, point), motion1[b].at)))
        << "the blend ends on the new motion: bone " << b;
  }
}

// A pass that advances no whole frame keeps the factor at 0: the shown pose
// stays.
TEST(ModelPoseUpdate, FactorZeroKeepsTheShownPose) {
  auto m = Model(2);
  ModelMotionsResize(&m->Motions, 2);
  m->Bones[1].KeyLists = {{Key(0, {1, 1, 1})}, {Key(0, {5, 5, 5})}};
  ModelPoseState state;
  ModelMotionSet(m.get(), &state.Blend, 0);
  Pose(m.get(), &state);
  ModelMotionSet(m.get(), &state.Blend, 1);
  Pose(m.get(), &state);
  EXPECT_TRUE(Near(Apply(state.Bones[1].Pose, {0, 0, 0}), {1, 1, 1}));
}

// ---------------------------------------------------------------------------
// Frame clock

struct Clock {
  int32_t frame;
  float fraction;
  int32_t motion;
  uint8_t looped;
};

// Motion 0: 10 frames; motion 1: 50 frames; motion 2: 3 frames chaining to
// motion 1. Each case starts in blend mode on `motion` at `frame` and takes
// one pass of `step`.
TEST(ModelFrameAdvance, AdvancesWholeFramesAndEndsMotionsByLoopHoldOrNext) {
  struct Case {
    const char* name;
    int32_t motion, frame;
    float step;
    int16_t next0;
    uint8_t loop0;
    Clock want;
  } cases[] = {
      {"two and a half frames", 1, 0, 2.5f, -1, 0, {2, 0.5f, 1, 0}},
      {"holds at the end", 0, 9, 3.0f, -1, 0, {10, 0.0f, 0, 0}},
      {"loops at the end", 0, 9, 1.0f, -1, 1, {0, 0.0f, 0, 1}},
      {"no whole frame", 0, 4, 0.5f, -1, 1, {4, 0.5f, 0, 0}},
      // The switch happens inside the pass; the frames after it are still
      // tested against motion 2's three frames and the new motion plays on.
      {"next motion inside the pass", 2, 2, 5.0f, -1, 0, {4, 0.0f, 1, 0}},
      // A motion naming itself cannot be set again while blending: it
      // restarts instead of running past its end.
      {"next motion is itself", 0, 9, 1.0f, 0, 0, {0, 0.0f, 0, 1}},
      {"next motion missing, holding", 0, 9, 2.0f, 99, 0, {10, 0.0f, 0, 0}},
      {"next motion missing, looping", 0, 9, 2.0f, 99, 1, {1, 0.0f, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = Model(2);
    ModelMotionsResize(&m->Motions, 3);
    m->Motions[0].Frames = 10;
    m->Motions[0].Loop = c.loop0;
    m->Motions[0].Next = c.next0;
    m->Motions[1].Frames = 50;
    m->Motions[2].Frames = 3;
    m->Motions[2].Loop = 0;
    m->Motions[2].Next = 1;
    MotionBlend blend;
    ModelMotionSet(m.get(), &blend, c.motion);
    m->Frame = c.frame;
    m->Looped = 0;
    ModelFrameAdvance(m.get(), &blend, c.step);
    EXPECT_EQ(m->Frame, c.want.frame);
    EXPECT_EQ(m->FrameFraction, c.want.fraction);
    EXPECT_EQ(m->CurrentMotion, c.want.motion);
    EXPECT_EQ(m->Looped, c.want.looped);
  }
}

// The factor climbs by 1 / (60 x blend seconds) per whole frame and is full
// once the blend time has passed at 60 frames a second: pinned the frame
// before and the frame it is reached, by passes of one frame and by one pass
// of many.
TEST(ModelFrameAdvance, RaisesTheBlendFactorPerWholeFrameUpToOne) {
  struct Case {
    float seconds;
    int passes;
    float step;
    double want;  // frames / (60 x seconds), at most 1
  } cases[] = {
      {0.5f, 1, 1.0f, 1.0 / 30},   {0.5f, 29, 1.0f, 29.0 / 30}, {0.5f, 30, 1.0f, 1.0},
      {0.5f, 1, 29.0f, 29.0 / 30}, {0.5f, 1, 30.0f, 1.0},       {0.25f, 14, 1.0f, 14.0 / 15},
      {0.25f, 15, 1.0f, 1.0},      {0.5f, 1, 45.0f, 1.0},       {0.0f, 1, 1.0f, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s, " << c.passes << " x " << c.step);
    auto m = Model(2);
    ModelMotionsResize(&m->Motions, 2);
    MotionBlend blend;
    ModelMotionSet(m.get(), &blend, 1);
    ModelMotionChange(m.get(), &blend, 0, c.seconds);
    for (int pass = 0; pass < c.passes; ++pass) ModelFrameAdvance(m.get(), &blend, c.step);
    if (c.want == 1.0) {
      EXPECT_EQ(blend.Factor, 1.0f);
    } else {
      EXPECT_NEAR(blend.Factor, c.want, 1e-6);
      EXPECT_LT(blend.Factor, 1.0f);
    }
    const float reached = blend.Factor;
    ModelFrameAdvance(m.get(), &blend, 0.5f);
    ModelFrameAdvance(m.get(), &blend, 0.25f);
    EXPECT_EQ(blend.Factor, reached) << "no whole frame";
  }
}

// Keys are searched for each whole frame, the textures scroll with every
// frame, and a model without motions still counts frames and scrolls.
TEST(ModelFrameAdvance, SearchesKeysAndScrollsEachWholeFrame) {
  for (bool motions : {true, false}) {
    SCOPED_TRACE(motions);
    auto m = Model(2, {{}, {Key(0, {0, 0, 0}), Key(20, {0, 0, 0})}});
    if (!motions) m->Motions.clear();
    ModelMaterial& mt = m->Materials[0];
    mt.UvScroll = 1;
    mt.ScrollSpeedU = 2.0f;
    ModelFrameAdvance(m.get(), nullptr, 3.0f);
    EXPECT_EQ(m->Frame, 3);
    EXPECT_DOUBLE_EQ(mt.ScrollOffsetU, 3 * 2.0 * 0.001);
    EXPECT_FLOAT_EQ(m->Bones[1].Fraction, motions ? 0.15f : 0.0f);
  }
}

TEST(ModelFrameAdvance, StepsThatCannotBeCountedEndThePass) {
  struct Case {
    float step;
    int32_t frame;  // of a 60-frame loop
  } cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 0},
      {3e9f, 65536 % 60},  // counted as the longest stall a pass takes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    auto m = Model(2);
    m->Motions[0].Loop = 1;
    ModelFrameAdvance(m.get(), nullptr, c.step);
    EXPECT_EQ(m->FrameFraction, 0.0f);
    EXPECT_EQ(m->Frame, c.frame);
  }
}

// ---------------------------------------------------------------------------
// The pose update over the tables

TEST(ModelPoseUpdate, VisitsObjectsAndReadyModelsInOrder) {
  ObjectTable objects;
  objects.Create();
  objects.Get(objects.Create())->Position = Vec3{3, 0, 0};
  objects.Delete(1);

  auto idle = Model(2);
  idle->Animated = 0;
  auto animated = Model(2, {{}, {Key(0, {0, 1, 0})}});
  auto unready = Model(2, {{}, {Key(0, {0, 1, 0})}});
  ModelPoseState s0, s1, s2, s3;
  FakeModels models;
  models.slots = {{idle.get(), &s0, true},
                  {unready.get(), &s1, false},
                  {animated.get(), &s2, true},
                  {nullptr, &s3, true}};
  ModelPoseUpdate(&objects, &models);
  EXPECT_EQ(objects.MatrixGet(1)->World.m[3][0], 3.0f) << "deleted objects are updated too";
  EXPECT_EQ(models.calls, (std::vector<std::string>{"rebuild 0", "rebuild 2", "skin 2"}));
  EXPECT_TRUE(Near(Apply(s2.Bones[1].Pose, {0, 0, 0}), {0, 1, 0}));
  EXPECT_TRUE(Near(Apply(s1.Bones[0].Pose, {1, 1, 1}), {1, 1, 1})) << "untouched";
}

// A model without motions, without bones, or with more bones than it can
// hold is posed without reading outside its arrays.
TEST(ModelPoseUpdate, DegenerateModelsStayInsideTheirArrays) {
  struct Case {
    const char* name;
    void (*prepare)(ModelData*);
    size_t matrices;
  } cases[] = {
      {"no motions", [](ModelData* m) { m->Motions.clear(); }, 2},
      {"no bones", [](ModelData* m) { m->BoneCount = 0; }, 1},
      {"negative bone count", [](ModelData* m) { m->BoneCount = -5; }, 1},
      {"too many bones", [](ModelData* m) { m->BoneCount = 300; }, size_t(kModelBoneMax)},
      {"bone without key lists", [](ModelData* m) { m->Bones[1].KeyLists.clear(); }, 2},
      {"parent out of range", [](ModelData* m) { m->Bones[1].Parent = -4; }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = Model(2, {{}, {Key(0, {0, 2, 0})}});
    c.prepare(m.get());
    ModelPoseState state;
    ModelMotionSet(m.get(), &state.Blend, 0);
    Pose(m.get(), &state);
    Pose(m.get(), &state);
    ASSERT_EQ(state.Bones.size(), c.matrices);
    EXPECT_TRUE(Near(Apply(state.Bones[0].Pose, {1, 2, 3}), {1, 2, 3}));
  }
}

// ---------------------------------------------------------------------------
// Every build computes the same bits

// Poses computed by the Windows build and the native sanitizer build must
// agree to the bit (no contraction, SSE arithmetic, the same key curve and
// slerp). The digest covers bind and pose matrices over passes that walk the
// keys, loop the motion and blend between two motions.
TEST(ModelPoseBits, SameBitsInEveryBuild) {
  uint32_t seed = 777;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return -1.0f + 2.0f * static_cast<float>(seed >> 8) * (1.0f / 16777216.0f);
  };
  const int bones = 24;
  auto m = Model(bones);
  ModelMotionsResize(&m->Motions, 2);
  for (int b = 0; b < bones; ++b) {
    ModelBone& bone = m->Bones[b];
    bone.Position = Vec3{next() * 3, next() * 3, next() * 3};
    bone.Parent = b == 0 ? 0 : int32_t((next() + 1.0f) * 0.5f * float(b));
    bone.KeyLists.assign(2, {});
    for (int motion = 0; motion < 2; ++motion) {
      for (int k = 0; k < 5; ++k) {
        // One value per statement: argument order is unspecified.
        const Quat r{next(), next(), next(), next()};
        const Vec3 p{next(), next(), next()};
        const Vec3 s{1 + next() * 0.2f, 1, 1};
        bone.KeyLists[size_t(motion)].push_back(Key(k * 12 + motion, p, r, s));
      }
    }
  }
  m->Motions[1].Loop = 0;
  ModelPoseState state;
  ModelPoseStateSize(&state, bones);
  uint64_t h = 1469598103934665603ull;
  auto add = [&h](const void* p, size_t n) {
    const unsigned char* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= c[i];
      h *= 1099511628211ull;
    }
  };
  ModelMotionSet(m.get(), &state.Blend, 0);
  for (int pass = 0; pass < 90; ++pass) {
    if (pass == 40) ModelMotionChange(m.get(), &state.Blend, 1, 0.3f);
    m->Frame = (m->Frame + 1) % 60;
    state.Blend.Factor = std::fmin(1.0f, state.Blend.Factor + state.Blend.Step);
    Pose(m.get(), &state);
    for (const BoneMatrices& bm : state.Bones) add(&bm, sizeof(bm));
  }
  EXPECT_EQ(h, 0x7bbeb228f1b35173ull) << std::hex << h;
}

}  // namespace
}  // namespace KXL
