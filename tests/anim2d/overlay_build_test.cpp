// The records the overlay draws: bone-mesh triangles, effect sprites and
// effect-driven 2D objects, particle quads, and the rotated texture corners.
#include "anim2d/overlay_build.h"

#include <gtest/gtest.h>

#include <memory>

#include "anim2d/effect_test_support.h"
#include "anim2d/obj2_test_support.h"

namespace {

using kxtest::FakeTexture;

TEST(ScaleRotateCornersTest, TurnsAboutTheCentreClockwiseWithTruncatedTerms) {
  int32_t x[4], y[4];
  // Centre (100, 100), a 64 x 32 texture, no turn and scale 1: half extents 32 and 16 put corner 0
  // at (68, 84) and the opposite corner 2 at (132, 116).
  KXL::ScaleRotateCorners(100, 100, 64, 32, 0, 1, 1, x, y);
  EXPECT_EQ(x[0], 68);
  EXPECT_EQ(y[0], 84);
  EXPECT_EQ(x[2], 132);
  EXPECT_EQ(y[2], 116);
  // A quarter turn makes the 64 x 32 texture cover 32 x 64; its top-left
  // corner goes to the top right.
  KXL::ScaleRotateCorners(100, 100, 64, 32, 90, 1, 1, x, y);
  // Corner 0's offset (-32, -16) becomes (16, -32), so an offset (x, y) maps to (-y, x) with y
  // growing downwards.
  EXPECT_EQ(x[0], 116);
  EXPECT_EQ(y[0], 68);
  EXPECT_EQ(x[2], 84);
  EXPECT_EQ(y[2], 132);
  // Scale 2 across and 0.5 down about the origin: the half extent 5 gives corner 1 an x of 10 and
  // corner 2 a y of 2.5.
  KXL::ScaleRotateCorners(0, 0, 10, 10, 0, 2, 0.5f, x, y);
  EXPECT_EQ(x[1], 10);
  EXPECT_EQ(y[2], 2);  // 2.5 truncated
}

// A mesh of one 4-corner polygon in group 1 (group 0 hidden, with a polygon
// of its own) in slot 2, vertices skinned onto themselves.
struct MeshScene {
  std::unique_ptr<KXL::BoneMeshTable> table = std::make_unique<KXL::BoneMeshTable>();
  // Points into the table's slot 2 and stays valid only while that slot holds the mesh, which the
  // colour test ends with SlotFree.
  KXL::BoneMesh2D* mesh;

  MeshScene() {
    auto m = KXL::KXB_Create();
    m->Vertices = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    m->Skinned = m->Vertices;
    m->Skin.assign(4, KXL::KxbSkin{0, 0, 1.0f, 0});
    m->Uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m->Colours = {{10, 20, 30, 40}};
    // Each corner triple starts with the vertex index and then the colour index, as the tests that
    // break them show; the last field is the group.
    KXL::KxbPolygon quad{1, 4, {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}}, 1};
    KXL::KxbPolygon hidden{1, 3, {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}}, 0};
    // Hidden goes first, so the drawn quad is Polygons[1], the one the colour test edits.
    m->Polygons = {hidden, quad};
    m->GroupCount = 2;
    m->Groups[0].DrawFlag = 0;
    m->Groups[1].DrawFlag = 1;
    // Texture 0 of the group is the 8 x 8 fake texture stored for slot 2 below.
    m->Groups[1].Texture = 0;
    m->Groups[1].R = 200;
    m->Groups[1].G = 100;
    // Halving B in the multiplier test gives 25.5, truncated to 25.
    m->Groups[1].B = 51;
    m->Groups[1].A = 255;
    // The fraction of PosX is dropped in the corners: vertex x 10 plus 100.7 gives 110.
    m->PosX = 100.7f;
    m->PosY = 50;
    table->Install(2, std::move(m), "mesh");
    mesh = table->Mesh(2);
    table->TextureStore(2, 0, FakeTexture(1), 8, 8);
  }
  // When given, count receives the builder's return value, which the first test compares with the
  // vector's size.
  std::vector<KXL::OverlayTriangle> Build(int32_t* count = nullptr) {
    std::vector<KXL::OverlayTriangle> out;
    const int32_t n = KXL::KxbTrianglesBuild(*table, false, &out);
    if (count) *count = n;
    return out;
  }
};

TEST(KxbTrianglesBuildTest, FourCornersMakeTwoTrianglesOfTheVisibleGroup) {
  MeshScene s;
  int32_t count = 0;
  const auto t = s.Build(&count);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(t[0].Texture, FakeTexture(1));
  // (0, 1, 2) and (0, 2, 3), at the mesh position (truncated).
  EXPECT_EQ(t[0].Corners[1].X, 110);
  // The second triangle takes vertices 0, 2, 3: its corner 1 is vertex (10, 10) moved by (100.7,
  // 50), and its corner 2 is vertex (0, 10) with uv (0, 1).
  EXPECT_EQ(t[1].Corners[1].X, 110);
  EXPECT_EQ(t[1].Corners[1].Y, 60);
  EXPECT_EQ(t[1].Corners[2].X, 100);
  EXPECT_EQ(t[1].Corners[2].Y, 60);
  EXPECT_FLOAT_EQ(t[1].Corners[2].V, 1.0f);
  // With the mesh's defaults the corner colour is the group's RGBA unchanged.
  EXPECT_EQ(t[0].Corners[0].Colour, KXL::ColourPack(200, 100, 51, 255));
}

TEST(KxbTrianglesBuildTest, ColourFromMultipliersOrVertexColoursAndBadIndicesSkipThePolygon) {
  MeshScene s;
  // Multipliers of 127.5 halve each group channel with truncation: 200, 100, 51, 255 become 100,
  // 50, 25, 127.
  s.mesh->ColourR = s.mesh->ColourG = s.mesh->ColourB = s.mesh->ColourA = 127.5f;
  EXPECT_EQ(s.Build()[0].Corners[0].Colour, KXL::ColourPack(100, 50, 25, 127));
  // Mode 1 takes the corner's entry of Colours instead; multipliers of 255 leave (10, 20, 30, 40)
  // as it is.
  s.mesh->ColourMode = 1;
  s.mesh->ColourR = s.mesh->ColourG = s.mesh->ColourB = s.mesh->ColourA = 255;
  EXPECT_EQ(s.Build()[0].Corners[0].Colour, KXL::ColourPack(10, 20, 30, 40));
  s.mesh->Polygons[1].Corners[3].Colour = 1;  // no such colour
  // A bad colour index drops the whole quad, and the hidden group adds nothing, so no triangle
  // remains.
  EXPECT_TRUE(s.Build().empty());
  s.mesh->ColourMode = 0;  // colour indices are not used then
  EXPECT_EQ(s.Build().size(), 2u);
  // Vertex 4 is past the four vertices: the polygon is skipped even in colour mode 0.
  s.mesh->Polygons[1].Corners[2].Vertex = 4;
  EXPECT_TRUE(s.Build().empty());
  s.mesh->Polygons[1].Corners[2].Vertex = 2;
  // An empty slot yields an empty list rather than an error.
  s.table->SlotFree(2);
  EXPECT_TRUE(s.Build().empty());
}

// Only id 5 resolves, to fake texture 2 of 16 x 8; every other id reports no texture.
bool FakeLookup(int32_t id, IDirect3DTexture9** texture, float* w, float* h) {
  if (id != 5) return false;
  *texture = FakeTexture(2);
  *w = 16;
  *h = 8;
  return true;
}

// Scaling x and y by 10 makes any position that went through the projection stand apart from raw
// coordinates.
KXL::Vec3 Projected(const KXL::Vec3& p) { return KXL::Vec3{p.x * 10, p.y * 10, 0}; }

TEST(EffectSpritesBuildTest, SpriteColourKeepsOnlyTheLowBitsAndSkipsMissingTextures) {
  kxtest::EffectScene fx;
  KXL::EffectKey key = kxtest::EffectKeyAt(0);
  // Key position (20, 30) plus the instance at (100, 200) is (120, 230); less half the 16 x 8
  // texture this gives (112, 226), so the sprite's corners take no projection.
  key.Position = KXL::Vec3{20, 30, 0};
  // 300 keeps its low byte 44 and -1 becomes 255: out-of-range channels wrap rather than clamp.
  key.Colour = KXL::Float4{300, 255, -1, 255};
  key.BlendType = 1;
  fx.Part(KXL::kEffectSprite, {key});
  KXL::EffectStore::KeyTablesBuild(fx.Data());
  fx.Instance(100, 200);
  KXL::Obj2List objects;
  std::vector<KXL::OverlayQuad> out;
  KXL::EffectSpritesBuild(&fx.store, &objects, FakeLookup, Projected, &out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Colour, KXL::ColourPack(44, 255, 255, 255));
  EXPECT_EQ(out[0].BlendType, 0);  // sprites set no blend type
  EXPECT_EQ(out[0].X[0], 112);
  EXPECT_EQ(out[0].Y[0], 226);
  // A key naming no texture of the list (also a negative index) draws nothing.
  for (int32_t texture : {1, -1}) {
    fx.Data()->Parts[0].Keys[0].Texture = texture;
    out.clear();
    KXL::EffectSpritesBuild(&fx.store, &objects, FakeLookup, Projected, &out);
    EXPECT_TRUE(out.empty()) << texture;
  }
}

TEST(EffectSpritesBuildTest, ObjectPartPosesItsObjectInTheKeysBlendAndLeavesItHidden) {
  KXL::Obj2List objects;
  const int32_t id = objects.Create();
  KXL::Obj2Data* obj = objects.Get(id);
  // The object's texture is 64 x 32, and its centre (32, 16) is taken off the position in the
  // quads.
  kxtest::TextureGive(objects.StateGet(id), 0, 64, 32);
  obj->CentreX[0] = 32;
  obj->CentreY[0] = 16;
  obj->PartCount = 3;  // parts 1 and 2, each one quad

  kxtest::EffectScene fx;
  KXL::EffectKey key = kxtest::EffectKeyAt(10);
  key.BlendType = 1;
  key.Position = KXL::Vec3{5, 6, 0};
  const int32_t part = fx.Part(KXL::kEffectObject2D, {key});
  // Model links the part to the object; a zero Base leaves the key position as the only offset
  // from the instance.
  fx.Data()->Parts[size_t(part)].Model = id;
  fx.Data()->Parts[size_t(part)].Base = KXL::Vec3{0, 0, 0};
  KXL::EffectStore::KeyTablesBuild(fx.Data());
  const int32_t instance = fx.Instance(100, 100);

  std::vector<KXL::OverlayQuad> out;
  // Before the part's first key: hidden, not drawn.
  KXL::EffectSpritesBuild(&fx.store, &objects, FakeLookup, Projected, &out);
  EXPECT_TRUE(out.empty());
  // The effect pass leaves Visible at 0, so the ordinary object pass skips the object and only the
  // effect draws it.
  EXPECT_EQ(obj->Visible, 0);
  std::vector<KXL::Obj2Quad> ordinary;
  KXL::Obj2_DrawAllBuild(&objects, &ordinary);
  EXPECT_TRUE(ordinary.empty());

  // Frame 14 is four frames past the part's key at frame 10.
  fx.store.InstanceGet(instance)->Frame = 14;
  KXL::EffectSpritesBuild(&fx.store, &objects, FakeLookup, Projected, &out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(obj->Frame, 4);  // frames since the part's first key
  EXPECT_EQ(obj->Visible, 0);
  for (const KXL::OverlayQuad& q : out) EXPECT_EQ(q.BlendType, 1);
  // Key (5, 6) plus instance (100, 100) is (105, 106), less the centre (32, 16).
  EXPECT_EQ(out[0].X[0], 105 - 32);
  EXPECT_EQ(out[0].Y[0], 106 - 16);

  // Anchored: the projected instance position, 32 pixels up and left.
  fx.store.InstanceGet(instance)->Anchor = 1;
  out.clear();
  KXL::EffectSpritesBuild(&fx.store, &objects, FakeLookup, Projected, &out);
  ASSERT_EQ(out.size(), 2u);
  // The instance's (100, 100), projected by 10, is 1000.
  EXPECT_EQ(obj->PosX, 1000.0f - 32.0f);
  EXPECT_EQ(obj->PosY, 1000.0f - 32.0f);
}

TEST(ParticleQuadsBuildTest, QuadsOfTheSpritesWithTheirTexturesAndBlendTypes) {
  // Sprite 0 has id 5 and blend 1 at (100, 100); sprite 1 names id 7, which the lookup refuses;
  // sprite 2 sits at (50, 60), turned 90 with scale 2 across.
  std::vector<KXL::ParticleSprite> sprites = {{5, 1, 100, 100, 0, 1, 1, 0xff00ff00},
                                              {7, 0, 0, 0, 0, 1, 1, 0xffffffff},
                                              {5, 2, 50, 60, 90, 2, 1, 0x80ffffff}};
  std::vector<KXL::OverlayQuad> out;
  KXL::ParticleQuadsBuild(sprites, FakeLookup, &out);
  ASSERT_EQ(out.size(), 2u);  // texture 7 does not exist
  // Texture 5 is 16 x 8, so the unturned quad's corner 0 is (100 - 8, 100 - 4).
  EXPECT_EQ(out[0].X[0], 92);
  EXPECT_EQ(out[0].Y[0], 96);
  EXPECT_EQ(out[0].BlendType, 1);
  EXPECT_EQ(out[1].BlendType, 2);
  // The sprite's ARGB colour passes through unchanged.
  EXPECT_EQ(out[1].Colour, 0x80ffffffu);
  EXPECT_EQ(out[1].X[0], 54);  // 32 x 8 turned a quarter: (-16, -4) -> (4, -16)
  EXPECT_EQ(out[1].Y[0], 44);
}

}  // namespace
