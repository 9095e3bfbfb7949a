// Immediate drawing on Wine's Direct3D 9, read back from the back buffer: the
// blend table's exact values, primitives reaching where they should, texture
// quads and their ids, and the batching of many primitives.
#include "core/system/lib_scene.h"
#include "render/immediate_draw.h"

#include <d3dx9.h>

#include "render/frame_fixture.h"
#include "render/scene_render.h"
#include "render/draw_rules.h"

namespace {

using KXL::KX;

using kxtest::Rgb;

// Adds nothing to FrameTest. Each test renders one frame through Frame and then checks that
// frame's pixels with At, AtBase, LitNear and OtherIn.
class ImmediateDrawTest : public kxtest::FrameTest {};

// Draws a square of side `size` whose top-left corner is at base (x, y). The corners go top-left,
// top-right, bottom-right, bottom-left, all in one colour and alpha with UV 0. For example,
// Quad(100, 100, 80, ...) covers base x and y from 100 to 180.
void Quad(int x, int y, int size, int r, int g, int b, int a) {
  KX.QuadDraw(x, y, r, g, b, a, 0, 0, x + size, y, r, g, b, a, 0, 0, x + size, y + size, r, g, b, a, 0, 0,
              x, y + size, r, g, b, a, 0, 0);
}

TEST_F(ImmediateDrawTest, BlendTypesGiveTheTableValuesForOneQuadEach) {
  struct Case {
    int type;
    uint32_t rgb;
  };
  // Quad (200, 100, 100) at alpha 128 over (0, 0, 200).
  const Case cases[] = {{0, Rgb(100, 50, 150)}, {1, Rgb(100, 50, 250)}, {2, Rgb(0, 0, 150)},
                        {3, Rgb(200, 100, 255)}};
  // The source is (200, 100, 100) at alpha 128/255, about a half, over (0, 0, 200). Type 0 mixes
  // to (100, 50, 50 + 100). Type 1 adds the halved source to the back, giving blue 250. Type 2
  // takes it from the back: red 0 - 100 clamps to 0 and blue is 200 - 50. Type 3 adds the whole
  // source, so blue 300 clamps to 255.
  Frame([&] {
    KX.TextureStageSet(-1);
    for (const Case& c : cases) {
      KX.BlendTypeSet(c.type);
      // Each type gets its own column at x = 100 + 100 * type, so the four quads never overlap.
      Quad(100 + 100 * c.type, 100, 80, 200, 100, 100, 128);
    }
    // The type applies to one quad: the next one blends as type 0.
    KX.BlendTypeSet(1);
    Quad(100, 300, 80, 200, 100, 100, 128);
    Quad(200, 300, 80, 200, 100, 100, 128);
    // Triangles ignore the type and leave it for the next quad.
    KX.BlendTypeSet(1);
    KX.TriangleDraw(300, 300, 200, 100, 100, 128, 0, 0, 380, 300, 200, 100, 100, 128, 0, 0, 300, 380, 200,
                    100, 100, 128, 0, 0);
    Quad(400, 300, 80, 200, 100, 100, 128);
  });
  // 140 + 100 * type is the middle of that type's 80-wide quad.
  for (const Case& c : cases) EXPECT_EQ(AtBase(140 + 100 * c.type, 140), c.rgb) << "type " << c.type;
  // The first quad after BlendTypeSet(1) adds.
  EXPECT_EQ(AtBase(140, 340), Rgb(100, 50, 250));
  // The quad after that one is back to type 0.
  EXPECT_EQ(AtBase(240, 340), Rgb(100, 50, 150));
  // The triangle blends as type 0 even though type 1 was set before it.
  EXPECT_EQ(AtBase(310, 310), Rgb(100, 50, 150));
  // The type set before the triangle is still pending, so it reaches this quad.
  EXPECT_EQ(AtBase(440, 340), Rgb(100, 50, 250));
  // The last quad used up the type, so it reads 0 after the frame.
  EXPECT_EQ(KX.BlendTypeGet(), 0);
}

TEST_F(ImmediateDrawTest, PrimitivesLandWhereTheBaseScreenPutsThem) {
  Frame([] {
    KX.TextureStageSet(-1);
    KX.BoxDraw(700, 100, 900, 200, 0, 255, 255, 255);
    // Only the low 8 bits of a channel count: red 256 is black.
    Quad(400, 100, 60, 256, 0, 0, 255);
    KX.PointDraw(600, 150, 255, 255, 0, 255, 0, 0);
    // The line runs from the base screen's top-left corner (0, 0) to (1280, 720).
    KX.LineDraw(0, 0, 255, 255, 255, 255, 0, 0, 1280, 720, 255, 255, 255, 255, 0, 0);
  });
  const uint32_t back = Rgb(0, 0, 200);
  const uint32_t cyan = Rgb(0, 255, 255);
  // The box: its edges lit, its inside clean.
  EXPECT_TRUE(LitNear(800, 100, cyan));
  EXPECT_TRUE(LitNear(800, 200, cyan));
  EXPECT_TRUE(LitNear(700, 150, cyan));
  EXPECT_TRUE(LitNear(900, 150, cyan));
  // The inside is inset by two back-buffer pixels so that edge pixels, which may round either way,
  // are not counted.
  EXPECT_EQ(OtherIn(Sx(700) + 2, Sy(100) + 2, Sx(900) - 2, Sy(200) - 2, back), 0);
  // The middle of the quad drawn at 400 with side 60.
  EXPECT_EQ(AtBase(430, 130), Rgb(0, 0, 0));
  EXPECT_TRUE(LitNear(600, 150, Rgb(255, 255, 0)));
  // The diagonal reaches the far corner of the back buffer.
  EXPECT_GT(OtherIn(static_cast<int>(width_) - 3, static_cast<int>(height_) - 3, static_cast<int>(width_),
                    static_cast<int>(height_), back),
            0);
}

TEST_F(ImmediateDrawTest, OnAHalfSizeBackBufferTheDiagonalEndsAtItsCorner) {
  // Shrinking the back buffer and resetting the device changes the back-buffer size.
  // WindowSizeUpdate then rescales: 640 / 1280 gives the 0.5 checked below.
  KXL::PresentParams.BackBufferWidth = 640;
  KXL::PresentParams.BackBufferHeight = 360;
  ASSERT_EQ(KXL::DeviceReset(), D3D_OK);
  KX.WindowSizeUpdate();
  KX.TextFontCreate(1.0f);
  EXPECT_EQ(KX.ScreenScaleX, 0.5f);
  EXPECT_EQ(KX.ScreenScaleY, 0.5f);
  Frame([] {
    KX.TextureStageSet(-1);
    KX.LineDraw(0, 0, 255, 255, 255, 255, 0, 0, 1280, 720, 255, 255, 255, 255, 0, 0);
  });
  ASSERT_EQ(width_, 640u);
  const uint32_t back = Rgb(0, 0, 200);
  // The line's end must reach the last four columns and rows of the 640 x 360 buffer.
  EXPECT_GT(OtherIn(636, 356, 640, 360, back), 0);
  // The line passes through the middle (320, 180).
  EXPECT_GT(OtherIn(318, 178, 322, 182, back), 0);
  // At x < 200 the line is above y = 200 * 360 / 640 = 112.5, so rows 300 to 360 hold only the
  // background.
  EXPECT_EQ(OtherIn(0, 300, 200, 360, back), 0);  // nothing below the diagonal
}

TEST_F(ImmediateDrawTest, TexturesShowTheirQuadrantsAndTurnedFootprints) {
  const uint32_t quadrant[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
  // Index (y / 32) * 2 + x / 32 chooses the quadrant. For example, texel (10, 40) gives 2, which
  // is blue. Colours are ARGB with alpha 255.
  const int32_t four = TextureMake(64, 64, [&](UINT x, UINT y) { return quadrant[(y / 32) * 2 + x / 32]; });
  const int32_t white = TextureMake(64, 32, [](UINT, UINT) { return 0xFFFFFFFFu; });
  KXL::TextureIdCell cell_four{four}, cell_white{white};
  Frame([&] {
    EXPECT_TRUE(cell_four.TexDraw(100, 100));
    KX.TextureStageSet(-1);
    // TextureStageSet(-1) turns texturing off for this quad, and the TexDraw after it must still
    // show the texture.
    Quad(300, 100, 40, 255, 0, 255, 255);  // untextured between two texture draws
    EXPECT_TRUE(cell_four.TexDraw(400, 100));
    EXPECT_TRUE(cell_white.TexDrawScaleRotate(800, 300, 90.0f, 1.0f, 1.0f, 255, 255, 255, 255));
  });
  for (int x0 : {100, 400}) {
    // TexDraw draws 64 x 64 base units from (x0, 100), so +16 and +48 fall in the middle of each
    // 32-unit quadrant.
    EXPECT_EQ(AtBase(x0 + 16, 116), Rgb(255, 0, 0)) << x0;
    EXPECT_EQ(AtBase(x0 + 48, 116), Rgb(0, 255, 0)) << x0;
    EXPECT_EQ(AtBase(x0 + 16, 148), Rgb(0, 0, 255)) << x0;
    EXPECT_EQ(AtBase(x0 + 48, 148), Rgb(255, 255, 0)) << x0;
  }
  EXPECT_EQ(AtBase(320, 120), Rgb(255, 0, 255));

  // The turned 64 x 32 texture covers 32 x 64 about its centre.
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
  // Finds the bounding box of the white pixels inside base [700, 900) x [200, 400), which contains
  // the turned texture.
  for (int y = Sy(200); y < Sy(400); ++y)
    for (int x = Sx(700); x < Sx(900); ++x)
      if (At(x, y) == Rgb(255, 255, 255)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  // A 90-degree turn swaps the sides: 64 x 32 becomes 32 wide and 64 tall, scaled to the back
  // buffer and allowed 2 pixels of error.
  EXPECT_NEAR(right - left + 1, 32 * KX.ScreenScaleX, 2);
  EXPECT_NEAR(bottom - top + 1, 64 * KX.ScreenScaleY, 2);
  // The box's middle must stay at base (800, 300), so the turn is about the centre.
  EXPECT_NEAR((left + right) / 2.0, 800 * KX.ScreenScaleX, 2);
  EXPECT_NEAR((top + bottom) / 2.0, 300 * KX.ScreenScaleY, 2);
}

TEST_F(ImmediateDrawTest, TextureIdsOutsideTheTableOrNotInUseDrawNothing) {
  const int32_t in_use = TextureMake(8, 8, [](UINT, UINT) { return 0xFFFFFFFFu; });
  const int32_t unused = KXL::Scene.TextureTable.Append();
  // Append gives a valid id, and clearing InUse makes the slot present but unused.
  KXL::Scene.TextureTable.SlotGet(unused)->InUse = 0;
  Frame([&] {
    // Size() is one past the last slot. -1 and Size() + 100 lie further outside.
    for (int32_t id : {-1, KXL::Scene.TextureTable.Size(), KXL::Scene.TextureTable.Size() + 100, unused}) {
      const KXL::TextureIdCell cell{id};
      EXPECT_FALSE(cell.TexDraw(0, 0)) << id;
      EXPECT_FALSE(cell.TexDrawColor(0, 0, 255, 255, 255, 255)) << id;
      EXPECT_FALSE(cell.TexDrawQuad(0, 0, 100, 0, 100, 100, 0, 100, 255, 255, 255, 255)) << id;
      EXPECT_FALSE(cell.TexDrawRotate(50, 50, 10.0, 255, 255, 255, 255)) << id;
      EXPECT_FALSE(cell.TexDrawScaleRotate(50, 50, 10.0f, 2, 2, 255, 255, 255, 255)) << id;
    }
    // TexDrawUV is checked with id -1 only.
    EXPECT_FALSE(KXL::TextureIdCell{-1}.TexDrawUV(0, 0, 9, 0, 9, 9, 0, 9, 0, 0, 1, 0, 1, 1, 0, 1, 255, 255, 255,
                                                  255));
    EXPECT_TRUE(KXL::TextureIdCell{in_use}.TexDraw(300, 300));
  });
  // Only the texture in use reached the back buffer.
  const uint32_t back = Rgb(0, 0, 200);
  // The 8 x 8 texture at base (300, 300), widened by one pixel on each side for rounding.
  const int drawn = OtherIn(Sx(300) - 1, Sy(300) - 1, Sx(308) + 1, Sy(308) + 1, back);
  EXPECT_GT(drawn, 0);
  // If the whole buffer has no more non-background pixels than this rectangle, none of the refused
  // ids drew anything.
  EXPECT_EQ(kxtest::PixelsOtherThan(pixels_, back), static_cast<size_t>(drawn));
  EXPECT_EQ(AtBase(302, 302), Rgb(255, 255, 255));
}

TEST_F(ImmediateDrawTest, ManySmallPrimitivesShareDrawCalls) {
  uint32_t calls = 0;
  Frame([&] {
    KX.TextureStageSet(-1);
    // The count before and after is taken inside the frame, so draws the frame makes on its own
    // are left out.
    const uint32_t before = KXL::ImmediateDrawCalls();
    // x is i % 1200, so quads 0 to 1199 fill the row at y 0 and quads 1200 to 1999 fill the row at
    // y 20.
    for (int i = 0; i < 2000; ++i) Quad(i % 1200, (i / 1200) * 20, 4, 255, 255, 255, 255);
    for (int i = 0; i < 500; ++i) KX.PointDraw(i, 600, 255, 0, 0, 255, 0, 0);
    // Flushing first makes the queued primitives count before the counter is read.
    KXL::ImmediateFlush();
    calls = KXL::ImmediateDrawCalls() - before;
  });
  // 2500 primitives in three draw calls or fewer.
  EXPECT_LE(calls, 3u);
  // Inside the first quad, which covers 0 to 4.
  EXPECT_EQ(AtBase(1, 1), Rgb(255, 255, 255));
  EXPECT_TRUE(LitNear(250, 600, Rgb(255, 0, 0)));
}

TEST_F(ImmediateDrawTest, TheLineBatchDrawsItsLinesAtItsFlush) {
  Frame([] {
    KX.TextureStageSet(-1);
    KX.LineBatchBegin();
    for (int i = 0; i < 5000; ++i) KX.LineDraw(10, 400, 0, 255, 0, 255, 0, 0, 600, 400, 0, 255, 0, 255, 0, 0);
    // The 5000th line filled the batch: it was drawn, and the batch is open
    // and empty again, so this line waits for the flush and lies over the quad.
    KX.LineDraw(100, 450, 255, 0, 0, 255, 0, 0, 300, 450, 255, 0, 0, 255, 0, 0);
    Quad(150, 430, 100, 255, 255, 255, 255);
    KX.LineBatchFlush();
  });
  // On the green line, right of the quad.
  EXPECT_EQ(AtBase(300, 400), Rgb(0, 255, 0));
  // The red line was queued until the flush, so it is drawn after the white quad that covers 150
  // to 250 by 430 to 530.
  EXPECT_EQ(AtBase(200, 450), Rgb(255, 0, 0));
  // Only the quad is there.
  EXPECT_EQ(AtBase(200, 500), Rgb(255, 255, 255));
}

}  // namespace

namespace {

// Reads a render state back from the device. The value starts at 0 for the case where the call
// writes nothing.
DWORD RenderState(D3DRENDERSTATETYPE state) {
  DWORD value = 0;
  KXL::Device->GetRenderState(state, &value);
  return value;
}

TEST_F(ImmediateDrawTest, StateHelpersSetWhatTheyNameAndNothingForUnknownModes) {
  struct Case {
    int mode;
    DWORD fill, shade;
  };
  const Case cases[] = {{1, D3DFILL_POINT, D3DSHADE_GOURAUD}, {2, D3DFILL_WIREFRAME, D3DSHADE_GOURAUD},
                        {3, D3DFILL_SOLID, D3DSHADE_FLAT},    {4, D3DFILL_SOLID, D3DSHADE_GOURAUD},
                        {5, D3DFILL_SOLID, D3DSHADE_GOURAUD}};
  for (const Case& c : cases) {
    // Presetting the states before each mode means FillModeSet must write each of them to reach
    // the expected values. The one exception is mode 3, whose flat shade matches the preset.
    KXL::Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    KXL::Device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    KX.FillModeSet(c.mode);
    EXPECT_EQ(RenderState(D3DRS_FILLMODE), c.fill) << c.mode;
    EXPECT_EQ(RenderState(D3DRS_SHADEMODE), c.shade) << c.mode;
  }
  // Modes 0, 6 and -1 must leave both preset states as they were.
  for (int mode : {0, 6, -1}) {
    KXL::Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT);
    KXL::Device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    KX.FillModeSet(mode);
    EXPECT_EQ(RenderState(D3DRS_FILLMODE), static_cast<DWORD>(D3DFILL_POINT)) << mode;
    EXPECT_EQ(RenderState(D3DRS_SHADEMODE), static_cast<DWORD>(D3DSHADE_FLAT)) << mode;
  }

  // The world matrix takes degrees as the Euler helper does, once.
  KX.WorldMatrixSet(1, 2, 3, 10, 90, 30, 2, 2, 2);
  KXL::Mat4 expected;
  KX.Mat_EulerSRT(&expected, 1, 2, 3, 10, 90, 30, 2, 2, 2);
  D3DMATRIX world;
  KXL::Device->GetTransform(D3DTS_WORLD, &world);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(world.m[r][c], expected.m[r][c]) << r << c;

  // Unlit points and lines leave lighting on, whatever it was.
  KXL::Device->BeginScene();
  KXL::LightingSet(0);
  KX.Point3DDraw(0, 0, 0, 255, 255, 255, 255, 0, 0);
  // The point draw leaves lighting TRUE after LightingSet(0).
  EXPECT_EQ(RenderState(D3DRS_LIGHTING), static_cast<DWORD>(TRUE));
  KXL::LightingSet(0);
  KX.Line3DDraw(0, 0, 0, 255, 255, 255, 255, 0, 0, 1, 1, 1, 255, 255, 255, 255, 0, 0);
  EXPECT_EQ(RenderState(D3DRS_LIGHTING), static_cast<DWORD>(TRUE));
  KXL::LightingSet(0);
  KX.Triangle3DDraw({0, 0, 0, 0, 0, -1, 255, 0, 0, 255, 0, 0}, {1, 0, 0, 0, 0, -1, 255, 0, 0, 255, 0, 0},
                    {0, 1, 0, 0, 0, -1, 255, 0, 0, 255, 0, 0});
  // The triangle draw, unlike the point and the line, leaves it FALSE.
  EXPECT_EQ(RenderState(D3DRS_LIGHTING), static_cast<DWORD>(FALSE));
  KXL::Device->EndScene();
  // Puts lighting back on for the tests that follow.
  KXL::LightingSet(1);
}

}  // namespace

namespace {

TEST_F(ImmediateDrawTest, AWorldQuadIsItsTwoTrianglesUnderTheTransforms) {
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  Frame([&] {
    // World, view and projection identity: positions are clip coordinates.
    KXL::Device->SetTransform(D3DTS_VIEW, &identity);
    // With identity view and projection, x and y of ±0.5 map to a quarter and three quarters of
    // the buffer's width and height.
    KXL::Device->SetTransform(D3DTS_PROJECTION, &identity);
    KX.WorldMatrixSet(0, 0, 0, 0, 0, 0, 1, 1, 1);
    KXL::LightingSet(0);
    KX.TextureStageSet(-1);
    // The corners go top-left, top-right, bottom-right, bottom-left, in green with the normal
    // facing the viewer.
    const KXL::Corner3D c[4] = {{-0.5f, 0.5f, 0.5f, 0, 0, -1, 0, 255, 0, 255, 0, 0},
                                {0.5f, 0.5f, 0.5f, 0, 0, -1, 0, 255, 0, 255, 0, 0},
                                {0.5f, -0.5f, 0.5f, 0, 0, -1, 0, 255, 0, 255, 0, 0},
                                {-0.5f, -0.5f, 0.5f, 0, 0, -1, 0, 255, 0, 255, 0, 0}};
    KX.Quad3DDraw(c[0], c[1], c[2], c[3]);
    // Lighting goes back on before the frame ends.
    KXL::LightingSet(1);
  });
  const int w = static_cast<int>(width_), h = static_cast<int>(height_);
  EXPECT_EQ(At(w * 3 / 8, h * 5 / 8), Rgb(0, 255, 0));  // below the diagonal: triangle (1, 3, 4)
  EXPECT_EQ(At(w * 5 / 8, h * 3 / 8), Rgb(0, 255, 0));  // above it: triangle (1, 2, 3)
  // Outside the quad, which covers w/4 to 3w/4, the background shows.
  EXPECT_EQ(At(w / 8, h / 8), Rgb(0, 0, 200));
  EXPECT_EQ(At(w * 7 / 8, h * 7 / 8), Rgb(0, 0, 200));
}

}  // namespace
