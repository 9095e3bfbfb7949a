// The overlay pass on Wine's device: screen text inside its box and gone the
// next frame, the queue's limits, the font's remakes and its absence, the
// fade levels, the movie's subtitles, and the 2D objects, bone meshes and
// particles as a program's UserDraw and the frame draw them.
#include "core/system/lib_scene.h"
#include "render/overlay.h"

#include <direct.h>

#include <functional>
#include <string>
#include <vector>

#include "anim2d/anim2d_scene.h"
#include "app/animation_update.h"
#include "movie/movie_records.h"
#include "movie/movie_scene.h"
#include "core/system/utilities.h"
#include "render/draw_buffers_device.h"
#include "render/frame_fixture.h"
#include "support/image_fixtures.h"
#include "support/kxa_writer.h"
#include "support/kxb_writer.h"
#include "support/kxe_writer.h"
#include "support/temp_folder.h"

namespace {

using KXL::KX;
using kxtest::Rgb;

class OverlayTest : public kxtest::FrameTest {
 protected:
  void TearDown() override {
    KXL::ScreenTextMovie = nullptr;
    KX.FrameSkipSet(0);
    KX.TextColorSet(255, 255, 255, 255);
    KX.TextScale = 1.0f;
    kxtest::FrameTest::TearDown();
  }
};

TEST_F(OverlayTest, TextIsDrawnInsideItsBoxAndGoneTheNextFrame) {
  const uint32_t back = Rgb(0, 0, 200);
  KX.TextColorSet(255, 255, 0, 255);
  KX.TextDraw(100, 100, "HELLO %d", 42);
  Frame([] {});
  // A font's smoothed stems may reach one pixel to the left of the text.
  const int x0 = Sx(100) - 1, y0 = Sy(100);
  const int text_height = static_cast<int>(KX.ScreenScaleX * 21.0f);
  EXPECT_GT(OtherIn(x0, y0, x0 + 8 * text_height, y0 + text_height + 4, back), 20);
  EXPECT_EQ(OtherIn(0, 0, width_, y0, back), 0);       // nothing above
  EXPECT_EQ(OtherIn(0, 0, x0, height_, back), 0);      // nothing to the left
  EXPECT_EQ(kxtest::PixelsOtherThan(pixels_, back), static_cast<size_t>(OtherIn(x0, y0, x0 + 8 * text_height, y0 + text_height + 4, back)));
  EXPECT_TRUE(KXL::ScreenTextQueue().empty());

  Frame([] {});
  EXPECT_EQ(kxtest::PixelsOtherThan(pixels_, back), 0u);

  // Text given while updates are skipped is not queued.
  KX.FrameSkipSet(1);
  KX.TextDraw(100, 100, "SKIPPED");
  EXPECT_TRUE(KXL::ScreenTextQueue().empty());
}

TEST_F(OverlayTest, QueuedEntriesKeepColourSizeAndTheirLengthLimit) {
  KX.TextColorSet(1, 2, 3, 4);
  KX.TextScale = 2.0f;
  // The two-byte character at bytes 255 and 256 goes whole.
  const std::string long_text = std::string(254, 'x') + "\x8A\xBF" + std::string(44, 'x');
  KX.TextDraw(7, 8, "%s", long_text.c_str());
  ASSERT_EQ(KXL::ScreenTextQueue().size(), 1u);
  const KXL::TextEntry& e = KXL::ScreenTextQueue()[0];
  EXPECT_EQ(std::string(e.Text), std::string(254, 'x'));
  EXPECT_EQ(e.x, 7);
  EXPECT_EQ(e.y, 8);
  EXPECT_EQ(e.r + 10 * e.g + 100 * e.b + 1000 * e.a, 4321);
  EXPECT_EQ(e.Size, 2.0f);
  KXL::TextQueueDraw();
  EXPECT_TRUE(KXL::ScreenTextQueue().empty());
}

TEST_F(OverlayTest, EachSizeChangeInTheQueueRemakesTheFont) {
  KX.TextFontCreate(1.0f);
  const uint32_t before = KXL::ScreenTextFontMakes();
  for (float size : {1.0f, 2.0f, 1.0f}) {
    KX.TextScale = size;
    KX.TextDraw(10, 10, "A");
  }
  Frame([] {});
  EXPECT_EQ(KXL::ScreenTextFontMakes() - before, 2u);
  EXPECT_EQ(KXL::ScreenTextFontSize(), 1.0f);
  // Font height follows the scale and the size.
  D3DXFONT_DESCA desc;
  ASSERT_NE(KXL::ScreenTextFontGet(), nullptr);
  KXL::ScreenTextFontGet()->GetDescA(&desc);
  EXPECT_EQ(desc.Height, static_cast<INT>(KX.ScreenScaleX * 21.0f));
}

TEST_F(OverlayTest, WithoutAFontTheTextIsSkipped) {
  // Size 0 entries are not drawn; with no device the font cannot be made at
  // all: neither crashes, and the queue is emptied.
  KX.TextScale = 0.0f;
  KX.TextDraw(100, 100, "ZERO");
  Frame([] {});
  EXPECT_EQ(kxtest::PixelsOtherThan(pixels_, Rgb(0, 0, 200)), 0u);

  KX.TextScale = 1.0f;
  KX.TextDraw(100, 100, "NO DEVICE");
  IDirect3DDevice9* device = KXL::Device;
  KXL::ScreenTextFontRelease();
  KXL::Device = nullptr;
  KXL::TextQueueDraw();
  KXL::Device = device;
  EXPECT_EQ(KXL::ScreenTextFontGet(), nullptr);
  EXPECT_TRUE(KXL::ScreenTextQueue().empty());
}

TEST_F(OverlayTest, FadeLevelsDarkenEverythingBelowTheFade) {
  Back(200, 200, 200);
  struct Case {
    float level;
    int grey;
  };
  for (const Case& c : {Case{1.0f, 200}, Case{0.999f, 199}, Case{0.5f, 100}, Case{0.0f, 0}}) {
    KXL::Light.FadeLevel = c.level;
    KX.TextDraw(100, 100, "TEXT UNDER THE FADE");
    Frame([] {
      KX.TextureStageSet(-1);
      KX.QuadDraw(400, 400, 255, 255, 255, 255, 0, 0, 500, 400, 255, 255, 255, 255, 0, 0, 500, 500, 255, 255,
                  255, 255, 0, 0, 400, 500, 255, 255, 255, 255, 0, 0);
    });
    EXPECT_NEAR(static_cast<int>(AtBase(10, 600) & 0xff), c.grey, c.level == 0.5f ? 1 : 0) << c.level;
    if (c.level == 0.0f) {
      EXPECT_EQ(kxtest::PixelsOtherThan(pixels_, 0), 0u) << "text and quad are black too";
    }
  }
}

TEST_F(OverlayTest, SubtitlesOfALoadedMovieAreDrawnOnlyForKnownNumbers) {
  KXL::Movie movie = KXL::MovieRecordNew();
  movie.Loaded = 1;
  movie.Subtitles[1] = "SUBTITLE";
  KXL::MovieTrack track;
  track.Kind = KXL::kMovieSubtitle;
  track.Keys.resize(1);
  track.CurrentKey = 0;
  movie.Tracks.push_back(track);
  KXL::ScreenTextMovie = &movie;
  const uint32_t back = Rgb(0, 0, 200);

  movie.Tracks.back().Keys[0].Parameter = 1;
  Frame([] {});
  // 8 bytes: drawn from base x 640 - 64 at base y 640.
  const int x0 = Sx(576), y0 = Sy(640);
  const int drawn = OtherIn(x0, y0, width_, height_, back);
  EXPECT_GT(drawn, 20);
  EXPECT_EQ(kxtest::PixelsOtherThan(pixels_, back), static_cast<size_t>(drawn));
  EXPECT_EQ(KXL::ScreenTextFontSize(), 2.0f);

  for (int number : {-1, 16, 1000}) {
    movie.Tracks.back().Keys[0].Parameter = number;
    Frame([] {});
    EXPECT_EQ(kxtest::PixelsOtherThan(pixels_, back), 0u) << number;
  }
  movie.Tracks.back().Keys[0].Parameter = 1;
  movie.Loaded = 0;
  Frame([] {});
  EXPECT_EQ(kxtest::PixelsOtherThan(pixels_, back), 0u) << "not loaded";
}

// The 2D layers in the library's frame, with their files in a folder of the
// test's own.
class Overlay2DFrameTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    char cwd[MAX_PATH];
    ASSERT_NE(_getcwd(cwd, sizeof cwd), nullptr);
    home_ = cwd;
    folder_ = home_ + "\\overlay_2d_frame";
    _mkdir(folder_.c_str());
    std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s", home_.c_str());
    Clean();
  }
  void TearDown() override {
    Clean();
    KX.ScreenLayoutGroup = 0;
    KX.TextFontCreate(1.0f);  // the screen scale of the back buffer again
    kxtest::FolderRemove(folder_);
    OverlayTest::TearDown();
  }
  static void Clean() {
    KXL::Obj2Objects().Clear();
    KX.KXB_FreeAll();
    KXL::EffectStore& fx = KXL::Effects();
    while (fx.InstanceCount() > 0) fx.InstanceDelete(0);
    fx.Particles.Clear();
  }
  std::string In(const char* name) const { return folder_ + "\\" + name; }
  // A w x h image of one opaque colour, written as `name`.
  void Image(const char* name, int w, int h, uint32_t rgb) const {
    ASSERT_TRUE(kxtest::FileWrite(In(name), kxtest::BmpFile24(w, h, std::vector<uint32_t>(size_t(w) * h, 0xff000000u | rgb))));
  }
  // A 2D object of one 64 x 32 part of `rgb` centred on its position.
  int32_t ObjectAt(int x, int y, uint32_t rgb) {
    const std::string image = "part" + std::to_string(rgb) + ".bmp";
    Image(image.c_str(), 64, 32, rgb);
    kxtest::KxaFile f;
    f.textures = {{image, 32, 16}};
    f.motions = {{1, "idle", 60}};
    kxtest::KxaPart part;
    part.name = "body";
    part.lists.push_back({{kxtest::KxaKey{}}, {}});
    f.parts = {part};
    EXPECT_TRUE(kxtest::FileWrite(In("object.KXA"), kxtest::KxaBytes(f)));
    const int32_t id = KX.Obj2_Load(folder_.c_str(), "object.KXA");
    EXPECT_GE(id, 0);
    KXL::Obj2_PosSet(KX.Obj2_Get(id), float(x), float(y));
    KX.Obj2_UpdateAll();
    return id;
  }
  // A 64 x 64 square bone mesh in slot 0 in `rgb`, at (x, y); its vertices
  // follow bone 1, whose one key moves them `dx` to the right.
  void MeshAt(int x, int y, float dx, uint32_t rgb) {
    Image("white.bmp", 8, 8, 0xffffff);
    kxtest::KxbFile f;
    f.vertices = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
    f.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    kxtest::KxbSkinEntry skin;
    skin.bone0 = 1;
    f.skin.assign(4, skin);
    kxtest::KxbPolygonEntry quad;
    quad.corners = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}};
    f.polygons = {quad};
    f.textures = {{1, In("white.bmp")}};
    kxtest::KxbGroupEntry group;
    group.r = float((rgb >> 16) & 0xff), group.g = float((rgb >> 8) & 0xff), group.b = float(rgb & 0xff);
    f.groups = {group};
    f.motions = {{1, "still", 60}};
    kxtest::KxbBoneEntry root, moved;
    root.lists = {{}};
    moved.lists = {{{kxtest::KxbKeyEntry{0, dx, 0, 0, 1, 1}}, {}}};
    f.bones = {root, moved};
    ASSERT_TRUE(kxtest::FileWrite(In("square.KXB"), kxtest::KxbBytes(f)));
    ASSERT_EQ(KX.KXB_Load(0, In("square.KXB").c_str()), 1);
    KXL::KXB_PosSet(KX.KXB_ObjectTable(0), float(x), float(y));
    KX.KXB_SkinAll();
  }
  // An effect whose emitter at (x, y) keeps three 16 x 16 particles of `rgb`
  // alive there.
  void ParticlesAt(int x, int y, uint32_t rgb) {
    Image("dot.bmp", 16, 16, rgb);
    kxtest::KxeFile f;
    f.textures = {{"overlay_2d_frame", "dot.bmp"}};
    kxtest::KxePart emitter;
    emitter.type = 1;
    kxtest::KxeKey emit;
    emit.position = {float(x), float(y), 0};
    emit.count = 3;
    emitter.keys = {emit};
    f.parts = {emitter};
    ASSERT_TRUE(kxtest::FileWrite(In("spark.KXE"), kxtest::KxeBytes(f)));
    const int32_t data = KX.Effect.DataCreate();
    ASSERT_EQ(KX.KXE_Load(data, folder_.c_str(), "spark.KXE"), 0);
    const int32_t instance = KX.Effect.InstanceCreate(0);
    KX.Effect.InstanceGet(instance)->DataId = data;
    KX.Effect.InstanceSetup(instance);
    KXL::Anim2DUpdate(1.0f);
    KXL::Anim2DUpdate(1.0f);
    ASSERT_GT(KXL::Effects().Particles.LiveCount(), 0);
  }
  // An untextured opaque quad over the whole base screen, queued.
  static void ScreenCover(int r, int g, int b) {
    KX.TextureStageSet(-1);
    KX.QuadDraw(0, 0, r, g, b, 255, 0, 0, 1280, 0, r, g, b, 255, 0, 0, 1280, 720, r, g, b, 255, 0, 0, 0, 720,
                r, g, b, 255, 0, 0);
  }
  static void QuadAt(int x, int y) {
    KX.QuadDraw(x, y, 255, 255, 255, 255, 0, 0, x + 8, y, 255, 255, 255, 255, 1, 0, x + 8, y + 8, 255, 255,
                255, 255, 1, 1, x, y + 8, 255, 255, 255, 255, 0, 1);
  }

  std::string home_, folder_;
};

// The 2D draws that go to the device at once land over the primitives the
// same UserDraw queued before them, and a primitive queued after them takes
// the texture they left on stage 0, as if nothing were batched.
TEST_F(Overlay2DFrameTest, DirectTwoDDrawsInUserDrawLieOverEarlierPrimitives) {
  struct Case {
    const char* name;
    std::function<void()> draw;
    int x, y;        // a pixel the draw covers (base screen)
    uint32_t rgb;    // its colour there
  };
  const uint32_t object = Rgb(200, 100, 50), dot = Rgb(40, 220, 90);
  const int32_t id = ObjectAt(640, 360, object);
  ParticlesAt(200, 300, dot);
  const Case cases[] = {
      {"Obj2_Draw", [id] { KXL::Obj2_Draw(KX.Obj2_Get(id)); }, 640, 360, object},
      {"Obj2_DrawAll", [] { KX.Obj2_DrawAll(); }, 640, 360, object},
      {"ParticlesDraw", [] { KX.Effect.ParticlesDraw(); }, 200, 300, dot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame([&] {
      ScreenCover(0, 0, 255);
      c.draw();
      QuadAt(900, 600);
    });
    EXPECT_EQ(AtBase(c.x, c.y), c.rgb);
    EXPECT_EQ(AtBase(100, 600), Rgb(0, 0, 255));  // the cover itself
    EXPECT_EQ(AtBase(904, 604), c.rgb);            // white times the texture left on stage 0
  }
}

// Bone-mesh triangles count as polygons of the frame, and the screen-layout
// groups 6 to 9 show the meshes in their rest pose.
TEST_F(Overlay2DFrameTest, BoneMeshesCountTheirTrianglesAndRestInLayoutGroupsSixToNine) {
  const uint32_t rgb = Rgb(200, 40, 100);
  MeshAt(300, 200, 400, rgb);
  Frame([] {});
  EXPECT_EQ(KXL::RendererGet().polygon_count, 2);
  struct Case {
    int32_t group;
    int x;  // where the square's middle lies
  };
  for (const Case& c : {Case{0, 732}, Case{5, 732}, Case{6, 332}, Case{9, 332}, Case{10, 732}}) {
    SCOPED_TRACE(c.group);
    KX.ScreenLayoutGroup = c.group;
    Frame([] {});
    EXPECT_EQ(AtBase(c.x, 232), rgb);
    EXPECT_EQ(AtBase(c.x == 332 ? 732 : 332, 232), Rgb(0, 0, 200));
  }
}

// The 2D layers scale by the screen scale the text font set, whatever the
// window's size.
TEST_F(Overlay2DFrameTest, TwoDLayersScaleByTheScreenScale) {
  const uint32_t rgb = Rgb(30, 200, 200);
  const int32_t id = ObjectAt(400, 200, rgb);
  KX.ScreenScaleX = KX.ScreenScaleY = 0.25f;
  Frame([id] { KXL::Obj2_Draw(KX.Obj2_Get(id)); });
  EXPECT_EQ(At(100, 50), rgb);
  EXPECT_EQ(At(int(400.0f * float(width_) / 1280.0f), int(200.0f * float(height_) / 720.0f)), Rgb(0, 0, 200));
}

// Obj2_Draw draws the whole object in the current blend type and uses it up;
// Obj2_DrawAll gives it to the first object it draws. (The frame's own pass
// has drawn both objects before UserDraw: additive doubles the colour.)
TEST_F(Overlay2DFrameTest, ObjectsTakeTheCurrentBlendTypeOnce) {
  const uint32_t rgb = Rgb(100, 60, 20), doubled = Rgb(200, 120, 40);
  const int32_t a = ObjectAt(300, 300, rgb);
  ObjectAt(700, 300, rgb);
  int32_t after = -1;
  Frame([&] {
    KX.BlendTypeSet(1);
    KXL::Obj2_Draw(KX.Obj2_Get(a));
    after = KX.BlendTypeGet();
  });
  EXPECT_EQ(AtBase(300, 300), doubled);
  EXPECT_EQ(AtBase(300 - 28, 300 + 12), doubled);  // the object's far corner too
  EXPECT_EQ(AtBase(700, 300), rgb);
  EXPECT_EQ(after, 0);
  Frame([&] {
    KX.BlendTypeSet(1);
    KX.Obj2_DrawAll();
    after = KX.BlendTypeGet();
  });
  EXPECT_EQ(AtBase(300, 300), doubled);
  EXPECT_EQ(AtBase(700, 300), rgb);
  EXPECT_EQ(after, 0);
}

// A program hides and shows a 2D object through its visible byte.
TEST_F(Overlay2DFrameTest, AHiddenObjectIsNotDrawnUntilShownAgain) {
  const uint32_t rgb = Rgb(220, 180, 20);
  const int32_t id = ObjectAt(500, 400, rgb);
  EXPECT_TRUE(KXL::Obj2_VisibleSet(KX.Obj2_Get(id), 0));
  Frame([id] { KXL::Obj2_Draw(KX.Obj2_Get(id)); });
  EXPECT_EQ(AtBase(500, 400), Rgb(0, 0, 200));
  EXPECT_TRUE(KXL::Obj2_VisibleSet(KX.Obj2_Get(id), 1));
  Frame([] {});
  EXPECT_EQ(AtBase(500, 400), rgb);
  EXPECT_FALSE(KXL::Obj2_VisibleSet(nullptr, 1));
}

}  // namespace
