#include "anim2d/bone_mesh_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using KXL::BoneMesh2D;
using KXL::BoneMesh2DKey;
using KXL::BoneMeshTable;

// A loaded mesh of `bones` bones at rest at the origin, without keys, whose
// vertices are given with their skin.
struct Rig {
  std::unique_ptr<BoneMeshTable> table = std::make_unique<BoneMeshTable>();
  BoneMesh2D* mesh = nullptr;

  explicit Rig(int bones) {
    auto m = KXL::KXB_Create();
    m->BoneCount = bones;
    for (int b = 0; b < bones; ++b) {
      m->Bones[b].RestScaleX = m->Bones[b].RestScaleY = 1.0f;
      m->Bones[b].Lists.assign(1, KXL::BoneMesh2DKeyList{0, 0});
    }
    mesh = m.get();
    table->Install(0, std::move(m), "rig.KXB");
  }
  void Keys(int bone, const std::vector<BoneMesh2DKey>& keys) {
    mesh->Bones[bone].Lists[0] = KXL::BoneMesh2DKeyList{int32_t(mesh->Keys.size()), int32_t(keys.size())};
    mesh->Keys.insert(mesh->Keys.end(), keys.begin(), keys.end());
  }
  void Vertex(float x, float y, uint16_t b0, uint16_t b1, float w) {
    mesh->Vertices.push_back({x, y});
    mesh->Skin.push_back({b0, b1, w, 0});
  }
  KXL::KxbPoint Skinned(size_t v) {
    table->SkinAll();
    return mesh->Skinned[v];
  }
};

BoneMesh2DKey At(float x, float y, float angle = 0.0f) { return BoneMesh2DKey{0, x, y, angle, 1.0f, 1.0f}; }

TEST(BoneMeshSkinning, WeightsBlendTwoBonesOrFollowTheFirst) {
  struct Case {
    float weight;
    float x;
  };
  // Bone 1 keeps the vertex at (0, 0), bone 2 moves it to (100, 0).
  const Case cases[] = {{0.25f, 75.0f}, {0.5f, 50.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {-0.5f, 0.0f}, {1.5f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    Rig rig(3);
    rig.Keys(2, {At(100, 0)});
    rig.Vertex(0, 0, 1, 2, c.weight);
    const KXL::KxbPoint p = rig.Skinned(0);
    EXPECT_EQ(p.X, c.x);
    EXPECT_EQ(p.Y, 0.0f);
  }
}

TEST(BoneMeshSkinning, RestPoseAndBindOrigins) {
  Rig rig(2);
  rig.mesh->Bones[1].RestX = 50.0f;
  rig.mesh->Bones[1].RestY = -10.0f;
  rig.Vertex(60, 0, 1, 0, 1.0f);
  // At rest a vertex stays where the file put it.
  EXPECT_EQ(rig.Skinned(0).X, 60.0f);
  EXPECT_EQ(rig.Skinned(0).Y, 0.0f);
  // A quarter turn of the bone swings the vertex about the bone's origin,
  // clockwise on the screen: (10, 10) from the origin goes to (-10, 10).
  rig.Keys(1, {At(0, 0, 90.0f)});
  const KXL::KxbPoint p = rig.Skinned(0);
  EXPECT_NEAR(p.X, 40.0f, 1e-4f);
  EXPECT_NEAR(p.Y, 0.0f, 1e-4f);
}

TEST(BoneMeshSkinning, OnlyLowerIndexParentsChain) {
  Rig rig(4);
  rig.Keys(1, {At(10, 0)});
  rig.Keys(2, {At(5, 0)});
  rig.Keys(3, {At(0, 7)});
  rig.mesh->Bones[2].Parent = 1;  // chained: 10 + 5
  rig.mesh->Bones[1].Parent = 3;  // higher index: not chained
  rig.Vertex(0, 0, 2, 0, 1.0f);
  rig.Vertex(0, 0, 1, 0, 1.0f);
  EXPECT_EQ(rig.Skinned(0).X, 15.0f);
  EXPECT_EQ(rig.mesh->Skinned[1].X, 10.0f);
  EXPECT_EQ(rig.mesh->Skinned[1].Y, 0.0f);
}

TEST(BoneMeshSkinning, BonesTheMeshDoesNotHaveMoveNothing) {
  Rig rig(2);
  rig.Keys(1, {At(30, 30)});
  rig.Vertex(5, 6, 7, 0, 1.0f);        // bone 7 of 2
  rig.Vertex(5, 6, 1, 65535, 0.5f);    // blended with a bone far beyond
  rig.Vertex(5, 6, 65535, 1, 0.0f);
  EXPECT_EQ(rig.Skinned(0).X, 5.0f);
  EXPECT_EQ(rig.mesh->Skinned[1].X, 20.0f);  // halfway between 35 and 5
  EXPECT_EQ(rig.mesh->Skinned[2].Y, 6.0f);
  // Nothing was written for the missing bones.
  EXPECT_EQ(rig.table->Current(0, 7).m[0][0], 1.0f);
  EXPECT_EQ(rig.table->Current(0, 7).m[3][0], 0.0f);
}

TEST(BoneMeshKeys, NoKeyOneKeyAndSegments) {
  Rig rig(3);
  rig.Keys(1, {At(4, 5, 6)});
  rig.Keys(2, {BoneMesh2DKey{0, 0, 0, 0, 1, 1}, BoneMesh2DKey{20, 40, 0, 0, 1, 1}});
  rig.mesh->Motions[0].FrameCount = 40;
  rig.mesh->Frame = 10;
  rig.table->SkinAll();
  const KXL::BoneMesh2DBone* b = rig.mesh->Bones;
  EXPECT_EQ(b[0].X, 0.0f);  // no key: 0, 0, 0, 1, 1
  EXPECT_EQ(b[0].ScaleY, 1.0f);
  EXPECT_EQ(b[1].X, 4.0f);  // one key: held
  EXPECT_EQ(b[1].Angle, 6.0f);
  EXPECT_EQ(b[2].X, 20.0f);  // halfway, zero tangents from the looping neighbours
  rig.mesh->Frame = 30;      // the segment from the last key over the end
  rig.table->SkinAll();
  EXPECT_EQ(b[2].CurrentKey, 1);
  EXPECT_EQ(b[2].KeyFraction, 0.5f);
  EXPECT_EQ(b[2].X, 20.0f);

  // A motion without a list, or outside the table, leaves the bones at rest.
  for (int32_t motion : {1, 100, -1}) {
    rig.mesh->Motion = motion;
    rig.table->SkinAll();
    EXPECT_EQ(b[1].X, 0.0f) << motion;
    EXPECT_EQ(b[2].X, 0.0f) << motion;
  }
}

TEST(BoneMeshKeys, FrameClock) {
  auto mesh = KXL::KXB_Create();
  mesh->Motions[0].FrameCount = 4;
  KXL::KXB_FrameAdvance(mesh.get(), 2.5f);
  EXPECT_EQ(mesh->Frame, 2);
  EXPECT_EQ(mesh->Fraction, 0.5f);
  KXL::KXB_FrameAdvance(mesh.get(), 1.5f);
  EXPECT_EQ(mesh->Frame, 0);  // 4 wraps to 0
  mesh->Motion = 100;
  KXL::KXB_FrameAdvance(mesh.get(), 3.0f);
  EXPECT_EQ(mesh->Frame, 0);
}

std::vector<IDirect3DTexture9*> g_released;
void RecordRelease(IDirect3DTexture9* t) { g_released.push_back(t); }
IDirect3DTexture9* Fake(int n) {
  static char storage[8];
  return reinterpret_cast<IDirect3DTexture9*>(storage + n);
}

TEST(BoneMeshTable, SlotsOwnTheirMeshesAndTextures) {
  g_released.clear();
  {
    auto table = std::make_unique<BoneMeshTable>(RecordRelease);
    EXPECT_FALSE(table->Install(32, KXL::KXB_Create(), "x"));
    EXPECT_FALSE(table->Install(-1, KXL::KXB_Create(), "x"));
    EXPECT_FALSE(table->Reinstate(3, "x"));  // an empty slot stays empty
    EXPECT_FALSE(table->IsLoaded(3));

    ASSERT_TRUE(table->Install(3, KXL::KXB_Create(), "a.KXB"));
    EXPECT_TRUE(table->IsLoaded(3));
    EXPECT_STREQ(table->Mesh(3)->Name, "a.KXB");
    EXPECT_TRUE(table->TextureStore(3, 0, Fake(0), 64, 32));
    EXPECT_EQ(table->Mesh(3)->Textures[0].Width, 64);
    EXPECT_TRUE(table->TextureStore(3, 0, Fake(1), 8, 8));  // replaces and releases
    ASSERT_EQ(g_released.size(), 1u);
    EXPECT_EQ(g_released[0], Fake(0));
    EXPECT_FALSE(table->TextureStore(3, 256, Fake(2), 8, 8));
    EXPECT_EQ(g_released.back(), Fake(2));

    // A new mesh in a full slot frees the old one with its textures.
    table->Mesh(3)->DisplayMode = 0;
    ASSERT_TRUE(table->Install(3, KXL::KXB_Create(), "b.KXB"));
    EXPECT_EQ(g_released.back(), Fake(1));
    EXPECT_EQ(table->Texture(3, 0), nullptr);
    EXPECT_EQ(table->Mesh(3)->DisplayMode, 2);

    ASSERT_TRUE(table->Reinstate(3, "c.KXB"));
    EXPECT_STREQ(table->Mesh(3)->Name, "c.KXB");
    table->TextureStore(3, 9, Fake(3), 1, 1);
    table->SlotFree(3);
    EXPECT_EQ(table->Mesh(3), nullptr);
    EXPECT_FALSE(table->IsLoaded(3));
    EXPECT_EQ(g_released.back(), Fake(3));
    table->TextureStore(5, 1, Fake(4), 1, 1);  // a texture without a mesh still belongs to the slot
  }
  EXPECT_EQ(g_released.back(), Fake(4));  // released with the table
  EXPECT_EQ(g_released.size(), 5u);
  g_released.clear();
}

TEST(BoneMeshTable, EditingMeshDefaults) {
  auto mesh = KXL::KXB_Create(4096, 100);
  EXPECT_GE(mesh->Vertices.capacity(), 4096u);
  EXPECT_EQ(mesh->Vertices.size(), 0u);
  EXPECT_EQ(mesh->TextureCount, 1);
  EXPECT_EQ(mesh->GroupCount, 1);
  EXPECT_STREQ(mesh->Groups[12].Name, "グループ 12");
  EXPECT_EQ(mesh->Groups[0].DrawFlag, 4);
  EXPECT_STREQ(mesh->Bones[0].Name, "親ボーン");
  EXPECT_STREQ(mesh->Bones[7].Name, "ボーン_07");
  int32_t count;
  const BoneMesh2DKey* keys = mesh->KeysOf(127, 99, &count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(keys[0].ScaleX, 1.0f);
  EXPECT_EQ(mesh->BoneCount, 2);

  auto plain = KXL::KXB_Create();
  EXPECT_EQ(plain->TextureCount, 0);
  EXPECT_EQ(plain->Bones[1].Lists.size(), 0u);
  EXPECT_EQ(plain->Version, 2009000);
  EXPECT_STREQ(plain->Motions[0].Name, "モーション名");
  EXPECT_EQ(plain->Motions[99].FrameCount, 60);
  EXPECT_EQ(KXL::KXB_PosSet(plain.get(), 3, 4), 1);
  EXPECT_EQ(KXL::KXB_PosSet(nullptr, 3, 4), 0);
  EXPECT_EQ(KXL::KXB_RotSet(nullptr, 3), 0);
  EXPECT_EQ(KXL::KXB_ScaleSet(plain.get(), 2, 3), 1);
  EXPECT_EQ(plain->ScaleY, 3.0f);
}

}  // namespace
