// The 2D layers of the overlay on a real device: a 2D object, a bone mesh, an
// effect's sprite and particles loaded from files, drawn and read back.
#include "render/overlay_2d.h"

#include <gtest/gtest.h>

#include <direct.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "anim2d/anim2d_scene.h"
#include "app/animation_update.h"
#include "anim2d/bone_mesh_records.h"
#include "anim2d/effect_records.h"
#include "anim2d/obj2_records.h"
#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "support/d3d_fixture.h"
#include "support/image_fixtures.h"
#include "support/kxa_writer.h"
#include "support/kxb_writer.h"
#include "support/kxe_writer.h"
#include "support/log_capture.h"

namespace {

using KXL::KX;
using kxtest::Bytes;

// Fixture folder relative to the current directory, created in SetUp; every file written here is
// named as kDir plus a backslash and the file name.
constexpr char kDir[] = "overlay_2d_fixtures";
// Each Frame clears to this colour, so a pixel whose low 24 bits equal 0x102030 means nothing was
// drawn there.
constexpr D3DCOLOR kBack = 0xff102030;

// A w x h image of one opaque colour.
Bytes Plain(int w, int h, uint32_t rgb) {
  // Alpha is forced to 0xff on every pixel; for example, Plain(64, 32, 0xc86432) yields 2048
  // pixels of 0xffc86432.
  return kxtest::BmpFile24(w, h, std::vector<uint32_t>(size_t(w) * h, 0xff000000u | rgb));
}

class Overlay2DTest : public ::testing::Test {
 protected:
  // The window size matches the 1280 x 720 fixture and the scale is 1, so base coordinates equal
  // back-buffer pixels. Objects, meshes, effect instances and particles left over from an earlier
  // test are cleared so they cannot draw into this one.
  void SetUp() override {
    ASSERT_TRUE(fixture_.Ok());
    KXL::WindowWidth = 1280;
    KXL::WindowHeight = 720;
    // The screen scale the text font sets for this back buffer at start-up.
    KX.ScreenScaleX = KX.ScreenScaleY = 1.0f;
    _mkdir(kDir);
    KXL::Obj2Objects().Clear();
    KX.KXB_FreeAll();
    KXL::EffectStore& fx = KXL::Effects();
    while (fx.InstanceCount() > 0) fx.InstanceDelete(0);
    fx.Particles.Clear();
  }
  // Effects are not cleared here; the next SetUp clears them.
  void TearDown() override {
    KXL::Obj2Objects().Clear();
    KX.KXB_FreeAll();
  }

  // Clears the back buffer of the library's device, runs `draw` inside a
  // scene and reads pixels back.
  template <typename Draw>
  void Frame(Draw draw) {
    // Frame uses the library's global device, not fixture_, so when another device is installed it
    // draws and reads back through that one.
    IDirect3DDevice9* d = KXL::Device;
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBack, 1.0f, 0);
    ASSERT_TRUE(SUCCEEDED(d->BeginScene()));
    draw();
    d->EndScene();
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    ASSERT_TRUE(SUCCEEDED(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)));
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    // GetRenderTargetData needs a system-memory surface with the back buffer's size and format, so
    // the copy takes them from desc.
    ASSERT_TRUE(SUCCEEDED(d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                         D3DPOOL_SYSTEMMEM, &copy, nullptr)));
    ASSERT_TRUE(SUCCEEDED(d->GetRenderTargetData(back, copy)));
    D3DLOCKED_RECT locked;
    ASSERT_TRUE(SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)));
    width_ = int(desc.Width);
    pixels_.assign(size_t(desc.Width) * desc.Height, 0);
    // Rows are copied one at a time because Pitch may be wider than Width * 4. Four bytes per
    // pixel is assumed.
    for (UINT y = 0; y < desc.Height; ++y)
      std::memcpy(&pixels_[size_t(y) * desc.Width], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                  desc.Width * 4);
    copy->UnlockRect();
    copy->Release();
    back->Release();
  }
  // Alpha is masked off so checks compare RGB only; x and y are back-buffer pixels and are not
  // range-checked.
  uint32_t At(int x, int y) const { return pixels_[size_t(y) * width_ + x] & 0xffffff; }

  // A 2004050 file: one 64 x 32 texture of `rgb` with its centre at (32, 16)
  // and part 1 drawn with one key at the origin.
  int32_t ObjectLoad(uint32_t rgb) {
    EXPECT_TRUE(kxtest::FileWrite(std::string(kDir) + "\\part.bmp", Plain(64, 32, rgb)));
    kxtest::KxaFile f;
    f.textures = {{"part.bmp", 32, 16}};
    f.motions = {{1, "idle", 60}};
    kxtest::KxaPart part;
    part.name = "body";
    part.lists.push_back({{kxtest::KxaKey{}}, {}});
    f.parts = {part};
    EXPECT_TRUE(kxtest::FileWrite(std::string(kDir) + "\\object.KXA", kxtest::KxaBytes(f)));
    return KX.Obj2_Load(kDir, "object.KXA");
  }

  kxtest::D3DFixture fixture_{1280, 720};
  std::vector<uint32_t> pixels_;
  int width_ = 0;
};

// With the centre at (32, 16) and the position (100, 100), the quad spans 100-32..100+32 by
// 100-16..100+16. Probes sit 2 px inside and outside those edges.
TEST_F(Overlay2DTest, ObjectQuadCoversItsTextureRectangleAroundItsCentre) {
  const int32_t id = ObjectLoad(0xc86432);
  ASSERT_GE(id, 0);
  KXL::Obj2_PosSet(KX.Obj2_Get(id), 100, 100);
  KX.Obj2_UpdateAll();
  Frame([] { KX.Obj2_DrawAll(); });
  // Corners (68, 84) .. (132, 116).
  EXPECT_EQ(At(70, 86), 0xc86432u);
  EXPECT_EQ(At(130, 114), 0xc86432u);
  EXPECT_EQ(At(66, 86), kBack & 0xffffff);
  EXPECT_EQ(At(134, 114), kBack & 0xffffff);
  EXPECT_EQ(At(70, 118), kBack & 0xffffff);
  // A hidden object is not drawn, alone or with all.
  KX.Obj2_Get(id)->Visible = 0;
  Frame([&] {
    KX.Obj2_DrawAll();
    // Both draw paths run in one frame, so neither one may draw a hidden object.
    KXL::Obj2_Draw(KX.Obj2_Get(id));
  });
  EXPECT_EQ(At(100, 100), kBack & 0xffffff);
  KX.Obj2_Get(id)->Visible = 1;
  // No Obj2_UpdateAll follows this move; the test expects Obj2_Draw to use the new position
  // directly, and the clear in Frame removes the old image.
  KXL::Obj2_PosSet(KX.Obj2_Get(id), 400, 100);
  Frame([&] { KXL::Obj2_Draw(KX.Obj2_Get(id)); });
  EXPECT_EQ(At(400, 100), 0xc86432u);
  EXPECT_EQ(At(100, 100), kBack & 0xffffff);
}

// A 64 x 64 square of two triangles, on a white texture, in the
// group colour (200, 40, 100).
kxtest::KxbFile SquareMesh() {
  // The group colour 200, 40, 100 is 0xc82864 in the pixel checks below.
  kxtest::KxbFile f;
  f.vertices = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
  f.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  f.skin.assign(4, kxtest::KxbSkinEntry{});
  kxtest::KxbPolygonEntry quad;
  quad.corners = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}};
  f.polygons = {quad};
  f.textures = {{1, std::string(kDir) + "\\white.bmp"}};
  kxtest::KxbGroupEntry group;
  group.r = 200, group.g = 40, group.b = 100;
  f.groups = {group};
  f.motions = {{1, "still", 60}};
  kxtest::KxbBoneEntry root;
  root.lists = {{}};
  f.bones = {root};
  return f;
}

// The textures are released, then reloaded for a second device, and then drawn through it.
TEST_F(Overlay2DTest, TexturesOfObjectsAndMeshesLoadAgainForANewDevice) {
  const int32_t id = ObjectLoad(0x40c0a0);
  ASSERT_GE(id, 0);
  KXL::Obj2_PosSet(KX.Obj2_Get(id), 300, 300);
  KX.Obj2_UpdateAll();
  ASSERT_TRUE(kxtest::FileWrite(std::string(kDir) + "\\white.bmp", Plain(8, 8, 0xffffff)));
  const std::string mesh_file = std::string(kDir) + "\\square.KXB";
  ASSERT_TRUE(kxtest::FileWrite(mesh_file, kxtest::KxbBytes(SquareMesh())));
  ASSERT_EQ(KX.KXB_Load(5, mesh_file.c_str()), 1);
  // The square spans 600..664 by 200..264, so (620, 220) lies inside it.
  KXL::KXB_PosSet(KX.KXB_ObjectTable(5), 600, 200);
  KX.KXB_SkinAll();
  KXL::Anim2DTexturesRelease();
  EXPECT_EQ(KXL::Obj2Objects().StateGet(id)->Textures[0], nullptr);
  EXPECT_EQ(KXL::BoneMeshes().Texture(5, 0), nullptr);
  {
    // A second device stands in for the one made anew.
    kxtest::D3DFixture other(1280, 720);
    ASSERT_TRUE(other.Ok());
    // Constructing the second fixture is expected to install its device as KXL::Device; the owner
    // check below confirms that the reload used it.
    KXL::Anim2DTexturesReload(KXL::Device);
    IDirect3DTexture9* texture = KXL::Obj2Objects().StateGet(id)->Textures[0];
    ASSERT_NE(texture, nullptr);
    IDirect3DDevice9* owner = nullptr;
    texture->GetDevice(&owner);
    EXPECT_EQ(owner, other.Device());
    if (owner) owner->Release();
    ASSERT_NE(KXL::BoneMeshes().Texture(5, 0), nullptr);
    Frame([] {
      KX.Obj2_DrawAll();
      KXL::KxbPolygonDraw();
    });
    EXPECT_EQ(At(300, 300), 0x40c0a0u);
    EXPECT_EQ(At(620, 220), 0xc82864u);
    // The objects and meshes are freed while the second device still exists, before its fixture is
    // destroyed at the end of the block.
    KXL::Obj2Objects().Clear();
    KX.KXB_FreeAll();
  }
  // The second device is gone after the block, so the globals point back at fixture_ for TearDown
  // and later tests.
  KXL::Device = fixture_.Device();
  KXL::D3D = fixture_.D3D();
}

TEST_F(Overlay2DTest, BoneMeshPolygonsDrawAsTrianglesInTheGroupColourTimesTheMeshColour) {
  ASSERT_TRUE(kxtest::FileWrite(std::string(kDir) + "\\white.bmp", Plain(8, 8, 0xffffff)));
  kxtest::KxbFile f = SquareMesh();
  // A second group that is not drawn, holding a polygon over the first.
  kxtest::KxbGroupEntry hidden;
  // With draw_flag 0, this group's copy of the square must not be drawn, so only the first group's
  // two triangles count.
  hidden.draw_flag = 0;
  f.groups.push_back(hidden);
  kxtest::KxbPolygonEntry cover = f.polygons[0];
  cover.group = 1;
  f.polygons.push_back(cover);
  ASSERT_TRUE(kxtest::FileWrite(std::string(kDir) + "\\square.KXB", kxtest::KxbBytes(f)));
  const std::string file = std::string(kDir) + "\\square.KXB";
  ASSERT_EQ(KX.KXB_Load(3, file.c_str()), 1);
  KXL::BoneMesh2D* mesh = KX.KXB_ObjectTable(3);
  ASSERT_NE(mesh, nullptr);
  KXL::KXB_PosSet(mesh, 300, 200);
  KX.KXB_SkinAll();
  int32_t triangles = 0;
  Frame([&] { triangles = KXL::KxbPolygonDraw(); });
  EXPECT_EQ(triangles, 2);
  // At (300, 200), the square spans 300..364 by 200..264. The probes at 298 and 366 lie just
  // outside it.
  EXPECT_EQ(At(310, 210), 0xc82864u);
  EXPECT_EQ(At(360, 258), 0xc82864u);
  EXPECT_EQ(At(298, 210), kBack & 0xffffff);
  EXPECT_EQ(At(366, 210), kBack & 0xffffff);
  // The mesh colour scales the group colour by value / 255: 200, 40, 100 times 0.5 give 100, 20,
  // 50, which is 0x641432.
  mesh->ColourR = mesh->ColourG = mesh->ColourB = 127.5f;
  Frame([] { KXL::KxbPolygonDraw(); });
  EXPECT_EQ(At(330, 230), 0x641432u);
}

TEST_F(Overlay2DTest, EffectSpriteAndParticlesDrawAtTheirPartsPositions) {
  char cwd[MAX_PATH];
  ASSERT_NE(_getcwd(cwd, sizeof cwd), nullptr);
  // DataFolder is set to the current directory so the texture entry (kDir, "dot.bmp") resolves to
  // the file written below.
  std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s", cwd);
  ASSERT_TRUE(kxtest::FileWrite(std::string(kDir) + "\\dot.bmp", Plain(16, 16, 0xffffff)));
  kxtest::KxeFile f;
  f.frames = 60;
  f.textures = {{kDir, "dot.bmp"}};
  kxtest::KxePart sprite;
  sprite.type = 0;
  kxtest::KxeKey glow;
  glow.position = {500, 300, 0};
  glow.colour = {300, 255, 255, 255};  // only the low 8 bits of red count: 44
  sprite.keys = {glow};
  kxtest::KxePart emitter;
  emitter.type = 1;
  kxtest::KxeKey emit;
  emit.position = {700, 300, 0};
  emit.colour = {0, 255, 0, 255};
  // A period of 1 with a count of 3 releases three particles at the emitter's position.
  emit.period = 1;
  emit.count = 3;
  emitter.keys = {emit};
  f.parts = {sprite, emitter};
  ASSERT_TRUE(kxtest::FileWrite(std::string(kDir) + "\\spark.KXE", kxtest::KxeBytes(f)));

  const int32_t data = KX.Effect.DataCreate();
  ASSERT_EQ(KX.KXE_Load(data, kDir, "spark.KXE"), 0);
  ASSERT_GE(KX.Effect.DataGet(data)->Textures[0].Id, 0);
  const int32_t instance = KX.Effect.InstanceCreate(0);
  KX.Effect.InstanceGet(instance)->DataId = data;
  KX.Effect.InstanceSetup(instance);
  KXL::Anim2DUpdate(1.0f);  // spawns three particles, counted from the next tick
  KXL::Anim2DUpdate(1.0f);
  EXPECT_EQ(KXL::Effects().Particles.LiveCount(), 3);
  Frame([] {
    KXL::EffectSpriteDraw();
    KX.Effect.ParticlesDraw();
  });
  // A red value of 44 is 0x2c; green and blue stay 0xff on the white texture.
  EXPECT_EQ(At(500, 300), 0x2cffffu);
  EXPECT_EQ(At(700, 300), 0x00ff00u);
  // 12 px below the emitter lies outside the particles, and (600, 300) lies between the two parts.
  EXPECT_EQ(At(700, 312), kBack & 0xffffff);
  EXPECT_EQ(At(600, 300), kBack & 0xffffff);
}

// Runs here are ta/0 ×100, tb/0 ×10, tb/1, ta/0: four changes of texture or blend type, hence four
// calls.
TEST_F(Overlay2DTest, BatchDrawsEachRunOfOneTextureAndBlendTypeWithOneCall) {
  ASSERT_TRUE(kxtest::FileWrite(std::string(kDir) + "\\a.bmp", Plain(8, 8, 0xff0000)));
  ASSERT_TRUE(kxtest::FileWrite(std::string(kDir) + "\\b.bmp", Plain(8, 8, 0x0000ff)));
  const int32_t a = KX.TextureIdLoad((std::string(kDir) + "\\a.bmp").c_str());
  const int32_t b = KX.TextureIdLoad((std::string(kDir) + "\\b.bmp").c_str());
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  auto quad = [](IDirect3DTexture9* t, int32_t blend, int x) {
    // The fields are texture, blend type, the four corner x values, the four corner y values, and
    // a white colour, giving an 8 x 8 quad at x..x+8 by 10..18.
    return KXL::OverlayQuad{t, blend, {x, x + 8, x + 8, x}, {10, 10, 18, 18}, 0xffffffff};
  };
  IDirect3DTexture9* ta = KXL::Scene.TextureTable.TextureGet(a);
  IDirect3DTexture9* tb = KXL::Scene.TextureTable.TextureGet(b);
  int32_t calls = 0;
  Frame([&] {
    KXL::OverlayBatch batch(KXL::Device);
    // Quad i starts at x = 10 + 9i. The tb quads repeat i = 0..9 and cover them, reaching x = 99
    // at most, so quad 10 at 100..108 stays red.
    for (int i = 0; i < 100; ++i) batch.Add(quad(ta, 0, 10 + i * 9));
    for (int i = 0; i < 10; ++i) batch.Add(quad(tb, 0, 10 + i * 9));
    batch.Add(quad(tb, 1, 200));
    batch.Add(quad(ta, 0, 300));
    batch.Flush();
    calls = batch.Calls();
  });
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(At(14, 14), 0x0000ffu);   // the later quads cover the earlier ones
  EXPECT_EQ(At(104, 14), 0xff0000u);  // quad 10 of the first run
  // Red quads cover x = 304 whatever blend type the quad at 200 used.
  EXPECT_EQ(At(304, 14), 0xff0000u);
}

}  // namespace
