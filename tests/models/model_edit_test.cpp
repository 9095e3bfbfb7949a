/*
 * Tests the model editing functions: welding equal positions, colors and uvs, whole-model and
 * per-material copies, per-frame uv scrolling, the option setters, and the id-taking copy forms.
 * Face and Model build a ModelData by hand from literal arrays, giving each position a skin entry
 * that names its own index, so a test can see which source entry each kept value came from. The
 * id-taking forms read models through FakeGet, which reaches a 256-slot FakeStore through the
 * global g_store. The ModelById fixture sets g_store in SetUp and clears it in TearDown, so
 * FakeGet may only run between the two, and every id it is given is logged for later checks.
 */
#include "models/model_edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace KXL {
namespace {

// Every model here is made from these same defaults; the tests rely on what a new model then
// holds, such as Version 2009000, Subdivision 4, Lighting 1, Rebuild 1 and its first material's
// default name.
const ModelDefaults kDefaults = {"", false};

// The corner count is stored as a byte; callers here pass three or four corners, and each corner
// literal puts Position first.
ModelFace Face(std::vector<ModelCorner> corners, int32_t material = 0) {
  ModelFace f{};
  f.CornerCount = uint8_t(corners.size());
  for (size_t c = 0; c < corners.size(); ++c) f.Corners[c] = corners[c];
  f.Material = material;
  return f;
}

// Gives the model exactly one normal, (0, 0, 1), and sizes the skinned arrays to the position
// count, so the weld and copy code find every per-position array as long as PositionCount.
std::unique_ptr<ModelData> Model(std::vector<Vec3> positions, std::vector<ModelColor> colors,
                                 std::vector<ModelUv> uvs, std::vector<ModelFace> faces) {
  std::unique_ptr<ModelData> m = ModelNew(kDefaults);
  m->PositionCount = int32_t(positions.size());
  m->ColorCount = int32_t(colors.size());
  m->UvCount = int32_t(uvs.size());
  m->NormalCount = 1;
  m->Normals.assign(1, Vec3{0, 0, 1});
  m->Skin.resize(positions.size());
  // Bone0 holds the position's own index, so after a weld Skin[k].Bone0 names the source position
  // that kept entry k was read from.
  for (size_t i = 0; i < positions.size(); ++i) m->Skin[i] = ModelSkin{uint8_t(i), 0, 1.0f, 0};
  m->Positions = positions;
  m->Colors = colors;
  m->Uvs = uvs;
  m->SkinnedPositions.resize(positions.size());
  m->SkinnedNormals.resize(positions.size());
  m->Faces = faces;
  m->FaceCount = int32_t(faces.size());
  return m;
}

TEST(ModelWeld, SharesExactlyEqualValuesInOrderOfFirstUse) {
  const float zero = 0.0f, next = std::nextafter(1.0f, 2.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Positions 0 and 2 are equal; 3 differs from 1 in its last bit; 4 is -0.0
  // against 5's 0.0; 6 and 7 hold a NaN.
  auto m = Model({{1, 1, 1}, {1, 0, 0}, {1, 1, 1}, {next, 0, 0}, {-zero, 0, 0}, {zero, 0, 0},
                  {nan, 0, 0}, {nan, 0, 0}},
                 {{1, 2, 3, 4}, {1, 2, 3, 4}, {5, 6, 7, 8}}, {{0.5f, 0.5f}, {0.5f, 0.5f}},
                 {Face({{2, 0, 2, 1}, {1, 0, 0, 0}, {0, 0, 1, 1}}, 3),
                  Face({{3, 0, 0, 0}, {4, 0, 0, 0}, {5, 0, 0, 0}, {6, 0, 0, 0}}),
                  Face({{7, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}}),
                  Face({{7, 0, 0, 0}, {7, 0, 0, 0}, {0, 0, 0, 0}})});
  // These corners are pinned to normal 0, the only normal the model has.
  m->Faces[1].Corners[2].Normal = 0;
  m->Faces[0].Corners[1].Normal = 0;
  // Trace of the positions corners read, face by face: 2,1,0 give 0,1,0; 3,4,5,6 give 2,3,3,4
  // because -0.0 == 0.0; 7,0,1 give 5,0,1; 7,7,0 give 6,7,0. That makes eight kept positions.
  ASSERT_TRUE(ModelWeld(m.get()));

  // First use: 2 (== 0), 1, 3, 4 (== 5), 6, 7, and 7 twice more: a NaN is new
  // each time, even when read again from the same entry.
  ASSERT_EQ(m->PositionCount, 8);
  EXPECT_EQ(m->Positions[0].x, 1.0f);
  EXPECT_EQ(m->Positions[1].x, 1.0f);
  EXPECT_EQ(m->Positions[2].x, next);
  EXPECT_TRUE(std::signbit(m->Positions[3].x));  // the first of the two zeros
  // New entries 4 and 5 come from source 6 and 7; the later reads of 7 become entries 6 and 7.
  EXPECT_TRUE(std::isnan(m->Positions[4].x));
  EXPECT_TRUE(std::isnan(m->Positions[5].x));
  // A kept position brings the skin of the position it was first read from.
  EXPECT_EQ(m->Skin[0].Bone0, 2);
  // Kept entry 2 was first read from source position 3.
  EXPECT_EQ(m->Skin[2].Bone0, 3);
  const int32_t expected[4][4] = {{0, 1, 0, -1}, {2, 3, 3, 4}, {5, 0, 1, -1}, {6, 7, 0, -1}};
  for (int f = 0; f < 4; ++f) {
    for (int c = 0; c < m->Faces[size_t(f)].CornerCount; ++c) {
      EXPECT_EQ(m->Faces[size_t(f)].Corners[c].Position, expected[f][c]) << f << " " << c;
    }
  }
  // Welding rewrites only indices, so the face keeps its material.
  EXPECT_EQ(m->Faces[0].Material, 3);
  // The third corner field is the color: corner 0 first uses color 2 ({5,6,7,8}), which becomes
  // entry 0, and colors 0 and 1 are equal, so both collapse into entry 1.
  EXPECT_EQ(m->ColorCount, 2);
  EXPECT_EQ(m->Colors[0].r, 5.0f);
  EXPECT_EQ(m->Faces[0].Corners[0].Color, 0);
  EXPECT_EQ(m->Faces[0].Corners[1].Color, 1);
  EXPECT_EQ(m->Faces[0].Corners[2].Color, 1);
  EXPECT_EQ(m->Faces[2].Corners[0].Color, 1);
  // Both uvs are equal, so only one is kept.
  EXPECT_EQ(m->UvCount, 1);
  EXPECT_EQ(m->Faces[0].Corners[0].Uv, 0);
  // Normal indices stay; the normals are computed again.
  EXPECT_EQ(m->NormalCount, 1);
  EXPECT_EQ(m->Faces[0].Corners[0].Normal, 0);
  // A null model is refused.
  EXPECT_FALSE(ModelWeld(nullptr));
}

// Position 1 equals position 0, so the weld keeps three of the four positions, and the second
// face's first corner is moved to entry 0.
TEST(ModelWeld, KeepsThePreallocatedArraysLength) {
  // The first value is the length of the position array, which must still be 50 after the weld
  // shrinks PositionCount.
  const ModelPreallocation room = {50, 8};
  std::unique_ptr<ModelData> m = ModelNew(kDefaults, &room);
  m->Positions[0] = m->Positions[1] = Vec3{0, 0, 0};
  m->Positions[2] = Vec3{1, 0, 0};
  m->Positions[3] = Vec3{0, 1, 0};
  m->PositionCount = 4;
  // One color and one uv, so the corners' zero indices are in range.
  m->ColorCount = m->UvCount = 1;
  m->Faces.push_back(Face({{0, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}}));
  m->Faces.push_back(Face({{1, 0, 0, 0}, {3, 0, 0, 0}, {2, 0, 0, 0}}));
  m->FaceCount = 2;
  ASSERT_TRUE(ModelWeld(m.get()));
  EXPECT_EQ(m->PositionCount, 3);
  EXPECT_EQ(m->Positions.size(), 50u);
  EXPECT_EQ(m->Faces[1].Corners[0].Position, 0);
  // The two faces hold the same triangle wound opposite ways, so their normals sum to zero at the
  // shared positions.
  EXPECT_EQ(m->SkinnedNormals[0].z, 0.0f);  // opposite faces cancel
}

// Run with reallocate both false and true: without it the destination arrays need only be long
// enough, while with it the position array ends at exactly three entries.
TEST(ModelDataCopy, CopiesTheListedFieldsAndGrowsTheDestination) {
  auto src = Model({{1, 2, 3}, {4, 5, 6}}, {{1, 1, 1, 1}}, {{0, 1}},
                   {Face({{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}}, 1)});
  src->Version = 2008000;
  std::strcpy(src->FileName, "src.kxp");
  src->Materials.resize(3);
  src->MaterialCount = 3;
  std::strcpy(src->Materials[2].Name, "third");
  src->Materials[2].SubMesh.VertexCount = 1;
  src->Materials[2].SubMesh.Positions = {{7, 7, 7}};
  ModelMotionsResize(&src->Motions, 2);
  std::strcpy(src->Motions[1].Name, "run");
  src->BoneCount = 3;
  std::strcpy(src->Bones[2].Name, "arm");
  // Two key lists of three identity keys each, so the copy has nested vectors to carry over.
  src->Bones[2].KeyLists.assign(2, std::vector<BoneKey>(3, kBoneKeyIdentity));
  src->Subdivision = 9;
  src->Lighting = 0;
  src->ShadowKind = 3;
  src->VbType = VB_TYPE::HLSL;
  src->Rebuild = 0;
  src->Billboard = 1;
  src->ExtraSix[5] = 42;

  for (bool reallocate : {false, true}) {
    std::unique_ptr<ModelData> dst = ModelNew(kDefaults);
    ModelDataCopy(src.get(), dst.get(), reallocate);
    EXPECT_EQ(dst->Version, 2008000);
    EXPECT_STREQ(dst->FileName, "src.kxp");
    ASSERT_EQ(dst->PositionCount, 2);
    ASSERT_GE(dst->Positions.size(), 2u);
    EXPECT_EQ(dst->Positions[1].z, 6.0f);
    EXPECT_GE(dst->Skin.size(), 2u);
    EXPECT_GE(dst->SkinnedNormals.size(), 2u);
    if (reallocate) {
      EXPECT_EQ(dst->Positions.size(), 3u);
    }
    ASSERT_EQ(dst->FaceCount, 1);
    EXPECT_EQ(dst->Faces[0].Material, 1);
    ASSERT_EQ(dst->MaterialCount, 3);
    EXPECT_STREQ(dst->Materials[2].Name, "third");
    EXPECT_EQ(dst->Materials[2].SubMesh.Positions[0].y, 7.0f);
    ASSERT_EQ(dst->Motions.size(), 2u);
    EXPECT_STREQ(dst->Motions[1].Name, "run");
    EXPECT_EQ(dst->BoneCount, 3);
    EXPECT_STREQ(dst->Bones[2].Name, "arm");
    EXPECT_EQ(dst->Bones[2].KeyLists.size(), 2u);
    EXPECT_EQ(dst->VbType, VB_TYPE::HLSL);
    EXPECT_EQ(dst->Billboard, 1);
    EXPECT_EQ(dst->ExtraSix[5], 42u);
    // Not copied.
    EXPECT_EQ(dst->Rebuild, 1);
    EXPECT_EQ(dst->Subdivision, 4);
    EXPECT_EQ(dst->Lighting, 1);
    EXPECT_EQ(dst->ShadowKind, 0);
  }
  // A null source and a copy onto itself must return without harm; the self-copy leaves the two
  // positions in place.
  ModelDataCopy(nullptr, src.get(), true);
  ModelDataCopy(src.get(), src.get(), true);
  EXPECT_EQ(src->PositionCount, 2);
}

// The source has two materials and a new destination has one, so source index 2 or -1 and
// destination index 1 are refused, as is a null model.
TEST(ModelMaterialCopy, RefusesIndicesOutsideEitherModel) {
  std::unique_ptr<ModelData> a = ModelNew(kDefaults), b = ModelNew(kDefaults);
  a->Materials.resize(2);
  std::strcpy(a->Materials[1].Name, "copied");
  a->Materials[1].UvScroll = 1;
  a->Materials[1].ScrollOffsetU = 0.25;
  a->Materials[1].SubMesh.VertexCount = 2;
  a->Materials[1].SubMesh.Positions = {{1, 1, 1}, {2, 2, 2}};
  EXPECT_FALSE(ModelMaterialCopy(a.get(), 2, b.get(), 0));
  EXPECT_FALSE(ModelMaterialCopy(a.get(), -1, b.get(), 0));
  EXPECT_FALSE(ModelMaterialCopy(a.get(), 1, b.get(), 1));
  EXPECT_FALSE(ModelMaterialCopy(nullptr, 0, b.get(), 0));
  // Still the default name: none of the refused calls wrote anything.
  EXPECT_STREQ(b->Materials[0].Name, "グループ");
  ASSERT_TRUE(ModelMaterialCopy(a.get(), 1, b.get(), 0));
  EXPECT_STREQ(b->Materials[0].Name, "copied");
  EXPECT_EQ(b->Materials[0].ScrollOffsetU, 0.25);
  ASSERT_EQ(b->Materials[0].SubMesh.Positions.size(), 2u);
  // The copy owns its arrays.
  a->Materials[1].SubMesh.Positions[1].x = 9;
  EXPECT_EQ(b->Materials[0].SubMesh.Positions[1].x, 2.0f);
}

// Each call adds speed times 0.001 to the offset: three calls give 3 * 2.0 * 0.001 = 0.006 for U
// and 3 * -0.5 * 0.001 = -0.0015 for V. A UvScroll of 2 does not scroll.
TEST(ModelUvScroll, ScrollsOnlyMaterialsMarkedOne) {
  std::unique_ptr<ModelData> m = ModelNew(kDefaults);
  m->Materials.resize(3);
  m->Materials[0].UvScroll = 1;
  m->Materials[0].ScrollSpeedU = 2.0f;
  m->Materials[0].ScrollSpeedV = -0.5f;
  m->Materials[1].UvScroll = 2;
  m->Materials[1].ScrollSpeedU = 2.0f;
  m->Materials[2].UvScroll = 1;  // beyond MaterialCount, still in the array
  m->Materials[2].ScrollSpeedU = 0.1f;
  for (int i = 0; i < 3; ++i) ModelUvScroll(m.get());
  EXPECT_DOUBLE_EQ(m->Materials[0].ScrollOffsetU, 0.006);
  EXPECT_DOUBLE_EQ(m->Materials[0].ScrollOffsetV, -0.0015);
  EXPECT_EQ(m->Materials[1].ScrollOffsetU, 0.0);
  // Accumulated in double from the float speed.
  EXPECT_DOUBLE_EQ(m->Materials[2].ScrollOffsetU, 3 * double(0.1f) * 0.001);
  // The float product would differ, which shows that the sum is taken in double.
  EXPECT_NE(m->Materials[2].ScrollOffsetU, double(3 * (0.1f * 0.001f)));
  // A null model is ignored.
  ModelUvScroll(nullptr);
}

TEST(ModelOptions, SettersStoreTheByteAndRefuseNull) {
  std::unique_ptr<ModelData> m = ModelNew(kDefaults);
  EXPECT_TRUE(ModelLightingSet(m.get(), 0));
  EXPECT_EQ(m->Lighting, 0);
  EXPECT_TRUE(ModelNormalRecalcSet(m.get(), 0));
  EXPECT_EQ(m->NormalRecalc, 0);
  // Null is refused with false and nothing is written.
  EXPECT_FALSE(ModelLightingSet(nullptr, 1));
  EXPECT_FALSE(ModelNormalRecalcSet(nullptr, 1));
}

TEST(ModelOptions, OutlineSettersStoreTheirValuesAndRefuseNull) {
  std::unique_ptr<ModelData> m = ModelNew(kDefaults);
  EXPECT_TRUE(ModelImmediateDrawSet(m.get(), 1));
  EXPECT_EQ(m->ImmediateDraw, 1);
  EXPECT_TRUE(ModelNormalOffsetSet(m.get(), 2.5f));
  EXPECT_EQ(m->NormalOffset, 2.5f);
  EXPECT_FALSE(ModelImmediateDrawSet(nullptr, 1));
  EXPECT_FALSE(ModelNormalOffsetSet(nullptr, 2.0f));
}

// A model table of 256 entries for the id-taking forms, recording every id
// it is asked for.
struct FakeStore {
  // Null slots stand for empty ids.
  std::unique_ptr<ModelData> models[256];
  std::vector<int32_t> asked;
};
FakeStore* g_store = nullptr;

// Logs the id before the range check, so even an id the getter refuses shows in the log.
ModelData* FakeGet(int32_t id) {
  g_store->asked.push_back(id);
  // Indexing with an id the caller should have refused is the fault looked
  // for: record it and answer as an empty slot.
  if (id < 0 || id > 255) return nullptr;
  return g_store->models[id].get();
}

class ModelById : public ::testing::Test {
 protected:
  // Slot 0 is the source, with one position and a first material named "source"; slot 3 is a fresh
  // destination; every other slot is empty.
  void SetUp() override {
    g_store = &store;
    store.models[0] = ModelNew(kDefaults);
    store.models[0]->Version = 2005000;
    store.models[0]->PositionCount = 1;
    store.models[0]->Positions = {{1, 2, 3}};
    std::strcpy(store.models[0]->Materials[0].Name, "source");
    store.models[3] = ModelNew(kDefaults);
  }
  void TearDown() override { g_store = nullptr; }
  // Id 3 still as new: nothing was written into it.
  void ExpectUntouched() {
    EXPECT_EQ(store.models[3]->Version, 2009000);
    EXPECT_EQ(store.models[3]->PositionCount, 0);
    EXPECT_STREQ(store.models[3]->Materials[0].Name, "グループ");
  }
  // True if any logged id lies outside 0..255, which means the copy code handed the getter an id
  // it should have refused first.
  bool AskedOutOfRange() const {
    for (int32_t id : store.asked)
      if (id < 0 || id > 255) return true;
    return false;
  }
  FakeStore store;
};

TEST_F(ModelById, CopyRefusesIdsOutsideTheTableAndAMissingSource) {
  struct Case {
    int32_t src, dst;
    bool result;
  };
  // 1 and 2 are empty slots.
  const Case cases[] = {{0, 256, false}, {0, -1, false},         {-1, 3, false},
                        {256, 3, false}, {INT32_MIN, 3, false}, {1, 3, false},
                        {0, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.src << " -> " << c.dst);
    EXPECT_EQ(ModelCopyById(FakeGet, c.src, c.dst, true), c.result);
    ExpectUntouched();
  }
  // Every out-of-table id must be refused before the getter is asked for it.
  EXPECT_FALSE(AskedOutOfRange());
  // A null getter is refused.
  EXPECT_FALSE(ModelCopyById(nullptr, 0, 3, true));
  // Without reallocation the copy still carries the version, the position and the first material's
  // name into slot 3.
  ASSERT_TRUE(ModelCopyById(FakeGet, 0, 3, false));
  EXPECT_EQ(store.models[3]->Version, 2005000);
  ASSERT_EQ(store.models[3]->PositionCount, 1);
  EXPECT_EQ(store.models[3]->Positions[0].z, 3.0f);
  EXPECT_STREQ(store.models[3]->Materials[0].Name, "source");
}

TEST_F(ModelById, MaterialCopyRefusesBadIdsAndMaterialsWithoutAWrite) {
  struct Case {
    int32_t src, src_material, dst, dst_material;
  };
  const Case refused[] = {{0, 0, 256, 0}, {-1, 0, 3, 0}, {0, 0, 2, 0},
                          {1, 0, 3, 0},   {0, 1, 3, 0},  {0, 0, 3, -1}};
  for (const Case& c : refused) {
    SCOPED_TRACE(::testing::Message() << c.src << "/" << c.src_material << " -> " << c.dst << "/"
                                      << c.dst_material);
    EXPECT_FALSE(ModelMaterialCopyById(FakeGet, c.src, c.src_material, c.dst, c.dst_material));
    ExpectUntouched();
  }
  EXPECT_FALSE(AskedOutOfRange());
  ASSERT_TRUE(ModelMaterialCopyById(FakeGet, 0, 0, 3, 0));
  EXPECT_STREQ(store.models[3]->Materials[0].Name, "source");
}

}  // namespace
}  // namespace KXL
