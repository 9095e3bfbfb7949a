// Multi-part motion objects: the slots a program fills through the public
// calls, the key search, the key interpolation, the part matrices with their
// parent chaining and the frame clock. Curves are checked against the
// Catmull-Rom matrix form and part placements against a separate
// double-precision transform of points, never against the library's own
// formulas.
#include "models/parts_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace KXL {
namespace {

constexpr PartsKey kRest = {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}};

PartsKey At(Vec3 t, Vec3 r = {0, 0, 0}, Vec3 s = {1, 1, 1}) { return PartsKey{t, r, s}; }

// An object described as a program would: its motions, and per part its
// parent, model, drawn flag and per motion its keys.
struct Desc {
  std::vector<std::vector<int32_t>> key_frames;  // per motion
  std::vector<int32_t> frame_counts;             // per motion
  struct Part {
    int32_t parent = 0;
    int32_t model = -1;
    uint8_t drawn = 1;
    std::vector<std::vector<PartsKey>> keys;  // per motion
  };
  std::vector<Part> parts;

  std::vector<PartsMotionDesc> motions;
  std::vector<std::vector<const PartsKey*>> key_pointers;
  std::vector<PartsPartDesc> part_descs;

  // Builds the pointer tables the calls take.
  void Link() {
    motions.clear();
    for (size_t m = 0; m < key_frames.size(); ++m)
      motions.push_back({frame_counts[m], int32_t(key_frames[m].size()), key_frames[m].data()});
    key_pointers.assign(parts.size(), {});
    part_descs.clear();
    for (size_t i = 0; i < parts.size(); ++i) {
      for (const auto& keys : parts[i].keys) key_pointers[i].push_back(keys.empty() ? nullptr : keys.data());
      part_descs.push_back({parts[i].parent, parts[i].model, parts[i].drawn,
                            parts[i].keys.empty() ? nullptr : key_pointers[i].data()});
    }
  }
  bool Fill(PartsObjectTable* table, int32_t slot) {
    Link();
    return PartsObjectFill(table, slot, int32_t(part_descs.size()), part_descs.data(), int32_t(motions.size()),
                           motions.data());
  }
};

// One motion of `frames` frames with keys at `frames_of_keys`; `parts` parts,
// part i (i >= 1) keyed by keys(i, k), parent parent(i).
template <typename Keys>
Desc OneMotion(int32_t frames, std::vector<int32_t> frames_of_keys, int32_t parts, Keys keys,
               std::vector<int32_t> parents = {}) {
  Desc d;
  d.frame_counts = {frames};
  d.key_frames = {frames_of_keys};
  for (int32_t i = 0; i < parts; ++i) {
    Desc::Part p;
    p.parent = i < int32_t(parents.size()) ? parents[size_t(i)] : 0;
    p.keys.resize(1);
    for (size_t k = 0; k < frames_of_keys.size(); ++k) p.keys[0].push_back(keys(i, int32_t(k)));
    d.parts.push_back(p);
  }
  return d;
}

// --- independent references ------------------------------------------------

// The Catmull-Rom spline in its matrix form: 0.5 x [t^3 t^2 t 1] x M x P.
double SplineRef(double p0, double p1, double p2, double p3, double t) {
  const double t2 = t * t, t3 = t2 * t;
  return 0.5 * ((-t3 + 2 * t2 - t) * p0 + (3 * t3 - 5 * t2 + 2) * p1 + (-3 * t3 + 4 * t2 + t) * p2 +
                (t3 - t2) * p3);
}

struct P3 {
  double x, y, z;
};

// Where a part's key puts point p: scaled, turned about X by rotation.y,
// about Y by rotation.x and about Z by -rotation.z (left-handed, angles in
// degrees), then moved.
P3 Place(const PartsKey& k, P3 p) {
  const double d = 3.14159265358979323846 / 180.0;
  p = {p.x * k.Scale.x, p.y * k.Scale.y, p.z * k.Scale.z};
  const double ax = k.Rotation.y * d, ay = k.Rotation.x * d, az = -k.Rotation.z * d;
  p = {p.x, p.y * std::cos(ax) - p.z * std::sin(ax), p.y * std::sin(ax) + p.z * std::cos(ax)};
  p = {p.x * std::cos(ay) + p.z * std::sin(ay), p.y, -p.x * std::sin(ay) + p.z * std::cos(ay)};
  p = {p.x * std::cos(az) - p.y * std::sin(az), p.x * std::sin(az) + p.y * std::cos(az), p.z};
  return {p.x + k.Translation.x, p.y + k.Translation.y, p.z + k.Translation.z};
}

P3 Apply(const Mat4& m, P3 p) {
  const float x = float(p.x), y = float(p.y), z = float(p.z);
  return {x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0],
          x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1],
          x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2]};
}

void ExpectNear(P3 got, P3 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-4) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}

void ExpectKey(const PartsKey& got, const PartsKey& want) {
  const float g[9] = {got.Translation.x, got.Translation.y, got.Translation.z, got.Rotation.x, got.Rotation.y,
                      got.Rotation.z,    got.Scale.x,       got.Scale.y,       got.Scale.z};
  const float w[9] = {want.Translation.x, want.Translation.y, want.Translation.z, want.Rotation.x, want.Rotation.y,
                      want.Rotation.z,    want.Scale.x,       want.Scale.y,       want.Scale.z};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(g[i], w[i]) << "value " << i;
}

// --- key search ------------------------------------------------------------

TEST(PartsObjectKeyFind, KeyAndFractionAtAFrame) {
  struct Case {
    int32_t frames;
    std::vector<int32_t> keys;
    int32_t frame;
    int32_t key;
    float fraction;
  };
  const Case cases[] = {
      {60, {0, 30}, 0, 0, 0.0f},
      {60, {0, 30}, 15, 0, 0.5f},
      {60, {0, 30}, 30, 1, 0.0f},
      // After the last key the segment runs over the motion's end to the first.
      {60, {0, 30}, 45, 1, 0.5f},
      {60, {0, 20, 40}, 50, 2, 0.5f},
      // Before the first key: the same segment, counted from the last key.
      {60, {10, 30}, 5, 1, 35.0f / 40.0f},
      {60, {10, 30}, 20, 0, 0.5f},
      // One key or none: that key, no fraction.
      {60, {20}, 45, 0, 0.0f},
      {60, {}, 45, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << " of keys " << c.keys.size());
    PartsObjectTable table;
    Desc d = OneMotion(c.frames, c.keys, 2, [](int32_t, int32_t) { return kRest; });
    ASSERT_TRUE(d.Fill(&table, 3));
    PartsObject* obj = table.Record(3);
    obj->Frame = c.frame;
    PartsObjectKeyFind(&table, 3);
    EXPECT_EQ(obj->CurrentKey, c.key);
    EXPECT_FLOAT_EQ(obj->KeyFraction, c.fraction);
  }
}

TEST(PartsObjectKeyFind, NothingForASlotNotInUse) {
  PartsObjectTable table;
  Desc d = OneMotion(60, {0, 30}, 1, [](int32_t, int32_t) { return kRest; });
  ASSERT_TRUE(d.Fill(&table, 0));
  PartsObject* obj = table.Record(0);
  obj->Frame = 45;
  table.Flags[0][0] = 0;
  PartsObjectKeyFind(&table, 0);
  EXPECT_EQ(obj->CurrentKey, 0);
  EXPECT_EQ(obj->KeyFraction, 0.0f);
  for (int32_t slot : {-1, 16, 5}) PartsObjectKeyFind(&table, slot);  // empty or outside: nothing to touch
}

// --- key interpolation -----------------------------------------------------

TEST(PartsObjectKeyInterpolate, CatmullRomThroughWrappingNeighbours) {
  // Three keys whose x values differ, so each neighbour choice shows.
  const float xs[3] = {0.0f, 10.0f, 40.0f};
  Desc d = OneMotion(60, {0, 20, 40}, 2, [&](int32_t, int32_t k) {
    return At({xs[k], 2.0f * xs[k], -xs[k]}, {xs[k] * 3.0f, 0, 0}, {1.0f + xs[k], 1, 1});
  });
  PartsObjectTable table;
  ASSERT_TRUE(d.Fill(&table, 1));
  struct Case {
    int32_t key;
    float t;
    int p0, p1, p2, p3;
  };
  const Case cases[] = {
      {0, 0.25f, 2, 0, 1, 2},   // before the first comes the last
      {1, 0.5f, 0, 1, 2, 0},    // after the last comes the first
      {2, 0.75f, 1, 2, 0, 1},   // from the last towards the first
      {2, 0.0f, 1, 2, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " t " << c.t);
    PartsObjectKeyInterpolate(&table, 1, 1, c.key, c.t);
    const PartsKey& v = table.Record(1)->Parts[1].Values;
    const double x = SplineRef(xs[c.p0], xs[c.p1], xs[c.p2], xs[c.p3], c.t);
    EXPECT_NEAR(v.Translation.x, x, 1e-4);
    EXPECT_NEAR(v.Translation.y, 2 * x, 1e-4);
    EXPECT_NEAR(v.Translation.z, -x, 1e-4);
    EXPECT_NEAR(v.Rotation.x, 3 * x, 1e-4);
    EXPECT_NEAR(v.Scale.x, 1 + x, 1e-4);
    EXPECT_EQ(v.Scale.y, 1.0f);
  }
}

TEST(PartsObjectKeyInterpolate, KeysOutsideTheMotionAndPartsOutsideTheObjectChangeNothing) {
  Desc d = OneMotion(60, {0, 30}, 2, [](int32_t, int32_t k) { return At({float(k + 1), 0, 0}); });
  PartsObjectTable table;
  ASSERT_TRUE(d.Fill(&table, 0));
  PartsObjectKeyInterpolate(&table, 0, 1, 1, 0.0f);
  const PartsKey before = table.Record(0)->Parts[1].Values;
  for (int32_t key : {-1, 2, 16}) PartsObjectKeyInterpolate(&table, 0, 1, key, 0.5f);
  for (int32_t part : {-1, 2, 31}) PartsObjectKeyInterpolate(&table, 0, part, 0, 0.5f);
  ExpectKey(table.Record(0)->Parts[1].Values, before);
}

TEST(PartsObjectKeyInterpolate, AMotionWithoutKeysHoldsThePartsUnlessAskedForAKeyPastItsEnd) {
  const PartsKey held = At({5, 6, 7}, {8, 9, 10}, {2, 2, 2});
  struct Case {
    int32_t key;
    PartsKey expected;
  };
  const Case cases[] = {
      {0, held},   // the key search's only answer for no keys: nothing changes
      {1, kRest},  // a key the motion does not have rests the part
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key);
    Desc d;
    d.frame_counts = {30, 60};
    d.key_frames = {{0}, {}};
    d.parts.resize(2);
    for (auto& p : d.parts) p.keys = {{held}, {}};
    PartsObjectTable table;
    ASSERT_TRUE(d.Fill(&table, 2));
    PartsObjectKeyInterpolate(&table, 2, 1, 0, 0.0f);
    ExpectKey(table.Record(2)->Parts[1].Values, held);
    table.Record(2)->CurrentMotion = 1;
    PartsObjectKeyInterpolate(&table, 2, 1, c.key, 0.3f);
    ExpectKey(table.Record(2)->Parts[1].Values, c.expected);
  }
}

// --- the update: part matrices and chaining --------------------------------

TEST(PartsObjectUpdate, OneKeyHoldsAtEveryFrame) {
  const PartsKey key = At({1.5f, -2, 3}, {10, 20, 30}, {2, 0.5f, 1});
  Desc d = OneMotion(60, {25}, 3, [&](int32_t, int32_t) { return key; });
  PartsObjectTable table;
  ASSERT_TRUE(d.Fill(&table, 4));
  for (int32_t pass = 0; pass < 70; ++pass) {
    PartsObjectFramesAdvance(&table, 1.0f);
    PartsObjectUpdate(&table);
    for (int32_t part = 0; part < 3; ++part) ExpectKey(table.Record(4)->Parts[part].Values, key);
  }
}

TEST(PartsObjectUpdate, FrameFortyFiveOfSixtyGoesFromTheLastKeyHalfwayToTheFirst) {
  // Keys at 0 and 30: part 1 moves along x from 0 to 8 and back.
  Desc d = OneMotion(60, {0, 30}, 2, [](int32_t, int32_t k) { return At({k == 0 ? 0.0f : 8.0f, 1, 0}); });
  PartsObjectTable table;
  ASSERT_TRUE(d.Fill(&table, 0));
  table.Record(0)->Frame = 45;
  PartsObjectUpdate(&table);
  const PartsObject& obj = *table.Record(0);
  EXPECT_EQ(obj.CurrentKey, 1);
  EXPECT_FLOAT_EQ(obj.KeyFraction, 0.5f);
  const double x = SplineRef(0, 8, 0, 8, 0.5);  // neighbours wrap: key 0, key 1, key 0, key 1
  EXPECT_NEAR(obj.Parts[1].Values.Translation.x, x, 1e-5);
  ExpectNear(Apply(table.Blocks[0].Matrices[1], {0, 0, 0}), {x, 1, 0}, "part 1's origin");
}

TEST(PartsObjectUpdate, PartsChainToDrawnParentsOfLowerIndexOnly) {
  // Part i sits at its own key; which parents carry it is the question.
  const PartsKey keys[6] = {
      At({9, 9, 9}),                           // the root: its matrix is the identity whatever its key
      At({1, 0, 0}, {90, 0, 0}),               // turned a quarter about Y
      At({0, 0, 2}, {0, 0, 0}, {2, 2, 2}),     // child of 1
      At({0, 3, 0}),                           // child of itself
      At({0, 0, 4}, {0, 30, 0}),               // child of the later part 5
      At({5, 0, 0}, {0, 0, 45}),               // child of 2
  };
  Desc d = OneMotion(60, {0}, 6, [&](int32_t i, int32_t) { return keys[i]; }, {0, 0, 1, 3, 5, 2});
  PartsObjectTable table;
  ASSERT_TRUE(d.Fill(&table, 7));
  PartsObjectUpdate(&table);
  const Mat4* m = table.Blocks[7].Matrices;
  const P3 probe = {0.5, -1, 2};
  const auto place = [&](std::vector<int> chain) {  // own key first, then each ancestor's
    P3 p = probe;
    for (int i : chain) p = Place(keys[i], p);
    return p;
  };
  ExpectNear(Apply(m[0], probe), probe, "root");
  ExpectNear(Apply(m[1], probe), place({1}), "child of the root");
  ExpectNear(Apply(m[2], probe), place({2, 1}), "grandchild");
  ExpectNear(Apply(m[3], probe), place({3}), "its own parent: unchained");
  ExpectNear(Apply(m[4], probe), place({4}), "a later parent: unchained");
  ExpectNear(Apply(m[5], probe), place({5, 2, 1}), "three deep");

  // A part that is not drawn carries no child and follows no parent.
  table.Flags[7][2] = 0;
  PartsObjectUpdate(&table);
  ExpectNear(Apply(m[2], probe), place({2}), "not drawn");
  ExpectNear(Apply(m[5], probe), place({5}), "under a part not drawn");
  // The update builds every pass afresh: nothing compounds.
  PartsObjectUpdate(&table);
  ExpectNear(Apply(m[1], probe), place({1}), "second pass");
}

TEST(PartsObjectUpdate, SlotsNotInUseKeepTheirMatrices) {
  Desc d = OneMotion(60, {0}, 2, [](int32_t, int32_t) { return At({3, 0, 0}); });
  PartsObjectTable table;
  ASSERT_TRUE(d.Fill(&table, 15));
  table.Flags[15][0] = 0;
  PartsObjectUpdate(&table);
  ExpectNear(Apply(table.Blocks[15].Matrices[1], {0, 0, 0}), {0, 0, 0}, "identity from the fill");
  table.Flags[15][0] = 1;
  PartsObjectUpdate(&table);
  ExpectNear(Apply(table.Blocks[15].Matrices[1], {0, 0, 0}), {3, 0, 0}, "built once in use");
}

// --- the frame clock -------------------------------------------------------

TEST(PartsObjectFramesAdvance, WholeFramesAdvanceAndWrapAtTheMotionsEnd) {
  struct Case {
    int32_t frame;
    float fraction, step;
    int32_t want_frame;
    float want_fraction;
    int32_t key;  // the key the last whole frame found
  };
  const Case cases[] = {
      {0, 0.0f, 2.5f, 2, 0.5f, 0},
      {2, 0.5f, 0.5f, 3, 0.0f, 0},
      {0, 0.0f, 0.5f, 0, 0.5f, 0},  // no whole frame: no search
      // The search of the frame that wraps sees frame 60: the last key's
      // segment; the frame then starts over.
      {59, 0.9f, 1.0f, 0, 0.9f, 1},
      {28, 0.0f, 3.0f, 31, 0.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.frame << " by " << c.step);
    Desc d = OneMotion(60, {0, 30}, 1, [](int32_t, int32_t) { return kRest; });
    PartsObjectTable table;
    ASSERT_TRUE(d.Fill(&table, 9));
    PartsObject* obj = table.Record(9);
    obj->Frame = c.frame;
    obj->FrameFraction = c.fraction;
    PartsObjectFramesAdvance(&table, c.step);
    EXPECT_EQ(obj->Frame, c.want_frame);
    EXPECT_NEAR(obj->FrameFraction, c.want_fraction, 1e-6);
    EXPECT_EQ(obj->CurrentKey, c.key);
  }
}

TEST(PartsObjectFramesAdvance, SlotsNotInUseStandStill) {
  Desc d = OneMotion(60, {0, 30}, 1, [](int32_t, int32_t) { return kRest; });
  PartsObjectTable table;
  ASSERT_TRUE(d.Fill(&table, 9));
  table.Flags[9][0] = 0;
  PartsObjectFramesAdvance(&table, 5.0f);
  EXPECT_EQ(table.Record(9)->Frame, 0);
  EXPECT_EQ(table.Record(9)->FrameFraction, 0.0f);
}

// --- filling a slot through the public calls -------------------------------

class PartsApiTest : public testing::Test {
 protected:
  void TearDown() override {
    for (int32_t s = 0; s < kPartsSlotMax; ++s) api.PartsObjectClear(s);
  }
  PartsApi api;
};

// A valid two-motion, three-part object and ways of breaking it.
Desc ValidObject() {
  Desc d;
  d.frame_counts = {60, 20};
  d.key_frames = {{0, 30}, {5}};
  for (int i = 0; i < 3; ++i) {
    Desc::Part p;
    p.parent = i == 0 ? 0 : i - 1;
    p.model = i;
    p.keys = {{At({float(i), 0, 0}), At({float(i), 1, 0})}, {At({0, 0, float(i)})}};
    d.parts.push_back(p);
  }
  return d;
}

bool Set(PartsApi& api, int32_t slot, Desc& d, int32_t part_count = -1, int32_t motion_count = -1) {
  d.Link();
  return api.PartsObjectSet(slot, part_count < 0 ? int32_t(d.part_descs.size()) : part_count,
                            d.part_descs.empty() ? nullptr : d.part_descs.data(),
                            motion_count < 0 ? int32_t(d.motions.size()) : motion_count,
                            d.motions.empty() ? nullptr : d.motions.data());
}

TEST_F(PartsApiTest, AFilledSlotIsInUseAtTheStartOfMotionZero) {
  Desc d = ValidObject();
  ASSERT_TRUE(Set(api, 6, d));
  const PartsObjectTable& t = SceneParts();
  EXPECT_EQ(t.Flags[6][0], 1);
  EXPECT_EQ(t.Flags[6][1], 1);
  EXPECT_EQ(t.Flags[6][3], 0);  // beyond the parts
  EXPECT_EQ(t.ModelIds[6][2], 2);
  EXPECT_EQ(t.ModelIds[6][3], -1);
  EXPECT_EQ(t.Blocks[6].Textures[1][0], -1);
  EXPECT_EQ(t.Blocks[6].Textures[2][255], -1);
  PartsObjectState s = {-1, -1, -1, -1, -1};
  ASSERT_TRUE(api.PartsObjectStateGet(6, &s));
  EXPECT_EQ(s.Motion, 0);
  EXPECT_EQ(s.Frame, 0);
  EXPECT_EQ(s.FrameFraction, 0.0f);
  Mat4 m;
  ASSERT_TRUE(api.PartsObjectPartMatrixGet(6, 2, &m));
  ExpectNear(Apply(m, {1, 2, 3}), {1, 2, 3}, "identity before the first pass");
  EXPECT_FALSE(api.PartsObjectPartMatrixGet(6, 3, &m));
}

TEST_F(PartsApiTest, RefusedDescriptionsLeaveTheSlotAsItWas) {
  struct Case {
    const char* what;
    void (*breakit)(Desc*);
    int32_t part_count, motion_count;  // -1: as described
  };
  const Case cases[] = {
      {"no part", [](Desc*) {}, 0, -1},
      {"33 parts", [](Desc* d) { d->parts.resize(33, d->parts[1]); }, -1, -1},
      {"no motion", [](Desc*) {}, -1, 0},
      {"a motion of no frame", [](Desc* d) { d->frame_counts[1] = 0; d->key_frames[1] = {}; }, -1, -1},
      {"17 keys",
       [](Desc* d) {
         d->key_frames[1].clear();
         for (int k = 0; k < 17; ++k) d->key_frames[1].push_back(k);
         for (auto& p : d->parts) p.keys[1].assign(17, kRest);
       },
       -1, -1},
      {"key frames that fall", [](Desc* d) { d->key_frames[0] = {30, 0}; }, -1, -1},
      {"a key frame twice", [](Desc* d) { d->key_frames[0] = {30, 30}; }, -1, -1},
      {"a key frame before 0", [](Desc* d) { d->key_frames[0] = {-1, 30}; }, -1, -1},
      {"a key frame at the frame count", [](Desc* d) { d->key_frames[0] = {0, 60}; }, -1, -1},
      {"a parent below 0", [](Desc* d) { d->parts[2].parent = -1; }, -1, -1},
      {"a parent past the parts", [](Desc* d) { d->parts[2].parent = 3; }, -1, -1},
      {"model id 256", [](Desc* d) { d->parts[1].model = 256; }, -1, -1},
      {"model id -2", [](Desc* d) { d->parts[1].model = -2; }, -1, -1},
      {"a part without keys", [](Desc* d) { d->parts[2].keys.clear(); }, -1, -1},
      {"a part without the keys of one motion", [](Desc* d) { d->parts[1].keys[1].clear(); }, -1, -1},
  };
  Desc good = ValidObject();
  ASSERT_TRUE(Set(api, 5, good));
  ASSERT_TRUE(api.PartsObjectMotionSet(5, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Desc d = ValidObject();
    c.breakit(&d);
    EXPECT_FALSE(Set(api, 5, d, c.part_count, c.motion_count));
    PartsObjectState s = {};
    ASSERT_TRUE(api.PartsObjectStateGet(5, &s));
    EXPECT_EQ(s.Motion, 1);
    EXPECT_EQ(SceneParts().Record(5)->PartCount, 3);
    EXPECT_EQ(SceneParts().Flags[5][0], 1);
    EXPECT_EQ(SceneParts().ModelIds[5][1], 1);
  }
  Desc d = ValidObject();
  for (int32_t slot : {-1, 16}) EXPECT_FALSE(Set(api, slot, d));
  d.Link();
  EXPECT_FALSE(api.PartsObjectSet(4, 3, nullptr, 2, d.motions.data()));
  EXPECT_FALSE(api.PartsObjectSet(4, 3, d.part_descs.data(), 2, nullptr));
  PartsObjectState s;
  EXPECT_FALSE(api.PartsObjectStateGet(4, &s));
}

TEST_F(PartsApiTest, WhatTheDescriptionMayLeaveOpen) {
  // Own and later parents, the most parts and keys, keys left out for a
  // motion that has none.
  Desc d;
  d.frame_counts = {16, 8};
  d.key_frames = {{}, {}};
  for (int k = 0; k < 16; ++k) d.key_frames[0].push_back(k);
  d.parts.resize(32);
  for (int i = 0; i < 32; ++i) {
    d.parts[size_t(i)].parent = i % 2 ? i : 31 - i;
    d.parts[size_t(i)].keys = {std::vector<PartsKey>(16, kRest), {}};
  }
  EXPECT_TRUE(Set(api, 0, d));
  Desc no_keys;
  no_keys.frame_counts = {1};
  no_keys.key_frames = {{}};
  no_keys.parts.resize(2);  // no key array at all
  EXPECT_TRUE(Set(api, 1, no_keys));
  api.PartsObjectUpdate();
  PartsKey v;
  ASSERT_TRUE(api.PartsObjectPartValuesGet(1, 1, &v));
  ExpectKey(v, kRest);
}

TEST_F(PartsApiTest, SettersRefuseWhatTheSlotDoesNotHave) {
  Desc d = ValidObject();
  ASSERT_TRUE(Set(api, 2, d));
  const Vec3 zero = {0, 0, 0};
  struct Case {
    const char* what;
    bool ok;
    bool done;
  };
  const Case cases[] = {
      {"drawn, part 2", true, api.PartsObjectPartDrawnSet(2, 2, 0)},
      {"drawn, the root", false, api.PartsObjectPartDrawnSet(2, 0, 1)},
      {"drawn, past the parts", false, api.PartsObjectPartDrawnSet(2, 3, 1)},
      {"drawn, an empty slot", false, api.PartsObjectPartDrawnSet(3, 1, 1)},
      {"model", true, api.PartsObjectPartModelSet(2, 1, 255)},
      {"model -1", true, api.PartsObjectPartModelSet(2, 2, -1)},
      {"model 256", false, api.PartsObjectPartModelSet(2, 1, 256)},
      {"model of the root", false, api.PartsObjectPartModelSet(2, 0, 4)},
      {"texture 255", true, api.PartsObjectPartTextureSet(2, 1, 255, 7)},
      {"texture 256", false, api.PartsObjectPartTextureSet(2, 1, 256, 7)},
      {"texture -1", false, api.PartsObjectPartTextureSet(2, 1, -1, 7)},
      {"texture id -2", false, api.PartsObjectPartTextureSet(2, 1, 0, -2)},
      {"motion 1", true, api.PartsObjectMotionSet(2, 1)},
      {"motion 2", false, api.PartsObjectMotionSet(2, 2)},
      {"placement, an empty slot", false, api.PartsObjectPlacementSet(16, zero, zero, zero)},
      {"in use, an empty slot", false, api.PartsObjectInUseSet(0, 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.done, c.ok) << c.what;
  const PartsObjectTable& t = SceneParts();
  EXPECT_EQ(t.Flags[2][2], 0);
  EXPECT_EQ(t.ModelIds[2][1], 255);
  EXPECT_EQ(t.ModelIds[2][2], -1);
  EXPECT_EQ(t.Blocks[2].Textures[1][255], 7);
  EXPECT_EQ(t.Record(2)->CurrentMotion, 1);
}

TEST_F(PartsApiTest, AMotionStartsOverAndASlotOutOfUseStandsStill) {
  Desc d = ValidObject();
  ASSERT_TRUE(Set(api, 8, d));
  PartsObjectFramesAdvance(&SceneParts(), 12.25f);
  PartsObjectState s = {};
  ASSERT_TRUE(api.PartsObjectStateGet(8, &s));
  EXPECT_EQ(s.Frame, 12);
  ASSERT_TRUE(api.PartsObjectMotionSet(8, 0));  // the motion playing starts over too
  ASSERT_TRUE(api.PartsObjectStateGet(8, &s));
  EXPECT_EQ(s.Frame, 0);
  EXPECT_EQ(s.FrameFraction, 0.0f);

  ASSERT_TRUE(api.PartsObjectInUseSet(8, 0));
  PartsObjectFramesAdvance(&SceneParts(), 3.0f);
  api.PartsObjectUpdate();
  ASSERT_TRUE(api.PartsObjectStateGet(8, &s));
  EXPECT_EQ(s.Frame, 0);
  ASSERT_TRUE(api.PartsObjectInUseSet(8, 1));
  PartsObjectFramesAdvance(&SceneParts(), 3.0f);
  ASSERT_TRUE(api.PartsObjectStateGet(8, &s));
  EXPECT_EQ(s.Frame, 3);

  EXPECT_TRUE(api.PartsObjectClear(8));
  EXPECT_FALSE(api.PartsObjectClear(8));
  EXPECT_FALSE(api.PartsObjectStateGet(8, &s));
  EXPECT_EQ(SceneParts().Flags[8][0], 0);
  EXPECT_EQ(SceneParts().ModelIds[8][1], -1);
}

TEST_F(PartsApiTest, TheKeyCallsOfKxWorkOnTheLibrarysSlots) {
  Desc d = ValidObject();
  ASSERT_TRUE(Set(api, 11, d));
  SceneParts().Record(11)->Frame = 45;
  api.PartsObjectKeyFind(11);
  PartsObjectState s = {};
  ASSERT_TRUE(api.PartsObjectStateGet(11, &s));
  EXPECT_EQ(s.Key, 1);
  EXPECT_FLOAT_EQ(s.KeyFraction, 0.5f);
  api.PartsObjectKeyInterpolate(11, 2, 1, 0.5f);
  PartsKey v;
  ASSERT_TRUE(api.PartsObjectPartValuesGet(11, 2, &v));
  EXPECT_NEAR(v.Translation.y, SplineRef(0, 1, 0, 1, 0.5), 1e-6);
  api.PartsObjectUpdate();
  Mat4 m;
  ASSERT_TRUE(api.PartsObjectPartMatrixGet(11, 2, &m));
  // Part 2 follows part 1: both at x = their index, y halfway.
  const double y = SplineRef(0, 1, 0, 1, 0.5);
  ExpectNear(Apply(m, {0, 0, 0}), {3, 2 * y, 0}, "part 2 on part 1");
}

}  // namespace
}  // namespace KXL
