/*
 * Checks the model record routines against fixed expectations: the defaults that ModelNew writes,
 * its optional preallocation, the VB type setter, the two resets, resizing a motion list and
 * ModelFree. Every test builds its model from kDefaults and reads the fields back directly. The
 * reset tests split a model's state into what a reset keeps, namely its Id, the Allocated flag and
 * the vertex array storage, and what it returns to the ModelNew defaults.
 */
#include "models/model_records.h"

#include <gtest/gtest.h>

#include <cstring>

namespace KXL {
namespace {

// Folder "C:\Data" with the flag false; the toon shading test passes true here to get VB_TYPE::ON,
// so false keeps the INDEX default. The expected Path shows the folder joined to the file name by
// '/'.
const ModelDefaults kDefaults = {"C:\\Data", false};

// The values of a new model that the loaders, the importers, the animation
// and the renderer build on.
TEST(ModelNew, HoldsTheValuesACallerBuildsOn) {
  std::unique_ptr<ModelData> m = ModelNew(kDefaults);
  ASSERT_EQ(m->Materials.size(), 1u);
  ASSERT_EQ(m->Textures.size(), 1u);
  ASSERT_EQ(m->Motions.size(), 1u);
  const ModelMaterial& mt = m->Materials[0];
  const ModelMotion& motion = m->Motions[0];
  struct Value {
    const char* name;
    double got, want;
  };
  // Every value is widened to double so that one loop can compare ints, floats, enums and atomic
  // loads. ShadowHeight is compared to double(-0.01f), because the float nearest -0.01 does not
  // widen to exactly -0.01.
  const Value values[] = {
      {"Version", double(m->Version), 2009000},
      {"Allocated", double(m->Allocated), 1},
      {"Loaded", double(m->Loaded.load()), 0},
      {"Visible", double(m->Visible), 1},
      {"ReleaseRequested", double(m->ReleaseRequested.load()), 0},
      {"VbType", double(m->VbType), VB_TYPE::INDEX},
      {"Rebuild", double(m->Rebuild), 1},
      {"vertex and face counts", double(m->PositionCount + m->NormalCount + m->ColorCount + m->UvCount + m->FaceCount), 0},
      {"MaterialCount", double(m->MaterialCount), 1},
      {"TextureCount", double(m->TextureCount), 1},
      {"BoneCount", double(m->BoneCount), 2},
      {"Subdivision", double(m->Subdivision), 4},
      {"ColorScale alpha", double(m->ColorScale[3]), 255},
      {"SoundCount", double(m->SoundCount), 1},
      {"Lighting", double(m->Lighting), 1},
      {"NormalOffset", double(m->NormalOffset), 1},
      {"NormalRecalc", double(m->NormalRecalc), 1},
      {"FillMode", double(m->FillMode), 2},
      {"ShadowHeight", double(m->ShadowHeight), double(-0.01f)},
      {"ShadowSize", double(m->ShadowSize), 1},
      {"ShadowPlaneNormal y", double(m->ShadowPlaneNormal.y), 1},
      {"material colour red", double(mt.Color.r), 200},
      {"material colour alpha", double(mt.Color.a), 255},
      {"material DrawMode", double(mt.DrawMode), 4},
      {"material specular blue", double(mt.Specular[2]), 64},
      {"material AlphaRef", double(mt.AlphaRef), 1},
      {"material DisplacementScale", double(mt.DisplacementScale), 1},
      {"material Reflectivity", double(mt.Reflectivity), 1},
      {"material sub-mesh vertices", double(mt.SubMesh.VertexCount), 0},
      {"texture 0 used", double(m->Textures[0].Used), 0},
      {"motion frames", double(motion.Frames), 60},
      {"motion loops", double(motion.Loop), 1},
      {"motion next", double(motion.Next), -1},
  };
  // EXPECT rather than ASSERT, so one run reports every wrong default, each tagged with its name.
  for (const Value& v : values) EXPECT_EQ(v.got, v.want) << v.name;

  struct Text {
    const char* name;
    const char* got;
    const char* want;
  };
  // Bones[127] is read even though BoneCount is 2, so the bone array holds at least 128 named
  // entries and only the first two are counted.
  const Text texts[] = {
      {"Folder", m->Folder, "C:\\Data"},
      {"FileName", m->FileName, "新規.KXP"},
      {"Path", m->Path, "C:\\Data/新規.KXP"},
      {"material name", mt.Name, "グループ"},
      {"texture 0 name", m->Textures[0].Name, ""},
      {"bone 0", m->Bones[0].Name, "親ボーン"},
      {"bone 1", m->Bones[1].Name, "ボーン_01"},
      {"bone 127", m->Bones[127].Name, "ボーン_127"},
      {"motion name", motion.Name, "モーション名"},
      {"sound 0", m->SoundNames[0], "なし"},
  };
  for (const Text& t : texts) EXPECT_STREQ(t.got, t.want) << t.name;

  EXPECT_TRUE(m->Positions.empty() && m->Skin.empty() && m->Faces.empty());
  // A default motion has no tracks, so track 0 yields nullptr.
  EXPECT_EQ(MotionTrackGet(motion, 0), nullptr);
  // Every bone rests: one key list of one identity key, an identity pose,
  // parent 0.
  for (const ModelBone& b : m->Bones) {
    // Asserted first, so a bone with no key list stops the test before [0] indexes past the end.
    ASSERT_EQ(b.KeyLists.size(), 1u);
    ASSERT_EQ(b.KeyLists[0].size(), 1u);
    EXPECT_EQ(b.KeyLists[0][0].Rotation.w, 1.0f);
    EXPECT_EQ(b.KeyLists[0][0].Scale.y, 1.0f);
    EXPECT_EQ(b.Rotation.w, 1.0f);
    EXPECT_EQ(b.Scale.z, 1.0f);
    EXPECT_EQ(b.PoseScale.x, 1.0f);
    EXPECT_EQ(b.Parent, 0);
  }
}

TEST(ModelNew, StoresIndexAsOnWhileToonShadingIsOn) {
  EXPECT_EQ(ModelNew(ModelDefaults{"", true})->VbType, VB_TYPE::ON);
  ModelData m;
  // A default-constructed ModelData accepts the type as given and is marked for a rebuild (Rebuild
  // 1).
  EXPECT_TRUE(ModelVBTypeSet(&m, VB_TYPE::GROUP, true));
  EXPECT_EQ(m.VbType, VB_TYPE::GROUP);
  EXPECT_EQ(m.Rebuild, 1);
  // A null model is refused with false.
  EXPECT_FALSE(ModelVBTypeSet(nullptr, VB_TYPE::OFF, false));
}

TEST(ModelNew, PreallocatesOnlyWhenAsked) {
  // Room for 40 vertices and 10 faces: the vertex arrays get 40 entries, while the faces only get
  // reserved capacity.
  const ModelPreallocation room = {40, 10};
  std::unique_ptr<ModelData> big = ModelNew(kDefaults, &room);
  EXPECT_EQ(big->Positions.size(), 40u);
  EXPECT_EQ(big->Colors.size(), 40u);
  EXPECT_EQ(big->SkinnedNormals.size(), 40u);
  // Each preallocated skin entry starts with AutoBind 1 and weight 0.
  ASSERT_EQ(big->Skin.size(), 40u);
  for (const ModelSkin& s : big->Skin) {
    EXPECT_EQ(s.AutoBind, 1);
    EXPECT_EQ(s.Weight, 0.0f);
  }
  EXPECT_GE(big->Faces.capacity(), 10u);
  EXPECT_TRUE(big->Faces.empty());
  EXPECT_EQ(big->FaceCount, 0);
  // The counts stay 0 even though the arrays are sized, so the counts, not the vector sizes, say
  // how much data is real.
  EXPECT_EQ(big->PositionCount, 0);
  EXPECT_TRUE(ModelNew(kDefaults)->Positions.empty());
}

TEST(ModelReset, KeepsVertexArraysAndIdentity) {
  std::unique_ptr<ModelData> m = ModelNew(kDefaults);
  m->Id = 7;
  m->Positions.assign(3, Vec3{1, 2, 3});
  m->PositionCount = 3;
  m->Faces.resize(2);
  m->FaceCount = 2;
  m->Materials.resize(3);
  m->MaterialCount = 3;
  m->BoneCount = 9;
  m->Bones[5].KeyLists.resize(4);
  ModelMotionsResize(&m->Motions, 3);
  m->Materials[0].SubMesh.VertexCount = 2;
  m->Materials[0].SubMesh.Positions.resize(2);
  // After the reset, Positions keeps its 3 stored entries, but PositionCount drops to 0. Faces are
  // cleared, the materials go back to one with an emptied sub-mesh, bone 5 is back to a single key
  // list and the motions return to one.
  ModelReset(m.get(), kDefaults);
  EXPECT_EQ(m->Id, 7);
  EXPECT_EQ(m->Allocated, 1);
  ASSERT_EQ(m->Positions.size(), 3u);
  EXPECT_EQ(m->Positions[2].z, 3.0f);
  EXPECT_EQ(m->PositionCount, 0);
  EXPECT_TRUE(m->Faces.empty());
  EXPECT_EQ(m->Materials.size(), 1u);
  EXPECT_EQ(m->Materials[0].SubMesh.VertexCount, 0);
  EXPECT_TRUE(m->Materials[0].SubMesh.Positions.empty());
  EXPECT_EQ(m->BoneCount, 2);
  EXPECT_EQ(m->Bones[5].KeyLists.size(), 1u);
  EXPECT_EQ(m->Motions.size(), 1u);
}

// A reader giving up a model resets it without losing a release that the
// main thread asked for; a plain reset makes a new model, unmarked.
TEST(ModelReset, OnlyTheKeepingResetLeavesAReleaseMark) {
  struct Case {
    void (*reset)(ModelData*, const ModelDefaults&);
    uint8_t release;
  };
  // ModelReset clears the release mark, while ModelResetKeepingRelease keeps the 1 stored below.
  const Case cases[] = {{ModelReset, 0}, {ModelResetKeepingRelease, 1}};
  for (const Case& c : cases) {
    // Cast to int so the trace prints a number, not a uint8_t character.
    SCOPED_TRACE(int(c.release));
    std::unique_ptr<ModelData> m = ModelNew(kDefaults);
    m->ReleaseRequested.store(1);
    m->BoneCount = 9;
    m->Visible = 0;
    c.reset(m.get(), kDefaults);
    EXPECT_EQ(m->ReleaseRequested.load(), c.release);
    EXPECT_EQ(m->BoneCount, 2);
    EXPECT_EQ(m->Visible, 1);
  }
}

TEST(ModelMotionsResize, KeepsFirstMotionsAndAppendsDefaults) {
  std::vector<ModelMotion> motions(2, ModelMotionDefault());
  std::strcpy(motions[0].Name, "walk");
  motions[0].Frames = 12;
  motions[1].Tracks.resize(3);
  motions[1].Tracks[2].KeyCount = 5;
  // Growing from 2 to 4 keeps both existing motions, including motion 1's tracks, and appends two
  // defaults.
  ModelMotionsResize(&motions, 4);
  ASSERT_EQ(motions.size(), 4u);
  EXPECT_STREQ(motions[0].Name, "walk");
  EXPECT_EQ(motions[0].Frames, 12);
  ASSERT_NE(MotionTrackGet(motions[1], 2), nullptr);
  EXPECT_EQ(MotionTrackGet(motions[1], 2)->KeyCount, 5);
  EXPECT_STREQ(motions[3].Name, "モーション名");
  EXPECT_EQ(motions[3].Next, -1);
  ModelMotionsResize(&motions, 1);
  ASSERT_EQ(motions.size(), 1u);
  EXPECT_STREQ(motions[0].Name, "walk");
  // A negative count empties the list.
  ModelMotionsResize(&motions, -3);
  EXPECT_TRUE(motions.empty());
}

TEST(ModelFree, ReleasesTheRecordAndIgnoresNull) {
  std::unique_ptr<ModelData> m = ModelNew(kDefaults);
  // Takes the owner itself and leaves it null. Calling it again on that empty owner, or with
  // nullptr, does nothing.
  ModelFree(&m);
  EXPECT_EQ(m, nullptr);
  ModelFree(&m);
  ModelFree(nullptr);
}

}  // namespace
}  // namespace KXL
