// The shader path of the frame on Wine's device, through SceneRender as a
// program's frame runs it: the shadow map darkening the ground under an
// occluder (whatever shadow kind it asks for), the screen effects on a known
// picture and its edges, bloom around a glowing material, centred on it and
// as strong along the picture's edges as inside, the reflection pass, the depth of field's blur factor, each material's own
// texture, alpha-tested cut-outs in every pass, the bump-mapped, curved and
// ground draw types, a bump-mapped model writing what an OFF one writes in
// the shadow map, depth of field and glow, a bent skinned (HLSL) model posed
// and lit in every pass as the same model drawn OFF, the parameters the
// passes set, the targets made again after every kind of reset, a device
// without the shadow-map formats, and missing effect files.
// One test keeps its picture for a person to look at.
#include "render/shader_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/display/device.h"
#include "core/display/fake_d3d9.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/model_store.h"
#include "models/objects.h"
#include "picture/png_writer.h"
#include "render/bent_strip.h"
#include "render/bump_ground.h"
#include "render/draw_buffers_device.h"
#include "render/bump_map.h"
#include "render/effect_slots.h"
#include "render/frame_fixture.h"
#include "render/material_draw.h"
#include "render/pn_triangles.h"
#include "render/scene_models.h"
#include "support/byte_writer.h"
#include "support/child_test.h"
#include "support/d3d_fixture.h"
#include "support/log_capture.h"
#include "support/shader_tokens.h"
#include "support/temp_folder.h"

namespace KXL {
namespace {

using kxtest::Capture;
using kxtest::Rgb;

constexpr ModelColor kWhite{255, 255, 255, 255};

int Red(uint32_t c) { return int(c >> 16) & 0xFF; }
int Green(uint32_t c) { return int(c >> 8) & 0xFF; }
int Blue(uint32_t c) { return int(c) & 0xFF; }

// True when each channel differs by at most `tolerance`.
bool ColourNear(uint32_t a, uint32_t b, int tolerance = 2) {
  return std::abs(Red(a) - Red(b)) <= tolerance && std::abs(Green(a) - Green(b)) <= tolerance &&
         std::abs(Blue(a) - Blue(b)) <= tolerance;
}

std::string Hex(uint32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", unsigned(c));
  return text;
}

// A cut-out's texture: the left half at alpha 0x40, the right half opaque.
constexpr uint32_t kCutLeft = 0x40FFFFFF, kCutRight = 0xFF3060C0;

// The alpha tests of a cut-out, and whether each cuts its left half away.
const struct CutRow {
  const char* name;
  uint8_t alpha_test;
  int16_t alpha_ref;
  bool left_cut;
} kCutRows[] = {
    {"tested above the left half's alpha", 1, 0x41, true},
    {"tested at the left half's alpha: kept, as the fixed function keeps it", 1, 0x40, false},
    {"not tested", 0, 0x41, false},
};

const std::vector<std::string> kTargetsMade = {"Shader 初期化", "Shader TexSize 1024×1024", "ShadowMap D3DFMT_R32F"};

struct Pixel {
  int x, y;
};

// The draw scratch that LibInit makes for the materials drawn from the model
// arrays, lent to one test and taken back after it.
class DrawScratchLent {
 public:
  DrawScratchLent() { DrawScratch = reinterpret_cast<uint8_t*>(scratch_.data()); }
  ~DrawScratchLent() { DrawScratch = saved_; }
  DrawScratchLent(const DrawScratchLent&) = delete;
  DrawScratchLent& operator=(const DrawScratchLent&) = delete;

 private:
  std::vector<WorldVertex> scratch_ = std::vector<WorldVertex>(size_t(LibCapacity) * 6);
  uint8_t* saved_ = DrawScratch;
};

class TargetCopy;

// A window and device of the library's own with shader mode on, the build's
// data folder (every effect in it), no bloom, the plain screen effect and the
// default camera; the scene, the settings and the data folder put back
// afterwards.
class ShaderFrameTest : public kxtest::FrameTest {
 protected:
  void SetUp() override {
    std::memcpy(saved_folder_, KX.DataFolder, sizeof saved_folder_);
    kxtest::FrameTest::SetUp();
    FolderSet(kxtest::ExeFolderGet() + "\\Data");
    KX.LibConfig.ShaderMode = 1;
    KX.LibConfig.BloomOn = 0;
    KX.ScreenEffectSettings = ScreenEffectSettingsData{kScreenEffectScene, 1.0f, {0, 0, 0}};
    KX.ShadowColorSet(0, 0, 0, 0.2f);
    KX.CameraPosSet(0, 0, -15);
    KX.CameraTargetSet(0, 0, 0);
  }
  void TearDown() override {
    kxtest::SceneClear(models_);
    KX.LibConfig.ShaderMode = 0;
    KX.LibConfig.BloomOn = 0;
    KX.ScreenEffectSettings = ScreenEffectSettingsData{kScreenEffectScene, 1.0f, {0, 0, 0}};
    KX.ShadowColorSet(0, 0, 0, 0.2f);
    kxtest::FrameTest::TearDown();
    std::memcpy(KX.DataFolder, saved_folder_, sizeof saved_folder_);
  }

  static void FolderSet(const std::string& folder) {
    std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s", folder.c_str());
  }

  // A model of `faces` in one colour, shown by a new object; the object's id.
  int32_t Place(const std::vector<kxtest::SceneFace>& faces, ModelColor colour, bool lit = true,
                int32_t vb_type = VB_TYPE::INDEX) {
    const int32_t model = kxtest::SceneModelMake(faces, colour, lit, vb_type);
    EXPECT_GE(model, 0);
    models_.push_back(model);
    return kxtest::ScenePlace(model);
  }
  // A white ground seen from above and in front, object 0, which the light
  // looks at from (-80, 240, -200) above it; the shadow colour black at
  // half.
  void GroundPlace() {
    KX.CameraPosSet(0, 60, -60);
    KX.CameraTargetSet(0, 0, 0);
    KX.ShadowColorSet(0, 0, 0, 0.5f);
    ASSERT_EQ(Place({kxtest::LevelSquare({0, 0, 0}, 60)}, kWhite), 0);
  }
  // A level square a tenth of the way from the ground's centre to the light:
  // its shadow covers the ground from -4 to 4 in x and z, its left half's
  // (x < -8) the ground's x < 0.
  static kxtest::SceneFace OccluderSquare() { return kxtest::LevelSquare({-8, 24, -20}, 8); }
  // The ground and the occluder, white, its object's id in `occluder`.
  void OccludedGroundPlace(int32_t* occluder) {
    ASSERT_NO_FATAL_FAILURE(GroundPlace());
    *occluder = Place({OccluderSquare()}, kWhite);
  }
  static ModelData* ModelOf(int32_t object) { return ModelGet(SceneObjects().Get(object)->ModelId); }
  static ModelMaterial& MaterialOf(int32_t object) { return ModelOf(object)->Materials[0]; }
  // The object's material bump-mapped: texture 1 of `decal` its decal,
  // texture 2 flat normals its bump texture.
  static void BumpMaterialGive(int32_t object, uint32_t decal) {
    ASSERT_TRUE(kxtest::ModelTextureGive(Device, ModelOf(object)->Id, decal, 1));
    ASSERT_TRUE(kxtest::ModelTextureGive(Device, ModelOf(object)->Id, 0xFF8080FF, 2));
    ModelMaterial& material = MaterialOf(object);
    material.Textured = 1;
    material.TextureIndex = 1;
    material.BumpOn = 1;
    material.BumpTexture = 2;
  }

  // A white square `face` textured once over: its left half kCutLeft, its
  // right half kCutRight; its object.
  int32_t CutOutPlace(const kxtest::SceneFace& face) {
    const int32_t object = Place({kxtest::TextureSpread(face)}, kWhite);
    EXPECT_TRUE(kxtest::ModelTextureGive(Device, ModelOf(object)->Id,
                                         [](int x, int) { return x < 2 ? kCutLeft : kCutRight; }));
    MaterialOf(object).Textured = 1;
    MaterialOf(object).TextureIndex = 1;
    return object;
  }

  // The window pixel where the shader frame shows world point (x, y, z): the
  // screen effect reads target 5 up to 0.99 and the blend reads the scene
  // from 0.01, so the picture is the fixed frame's, scaled by 0.9801 about
  // the top left and moved by 1 %. (The bottom-left triangle of the screen
  // quad reads v up to 1.0: there a pixel may lie a few lines off.)
  Pixel ShaderPixelOf(float x, float y, float z) const {
    const float w = float(width_ ? width_ : KX.WindowWidthGet()), h = float(height_ ? height_ : KX.WindowHeightGet());
    const Vec3 at = ViewFractionOf(x, y, z);
    return Pixel{int((at.x - 0.01f) / 0.9801f * w), int((at.y - 0.01f) / 0.9801f * h)};
  }
  // The texel of a shader target where world point (x, y, z) lies: the scene
  // passes draw the camera's whole view into each target.
  Pixel TargetTexelOf(float x, float y, float z) const {
    const ShaderTargets& t = ShaderTargetsGet();
    const Vec3 at = ViewFractionOf(x, y, z);
    return Pixel{int(at.x * float(t.width)), int(at.y * float(t.height))};
  }
  // Where the camera sees world point (x, y, z), as fractions of its view's
  // width and height from the top left.
  Vec3 ViewFractionOf(float x, float y, float z) const {
    Vec3 at;
    KX.ScreenPosGet(&at, x, y, z);
    const float w = float(width_ ? width_ : KX.WindowWidthGet()), h = float(height_ ? height_ : KX.WindowHeightGet());
    return Vec3{at.x / w, at.y / h, at.z};
  }
  uint32_t At(Pixel p) const { return kxtest::FrameTest::At(p.x, p.y); }
  using kxtest::FrameTest::At;

  // Two copies of a strip of two-bone vertices held bent
  // (kxtest::BentStripMake, its upper bone leaned back by `lean` as well),
  // 30 units tall, glowing, seen from 60 units away: strips_[0] drawn HLSL,
  // strips_[1] drawn OFF and kept at rest until OffStripPose.
  void BentStripsPlace(float lean);
  // The OFF strip skinned into its pose on the processor.
  void OffStripPose();
  // One frame showing strip `shown` alone (0 HLSL, 1 OFF); the targets
  // `surfaces` read back.
  std::vector<TargetCopy> StripFrame(int shown, const std::vector<IDirect3DSurface9* const*>& surfaces);

  std::vector<int32_t> models_;
  int32_t strips_[2] = {};
  char saved_folder_[sizeof KX.DataFolder] = {};
};

// A shader target read back whole.
class TargetCopy {
 public:
  explicit TargetCopy(IDirect3DSurface9* target) {
    D3DSURFACE_DESC desc;
    if (!target || FAILED(target->GetDesc(&desc))) return;
    IDirect3DSurface9* copy = nullptr;
    if (SUCCEEDED(Device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr)) &&
        SUCCEEDED(Device->GetRenderTargetData(target, copy))) {
      D3DLOCKED_RECT locked;
      if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        width_ = int(desc.Width);
        height_ = int(desc.Height);
        format_ = desc.Format;
        pitch_ = locked.Pitch;
        const auto* bits = static_cast<const uint8_t*>(locked.pBits);
        bytes_.assign(bits, bits + size_t(locked.Pitch) * desc.Height);
        copy->UnlockRect();
      }
    }
    if (copy) copy->Release();
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The texel at (x, y) of a 32-bit target as it is stored (0xAARRGGBB for
  // the colour targets); 0 outside the target.
  uint32_t Raw(int x, int y) const {
    if (!Inside(x, y) || format_ == D3DFMT_R16F) return 0;
    uint32_t texel = 0;
    std::memcpy(&texel, &bytes_[size_t(y) * size_t(pitch_) + size_t(x) * 4], 4);
    return texel;
  }
  // Its channels as fractions: A, R, G, B of a colour target, or the
  // shadow map's one value and three zeros.
  std::array<float, 4> Channels(int x, int y) const {
    if (format_ == D3DFMT_R32F || format_ == D3DFMT_R16F) {
      float value = 0;
      if (format_ == D3DFMT_R32F) {
        const uint32_t raw = Raw(x, y);
        std::memcpy(&value, &raw, 4);
      } else if (Inside(x, y)) {
        WORD bits = 0;
        std::memcpy(&bits, &bytes_[size_t(y) * size_t(pitch_) + size_t(x) * 2], 2);
        D3DXFLOAT16 half;
        half.value = bits;
        D3DXFloat16To32Array(&value, &half, 1);
      }
      return {value, 0, 0, 0};
    }
    const uint32_t c = Raw(x, y);
    return {float(c >> 24) / 255, float(Red(c)) / 255, float(Green(c)) / 255, float(Blue(c)) / 255};
  }

 private:
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  int width_ = 0, height_ = 0, pitch_ = 0;
  D3DFORMAT format_ = D3DFMT_UNKNOWN;
  std::vector<uint8_t> bytes_;
};

// The texel at (x, y) of a shader target, as 0xAARRGGBB.
uint32_t TargetTexel(IDirect3DSurface9* target, int x, int y) { return TargetCopy(target).Raw(x, y); }

TEST_F(ShaderFrameTest, TheGroundIsDarkerUnderAnOccluderBetweenItAndTheLight) {
  int32_t occluder = -1;
  ASSERT_NO_FATAL_FAILURE(OccludedGroundPlace(&occluder));
  const Pixel centre = ShaderPixelOf(0, 0, 0);
  const Pixel aside = ShaderPixelOf(15, 0, 10);

  Frame([] {});
  const uint32_t shadowed = At(centre);
  const uint32_t aside_shadowed = At(aside);
  SceneObjects().Get(occluder)->Visible = 0;
  Frame([] {});
  // The ground is lit past white: N.L 0.82 + ambient 0.2.
  EXPECT_EQ(Hex(At(centre)), Hex(0xFFFFFF));
  // In the shadow the colour goes half way to ShadowColor's black.
  EXPECT_TRUE(ColourNear(shadowed, 0x808080)) << Hex(shadowed);
  EXPECT_EQ(Hex(aside_shadowed), Hex(At(aside)));
}

// In shader mode the shadow map is every model's shadow: an occluder that
// asks for a blob, a planar shadow or a volume casts the same shadow as one
// that asks for none, with no blob (a square about the object's origin, the
// ground's centre) and no flattened copy (straight under the occluder) on
// top; the first frame with such a model says so, once.
TEST_F(ShaderFrameTest, AModelAskingForAFixedFunctionShadowCastsTheShadowMapsAndTheLogSaysSoOnce) {
  constexpr char kLine[] = "シェーダーモードでは ShadowKind の影の代わりにシャドウマップの影を描画します。";
  int32_t occluder = -1;
  ASSERT_NO_FATAL_FAILURE(OccludedGroundPlace(&occluder));
  const Pixel centre = ShaderPixelOf(0, 0, 0);
  const Pixel below = ShaderPixelOf(-8, 0, -20);
  // The scratch a planar shadow is drawn from.
  const DrawScratchLent scratch;
  Capture capture;
  for (int32_t kind : {SHADOW_KIND::NONE, SHADOW_KIND::BLOB, SHADOW_KIND::BLOB_ALT, SHADOW_KIND::PLANAR,
                       SHADOW_KIND::PLANAR_ALT, SHADOW_KIND::VOLUME}) {
    ModelOf(occluder)->ShadowKind = kind;
    Frame([] {});
    Frame([] {});
    EXPECT_TRUE(ColourNear(At(centre), 0x808080)) << "kind " << kind << ": " << Hex(At(centre));
    EXPECT_EQ(Hex(At(below)), Hex(0xFFFFFF)) << "kind " << kind;
    const size_t lines = size_t(std::count(capture.Lines().begin(), capture.Lines().end(), std::string(kLine)));
    EXPECT_EQ(lines, kind == SHADOW_KIND::NONE ? 0u : 1u) << "kind " << kind;
  }
}

// The finished picture: the background, the clear colour, and a lit quad in
// its middle, as the plain screen effect shows them; each other effect
// transforms both.
TEST_F(ShaderFrameTest, TheScreenEffectTransformsTheFinishedPicture) {
  Back(200, 100, 50);
  Place({kxtest::FacingSquare({0, 0, 0}, 6)}, ModelColor{60, 120, 240, 255});
  const Pixel middle = ShaderPixelOf(0, 0, 0);
  const Pixel corner{30, 30};
  Frame([] {});
  const uint32_t back = At(corner);
  const uint32_t quad = At(middle);
  EXPECT_EQ(Hex(back), Hex(Rgb(200, 100, 50)));
  EXPECT_NE(Hex(quad), Hex(back));

  auto grey = [](uint32_t c) {
    const int l = int(std::lround(0.299 * Red(c) + 0.587 * Green(c) + 0.114 * Blue(c)));
    return Rgb(l, l, l);
  };
  auto sepia = [](uint32_t c) {
    const double l = 0.299 * Red(c) + 0.587 * Green(c) + 0.114 * Blue(c);
    auto channel = [l](double tint) { return int(std::lround(std::min(255.0, l * tint))); };
    return Rgb(channel(1.07), channel(0.74), channel(0.43));
  };
  auto reverse = [](uint32_t c) { return Rgb(255 - Red(c), 255 - Green(c), 255 - Blue(c)); };
  auto two_steps = [](uint32_t c) {
    auto channel = [](int v) { return v * 2 >= 255 ? (v * 4 >= 3 * 255 ? 255 : 128) : (v * 4 >= 255 ? 128 : 0); };
    return Rgb(channel(Red(c)), channel(Green(c)), channel(Blue(c)));
  };
  auto same = [](uint32_t c) { return c; };
  const struct {
    const char* name;
    int32_t kind;
    float op0;
    std::function<uint32_t(uint32_t)> expected;
  } cases[] = {
      {"monochrome", kScreenEffectMonochrome, 0, grey},
      {"sepia", kScreenEffectSepia, 0, sepia},
      {"reverse", kScreenEffectReverse, 0, reverse},
      {"kind 7 keeps the last technique", 7, 0, reverse},
      {"kind -1 too", -1, 0, reverse},
      {"shade in two steps", kScreenEffectShade, 2, two_steps},
      // Inside a region of one colour the mosaic and the wavering rows show
      // that colour.
      {"mosaic", kScreenEffectMosaic, 0, same},
      {"wavering", kScreenEffectYuraYura, 0, same},
      {"plain again", kScreenEffectScene, 0, same},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KX.ScreenEffectSettings.Kind = c.kind;
    KX.ScreenEffectSettings.Op[0] = c.op0;
    Frame([] {});
    EXPECT_TRUE(ColourNear(At(corner), c.expected(back))) << Hex(At(corner)) << " for " << Hex(c.expected(back));
    EXPECT_TRUE(ColourNear(At(middle), c.expected(quad))) << Hex(At(middle)) << " for " << Hex(c.expected(quad));
  }
}

TEST_F(ShaderFrameTest, TheScreenEffectsTimeGrowsEveryFrameAndItsOperationValuesArePassedOn) {
  KX.ScreenEffectSettings = ScreenEffectSettingsData{kScreenEffectYuraYura, 1.0f, {3, 0.5f, 2}};
  Frame([] {});
  ID3DXEffect* fx = EffectSlotGet(kEffectHlsl2D).effect;
  ASSERT_NE(fx, nullptr);
  float op[3] = {};
  ASSERT_EQ(fx->GetFloatArray("op", op, 3), D3D_OK);
  EXPECT_EQ(op[0], 3.0f);
  EXPECT_EQ(op[1], 0.5f);
  EXPECT_EQ(op[2], 2.0f);
  float before = 0, after = 0;
  ASSERT_EQ(fx->GetFloat("g_fTime", &before), D3D_OK);
  KX.ScreenEffectSettings.Kind = 42;  // no technique of its own: the time grows all the same
  Frame([] {});
  ASSERT_EQ(fx->GetFloat("g_fTime", &after), D3D_OK);
  EXPECT_NEAR(after - before, 0.001f, 1e-5f);
}

TEST_F(ShaderFrameTest, BloomBrightensThePixelsAroundAGlowingMaterial) {
  Back(0, 0, 0);
  const int32_t quad = Place({kxtest::FacingSquare({0, 0, 0}, 2)}, kWhite);
  Pixel beside = ShaderPixelOf(1, 0, 0);
  beside.x += 12;
  const Pixel far_away{10, 10};
  const struct {
    const char* name;
    uint8_t glow, bloom;
    bool brightened;
  } cases[] = {{"glowing, bloom on", 1, 1, true},
               {"glowing, bloom off", 1, 0, false},
               {"not glowing, bloom on", 0, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MaterialOf(quad).Glow = c.glow;
    KX.LibConfig.BloomOn = c.bloom;
    Frame([] {});
    if (c.brightened) {
      EXPECT_GT(Red(At(beside)), 32) << Hex(At(beside));
    } else {
      EXPECT_EQ(Hex(At(beside)), Hex(0));
    }
    EXPECT_EQ(Hex(At(far_away)), Hex(0));
  }
}

// Where bloom's glow lies around a lit region of a dark picture: the centre
// of the brightness it adds (the picture with bloom less the same frame
// without) from the region's centre, and how far past the region's edges it
// adds at least a quarter of full brightness on each side.
struct Halo {
  double dx = 0, dy = 0;
  int left = 0, right = 0, up = 0, down = 0;
};

std::ostream& operator<<(std::ostream& out, const Halo& h) {
  return out << "centre off by (" << h.dx << ", " << h.dy << "), reach left " << h.left << " right " << h.right
             << " up " << h.up << " down " << h.down;
}

// The halo of `bloomed` over `plain` (0xRRGGBB pixels, `width` a row), the
// region being where `plain`'s red is above half.
Halo HaloOf(const std::vector<uint32_t>& plain, const std::vector<uint32_t>& bloomed, int width) {
  constexpr int kReached = 64;
  const int height = int(plain.size()) / width;
  int x0 = width, x1 = -1, y0 = height, y1 = -1;      // the region
  int gx0 = width, gx1 = -1, gy0 = height, gy1 = -1;  // what the glow reaches
  double sum = 0, sx = 0, sy = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t i = size_t(y) * size_t(width) + size_t(x);
      if (Red(plain[i]) > 128) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
      const int added = std::max(0, Red(bloomed[i]) - Red(plain[i]));
      sum += added, sx += double(added) * x, sy += double(added) * y;
      if (added >= kReached) {
        gx0 = std::min(gx0, x), gx1 = std::max(gx1, x), gy0 = std::min(gy0, y), gy1 = std::max(gy1, y);
      }
    }
  Halo h;
  if (x1 < 0 || gx1 < 0 || sum <= 0) return h;
  h.dx = sx / sum - (x0 + x1) / 2.0;
  h.dy = sy / sum - (y0 + y1) / 2.0;
  h.left = x0 - gx0, h.right = gx1 - x1, h.up = y0 - gy0, h.down = gy1 - y1;
  return h;
}

// A white glowing square of about 41 pixels on black: bloom's glow is centred
// on it and reaches as far on either side, wherever the square falls between
// the pixels of the down-scaled copies.
TEST_F(ShaderFrameTest, BloomsGlowIsCentredOnWhatGlows) {
  Back(0, 0, 0);
  const int32_t square = Place({kxtest::FacingSquare({0, 0, 0}, 0.7f)}, kWhite);
  MaterialOf(square).Glow = 1;
  const struct {
    const char* name;
    float x, y;
  } cases[] = {{"in the middle", 0, 0},
               {"a little right and up", 0.13f, 0.07f},
               {"further right and up", 0.55f, 0.47f},
               {"left and down", -0.71f, -0.29f},
               {"far left and up", -2.3f, 1.1f},
               {"far right and down", 3.1f, -1.7f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectPosSetXYZ(SceneObjects().Get(square), c.x, c.y, 0);
    SceneObjects().MatrixUpdate(square);
    KX.LibConfig.BloomOn = 0;
    Frame([] {});
    const std::vector<uint32_t> plain = pixels_;
    KX.LibConfig.BloomOn = 1;
    Frame([] {});
    const Halo h = HaloOf(plain, pixels_, int(width_));
    std::printf("[figures] glow of a square %s: %s\n", c.name, ::testing::PrintToString(h).c_str());
    EXPECT_LE(std::abs(h.dx), 3) << h;
    EXPECT_LE(std::abs(h.dy), 3) << h;
    EXPECT_LE(std::abs(h.left - h.right), 6) << h;
    EXPECT_LE(std::abs(h.up - h.down), 6) << h;
    EXPECT_GT(std::min({h.left, h.right, h.up, h.down}), 4) << h;
  }
}

// A dim glowing plane over the whole view: bloom adds as much at every edge
// of the picture as inside, so a glow by an edge is not dimmed there by
// what the glow's copies did not write (the picture reaches a little past
// each copy's outermost pixels).
TEST_F(ShaderFrameTest, BloomAddsAsMuchAtEveryEdgeOfThePictureAsInside) {
  Back(0, 0, 0);
  const int32_t plane = Place({kxtest::FacingSquare({0, 0, 0}, 200)}, ModelColor{80, 80, 80, 255}, false);
  MaterialOf(plane).Glow = 1;
  KX.ScreenEffectSettings.Factor = 0.5f;  // the four copies' glow adds up below white
  KX.LibConfig.BloomOn = 0;
  Frame([] {});
  const std::vector<uint32_t> plain = pixels_;
  KX.LibConfig.BloomOn = 1;
  Frame([] {});
  const int w = int(width_), h = int(height_);
  auto added = [&](int x, int y) {
    const size_t i = size_t(y) * size_t(w) + size_t(x);
    return Red(pixels_[i]) - Red(plain[i]);
  };
  const int inside = added(w / 2, h / 2);
  ASSERT_GT(inside, 100);
  const struct {
    const char* name;
    int x0, y0, dx, dy, length;  // the edge's first pixel, the step along it
  } edges[] = {{"left", 0, 0, 0, 1, h},
               {"right", w - 1, 0, 0, 1, h},
               {"top", 0, 0, 1, 0, w},
               {"bottom", 0, h - 1, 1, 0, w}};
  for (const auto& e : edges) {
    SCOPED_TRACE(e.name);
    int worst = inside, at = 0;  // the farthest from the inside's
    for (int i = 0; i < e.length; ++i) {
      const int a = added(e.x0 + e.dx * i, e.y0 + e.dy * i);
      if (std::abs(a - inside) > std::abs(worst - inside)) worst = a, at = i;
    }
    const int middle = added(e.x0 + e.dx * e.length / 2, e.y0 + e.dy * e.length / 2);
    std::printf("[figures] bloom at the picture's %s edge: %.1f %% of the inside's at its middle, %.1f %% at worst\n",
                e.name, 100.0 * middle / inside, 100.0 * worst / inside);
    EXPECT_LE(std::abs(worst - inside) * 50, inside) << "added " << worst << " at " << at << " along it, " << inside
                                                     << " inside";
  }
}

// The reflective quad lies below the middle of the picture and a red quad as
// far above it: mirrored top to bottom, the scene behind the reflective quad
// is the red one.
TEST_F(ShaderFrameTest, AReflectiveMaterialIsDrawnByTheReflectionPassShowingTheSceneMirrored) {
  Back(0, 0, 0);
  Place({kxtest::FacingSquare({0, 3, 0}, 4)}, ModelColor{255, 0, 0, 255});
  const int32_t mirror = Place({kxtest::FacingSquare({0, -3, 0}, 4)}, ModelColor{0, 255, 0, 255});
  const Pixel middle = ShaderPixelOf(0, -3, 0);
  // Lit: 255 x (N.L 0.41 + ambient 0.2).
  const uint32_t lit_green = Rgb(0, 155, 0), lit_red = Rgb(155, 0, 0);
  const struct {
    const char* name;
    uint8_t reflective;
    float reflectivity;
    uint8_t visible, in_use, loaded;
    uint32_t expected;
  } cases[] = {{"not reflective", 0, 1, 1, 1, 1, lit_green},
               {"reflectivity 0", 1, 0, 1, 1, 1, lit_green},
               {"reflectivity 1", 1, 1, 1, 1, 1, lit_red},
               {"not visible", 1, 1, 0, 1, 1, 0},
               {"deleted but visible", 1, 1, 1, 0, 1, lit_red},
               // The loader thread may be filling it.
               {"its model still loading", 1, 1, 1, 1, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MaterialOf(mirror).Reflective = c.reflective;
    MaterialOf(mirror).Reflectivity = c.reflectivity;
    SceneObjects().Get(mirror)->Visible = c.visible;
    SceneObjects().Get(mirror)->InUse = c.in_use;
    ModelOf(mirror)->Loaded.store(c.loaded);
    Frame([] {});
    EXPECT_TRUE(ColourNear(At(middle), c.expected)) << Hex(At(middle));
  }
}

TEST_F(ShaderFrameTest, TheDepthOfFieldPassWritesTheBlurFactorByDistance) {
  const struct {
    float distance;
    int alpha;  // saturate((distance - 50) / 200) x 255
  } cases[] = {{15, 0}, {150, 128}, {300, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    kxtest::SceneClear(models_);
    models_.clear();
    Place({kxtest::FacingSquare({0, 0, c.distance - 15}, c.distance)}, kWhite);
    Frame([] {});
    const ShaderTargets& t = ShaderTargetsGet();
    EXPECT_NEAR(int(TargetTexel(t.surface[0], 512, 512) >> 24), c.alpha, 2);
    EXPECT_EQ(TargetTexel(t.surface[0], 2, 2) >> 24, 255u);  // nothing drawn: cleared opaque
  }
}

// What the scene, depth-of-field and glow targets hold at one texel.
struct TargetTexels {
  uint32_t scene, depth_of_field, glow;
};
TargetTexels TargetTexelsAt(Pixel p) {
  const ShaderTargets& t = ShaderTargetsGet();
  return TargetTexels{TargetTexel(t.surface[4], p.x, p.y), TargetTexel(t.surface[0], p.x, p.y),
                      TargetTexel(t.surface[2], p.x, p.y)};
}

// A cut-out near the camera (blur factor 0) in front of a far glowing square
// (blur factor 0.5), with bloom. Where the alpha test cuts it, every target
// holds what it holds without the cut-out; where it is kept, it is there in
// every target with its own values: its colour, its sharpness, and no glow
// from behind it. A reflective one is cut alike.
TEST_F(ShaderFrameTest, AnAlphaTestedCutOutIsCutAlikeInEveryTargetAndKeepsItsOwnValuesElsewhere) {
  Back(0, 0, 0);
  KX.LibConfig.BloomOn = 1;
  const int32_t glow = Place({kxtest::FacingSquare({0, 0, 135}, 80)}, ModelColor{255, 230, 120, 255});
  MaterialOf(glow).Glow = 1;
  const int32_t cut_out = CutOutPlace(kxtest::FacingSquare({0, 0, -5}, 4));
  // Frame() makes the targets, so their size is known from its first call.
  SceneObjects().Get(cut_out)->Visible = 0;
  Frame([] {});
  const Pixel left = TargetTexelOf(-1, 0, -5), right = TargetTexelOf(1, 0, -5);
  const TargetTexels behind = TargetTexelsAt(left);
  ASSERT_NE(Hex(behind.glow & 0xFFFFFF), Hex(0));
  ASSERT_NEAR(int(behind.depth_of_field >> 24), 128, 2);
  SceneObjects().Get(cut_out)->Visible = 1;

  for (const CutRow& row : kCutRows) {
    SCOPED_TRACE(row.name);
    MaterialOf(cut_out).AlphaTest = row.alpha_test;
    MaterialOf(cut_out).AlphaRef = row.alpha_ref;
    Frame([] {});
    const TargetTexels at_left = TargetTexelsAt(left), at_right = TargetTexelsAt(right);
    if (row.left_cut) {
      EXPECT_EQ(Hex(at_left.scene & 0xFFFFFF), Hex(behind.scene & 0xFFFFFF));
      EXPECT_EQ(Hex(at_left.depth_of_field), Hex(behind.depth_of_field));
      EXPECT_EQ(Hex(at_left.glow & 0xFFFFFF), Hex(behind.glow & 0xFFFFFF));
    }
    std::vector<std::pair<const char*, TargetTexels>> kept_halves{{"right half", at_right}};
    if (!row.left_cut) kept_halves.emplace_back("left half", at_left);
    for (const auto& [half, kept] : kept_halves) {
      SCOPED_TRACE(half);
      EXPECT_NE(Hex(kept.scene & 0xFFFFFF), Hex(behind.scene & 0xFFFFFF));
      // White lit to 155: the cut-out's own colour, with its blur factor 0.
      EXPECT_EQ(Hex(kept.depth_of_field), Hex(0x009B9B9B));
      EXPECT_EQ(Hex(kept.glow & 0xFFFFFF), Hex(0));
    }
  }

  // A reflective cut-out is left to the reflection pass, which draws it over
  // the scene (opaque, whatever its alpha): cut there alike.
  const CutRow& cutting = kCutRows[0];
  MaterialOf(cut_out).AlphaTest = cutting.alpha_test;
  MaterialOf(cut_out).AlphaRef = cutting.alpha_ref;
  MaterialOf(cut_out).Reflective = 1;
  MaterialOf(cut_out).Reflectivity = 0.5f;
  Frame([] {});
  EXPECT_EQ(Hex(TargetTexelsAt(left).scene & 0xFFFFFF), Hex(behind.scene & 0xFFFFFF));
  EXPECT_NE(Hex(TargetTexelsAt(right).scene & 0xFFFFFF), Hex(behind.scene & 0xFFFFFF));
}

// The ground under an alpha-tested occluder: shadowed under the half the
// test keeps, lit under the half it cuts.
TEST_F(ShaderFrameTest, AnAlphaTestedCutOutCastsNoShadowWhereItIsCut) {
  ASSERT_NO_FATAL_FAILURE(GroundPlace());
  const int32_t cut_out = CutOutPlace(OccluderSquare());
  const Pixel under_left = ShaderPixelOf(-2, 0, 0), under_right = ShaderPixelOf(2, 0, 0);
  for (const CutRow& row : kCutRows) {
    SCOPED_TRACE(row.name);
    MaterialOf(cut_out).AlphaTest = row.alpha_test;
    MaterialOf(cut_out).AlphaRef = row.alpha_ref;
    Frame([] {});
    EXPECT_TRUE(ColourNear(At(under_right), 0x808080)) << Hex(At(under_right));
    if (row.left_cut) {
      EXPECT_EQ(Hex(At(under_left)), Hex(0xFFFFFF));
    } else {
      EXPECT_TRUE(ColourNear(At(under_left), 0x808080)) << Hex(At(under_left));
    }
  }
}

// The scene's entries one after another: a textured one, then one without a
// texture, which must not show the texture before it; the bone type's
// texture too.
TEST_F(ShaderFrameTest, EachMaterialIsDrawnWithItsOwnTextureOrNone) {
  Back(0, 0, 0);
  const struct {
    const char* name;
    float x;
    int32_t vb_type;
    bool textured;
  } quads[] = {{"textured", -5, VB_TYPE::CPU, true},
               {"untextured after a textured one", 0, VB_TYPE::INDEX, false},
               {"bone type, textured", 5, VB_TYPE::HLSL, true}};
  for (const auto& q : quads) {
    const int32_t object = Place({kxtest::FacingSquare({q.x, 0, 0}, 3)}, kWhite, true, q.vb_type);
    if (!q.textured) continue;
    ASSERT_TRUE(kxtest::ModelTextureGive(Device, ModelOf(object)->Id, 0xFFFF0000));
    MaterialOf(object).Textured = 1;
    MaterialOf(object).TextureIndex = 1;
  }
  Frame([] {});
  for (const auto& q : quads) {
    SCOPED_TRACE(q.name);
    // White lit to 155, times the red texture where there is one.
    EXPECT_TRUE(ColourNear(At(ShaderPixelOf(q.x, 0, 0)), q.textured ? Rgb(155, 0, 0) : Rgb(155, 155, 155)))
        << Hex(At(ShaderPixelOf(q.x, 0, 0)));
  }
}

TEST_F(ShaderFrameTest, TheLightLooksAtObjectZeroFromAboveAndInFront) {
  const struct {
    const char* name;
    bool object;
    Vec3 at;
  } cases[] = {{"no object 0: the origin", false, {0, 0, 0}}, {"object 0", true, {5, 2, 3}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kxtest::SceneClear(models_);
    models_.clear();
    if (c.object) {
      const int32_t object = Place({kxtest::FacingSquare({0, 0, 0}, 1)}, kWhite);
      ObjectPosSetXYZ(SceneObjects().Get(object), c.at.x, c.at.y, c.at.z);
      SceneObjects().MatrixUpdate(object);
    }
    Frame([] {});
    ID3DXEffect* fx = EffectSlotGet(kEffectHlsl3D).effect;
    ASSERT_NE(fx, nullptr);
    const D3DXVECTOR3 eye(c.at.x - 80, c.at.y + 240, c.at.z - 200), at(c.at.x, c.at.y, c.at.z), up(0, 1, 0);
    D3DXMATRIX view, projection, got;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveLH(&projection, 1, 1, 1, 1000);
    const D3DXMATRIX expected = view * projection;
    ASSERT_EQ(fx->GetMatrix("LightVProj", &got), D3D_OK);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], expected[i], 1e-5f) << i;
  }
}

TEST_F(ShaderFrameTest, ThePassesSetTheirParametersAndPutTheDevicesTargetsBack) {
  KX.CameraPosSet(2, 3, -20);
  KX.ScreenEffectSettings.Factor = 0.75f;
  Place({kxtest::FacingSquare({0, 0, 0}, 4)}, kWhite);
  IDirect3DSurface9* back = nullptr;
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(Device->GetRenderTarget(0, &back), D3D_OK);
  ASSERT_EQ(Device->GetDepthStencilSurface(&depth), D3D_OK);
  back->Release();
  depth->Release();

  const struct {
    const char* name;
    uint8_t bloom;
    float time_step;  // 0.01 for each pass over the render lists
  } cases[] = {{"bloom off", 0, 0.03f}, {"bloom on", 1, 0.04f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KX.LibConfig.BloomOn = c.bloom;
    Frame([] {});
    ID3DXEffect* fx = EffectSlotGet(kEffectHlsl3D).effect;
    ASSERT_NE(fx, nullptr);
    float before = 0, after = 0;
    fx->GetFloat("g_fTime", &before);
    Frame([] {});
    fx->GetFloat("g_fTime", &after);
    EXPECT_NEAR(after - before, c.time_step, 1e-4f);

    BOOL bloom = -1;
    ASSERT_EQ(fx->GetBool("bBloom", &bloom), D3D_OK);
    EXPECT_EQ(bloom, c.bloom ? TRUE : FALSE);
    IDirect3DBaseTexture9* tex3 = nullptr;
    ASSERT_EQ(fx->GetTexture("Tex3", &tex3), D3D_OK);
    const ShaderTargets& t = ShaderTargetsGet();
    EXPECT_EQ(tex3, c.bloom ? t.texture[3] : nullptr);
    if (tex3) tex3->Release();
    // The blend, the frame's last technique, reads the glow copies (stage 2)
    // only with bloom: a frame without it reads no texture it did not set.
    std::set<int> blend_reads;
    const D3DXHANDLE blend = fx->GetCurrentTechnique();
    D3DXTECHNIQUE_DESC blend_desc = {};
    ASSERT_EQ(fx->GetTechniqueDesc(blend, &blend_desc), D3D_OK);
    for (UINT p = 0; p < blend_desc.Passes; ++p) {
      D3DXPASS_DESC pass = {};
      ASSERT_EQ(fx->GetPassDesc(fx->GetPass(blend, p), &pass), D3D_OK);
      const std::set<int> read = kxtest::SamplersRead(pass.pPixelShaderFunction);
      blend_reads.insert(read.begin(), read.end());
    }
    const std::set<int> expected_reads = c.bloom ? std::set<int>{0, 1, 2} : std::set<int>{0, 1};
    EXPECT_EQ(blend_reads, expected_reads);
    if (!c.bloom) {
      // Nothing glows and nothing copies: targets 2 and 3 are as they were made.
      EXPECT_EQ(TargetTexel(t.surface[2], 512, 512), 0xFF000000u);
      EXPECT_EQ(TargetTexel(t.surface[3], 64, 64), 0xFF000000u);
    }
    float power = 0;
    fx->GetFloat("bloom_power", &power);
    EXPECT_EQ(power, 0.75f);

    // "WVProj": the camera's view and the device's projection.
    const CameraData& cam = Scene.Camera;
    const D3DXVECTOR3 eye(cam.Eye), at(cam.LookAt), up(cam.Up);
    D3DXMATRIX view, projection, got;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    Device->GetTransform(D3DTS_PROJECTION, &projection);
    const D3DXMATRIX expected = view * projection;
    ASSERT_EQ(fx->GetMatrix("WVProj", &got), D3D_OK);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], expected[i], 1e-5f) << i;

    IDirect3DSurface9* back_now = nullptr;
    IDirect3DSurface9* depth_now = nullptr;
    ASSERT_EQ(Device->GetRenderTarget(0, &back_now), D3D_OK);
    ASSERT_EQ(Device->GetDepthStencilSurface(&depth_now), D3D_OK);
    EXPECT_EQ(back_now, back);
    EXPECT_EQ(depth_now, depth);
    back_now->Release();
    depth_now->Release();
  }
}

TEST_F(ShaderFrameTest, AfterEveryKindOfResetTheNextFrameMakesTheTargetsAgainAndDraws) {
  Back(10, 20, 30);
  Place({kxtest::FacingSquare({0, 0, 0}, 4)}, kWhite);
  const Pixel middle = ShaderPixelOf(0, 0, 0);
  const Pixel corner{30, 30};
  Frame([] {});
  const uint32_t quad = At(middle), back = At(corner);
  EXPECT_NE(Hex(quad), Hex(back));
  const struct {
    const char* name;
    std::function<void()> reset;
  } cases[] = {{"device reset", [] { ASSERT_EQ(DeviceReset(), S_OK); }},
               {"V-sync switched and back", [] {
                  const uint8_t v = Scene.V_Sync;
                  KX.V_SyncSet(v ? 0 : 1);
                  KX.V_SyncSet(v);
                }},
               {"anti-aliasing set", [] { KX.AntiAliasSet(0); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.reset();
    EXPECT_EQ(ShaderTargetsMade, 0);
    Capture capture;
    Frame([] {});
    EXPECT_EQ(capture.Lines(), kTargetsMade);
    EXPECT_EQ(Hex(At(middle)), Hex(quad));
    EXPECT_EQ(Hex(At(corner)), Hex(back));
  }
}

TEST_F(ShaderFrameTest, ADeviceWithoutTheShadowMapFormatsFallsBackToTheFixedFrame) {
  Back(0, 0, 200);
  Place({kxtest::FacingSquare({0, 0, 0}, 4)}, kWhite, /*lit=*/false);
  kxtest::FakeD3D9 d3d;
  d3d.adapters = {kxtest::FakeStandardAdapter()};
  d3d.formats_refused = {D3DFMT_R32F, D3DFMT_R16F};
  IDirect3D9* const real = D3D;
  D3D = &d3d;
  Capture capture;
  Frame([] {});
  D3D = real;
  const std::vector<std::string> lines = {"Shader 初期化",
                                          "Shader TexSize 1024×1024",
                                          "ShadowMap D3DFMT_R32F",
                                          "ShadowMap D3DFMT_R16F",
                                          "ShadowMap 未対応",
                                          "ShadowMap 未対応のため、シェーダーモードを使用できません。"};
  EXPECT_EQ(capture.Lines(), lines);
  EXPECT_EQ(KX.LibConfig.ShaderMode, 0);
  // The fixed-function frame, in this frame already: cleared, and the
  // unlit quad in its own colour in the middle of the window.
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(Hex(At(width_ / 2, height_ / 2)), Hex(Rgb(255, 255, 255)));
    EXPECT_EQ(Hex(At(30, 30)), Hex(Rgb(0, 0, 200)));
    capture.Clear();
    Frame([] {});
    EXPECT_TRUE(capture.Lines().empty());
  }
}

// A data folder of the test's own beside the executable's ("<name>"): its
// folder `sub` (levels parted by '\\') holds copies of the build's data
// files `files` of the same place, and whatever the test writes In() it.
// It goes, with what it holds, however the test ends.
class DataFolderCopy {
 public:
  DataFolderCopy(const char* name, const std::string& sub, const std::vector<const char*>& files)
      : levels_{kxtest::ExeFolderGet() + "\\" + name} {
    CreateDirectoryA(levels_.back().c_str(), nullptr);
    for (size_t from = 0; from < sub.size();) {
      const size_t to = std::min(sub.find('\\', from), sub.size());
      levels_.push_back(levels_.back() + "\\" + sub.substr(from, to - from));
      CreateDirectoryA(levels_.back().c_str(), nullptr);
      from = to + 1;
    }
    for (const char* file : files) {
      const std::string source = kxtest::ExeFolderGet() + "\\Data\\" + sub + "\\" + file;
      EXPECT_TRUE(CopyFileA(source.c_str(), In(file).c_str(), FALSE)) << file;
    }
  }
  ~DataFolderCopy() {
    for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) kxtest::FolderRemove(*level);
  }
  DataFolderCopy(const DataFolderCopy&) = delete;
  DataFolderCopy& operator=(const DataFolderCopy&) = delete;
  const std::string& Root() const { return levels_.front(); }
  std::string In(const char* file) const { return levels_.back() + "\\" + file; }

 private:
  std::vector<std::string> levels_;  // the root first
};

// A data folder of the test's own holding only some of the effects.
class EffectFolder : public DataFolderCopy {
 public:
  explicit EffectFolder(const std::vector<const char*>& files)
      : DataFolderCopy("shader_frame_effects", "System\\HLSL", files) {}
};

// The draw types with paths of their own draw in the shader frame too: a
// bump-mapped model and a curved material where they stand, and the ground
// filling the picture seen from above; the effects come from the build's
// data folder and no box shows.
TEST_F(ShaderFrameTest, BumpMappedCurvedAndGroundModelsAreDrawnWhereTheyStand) {
  Back(0, 0, 0);
  // What LibInit makes for a curved material (the tables and the scratch)
  // and the executable's folder, which the ground's data folder follows; put
  // back, with what the bump paths made, however the test ends.
  struct Kept {
    DrawScratchLent scratch;
    bool tables_built = PnTablesGet().Weights(0) != nullptr;
    char saved_exe[sizeof KX.ExeFolder] = {};
    Kept() {
      if (!tables_built) PnTablesBuild();
      std::memcpy(saved_exe, KX.ExeFolder, sizeof saved_exe);
      std::snprintf(KX.ExeFolder, sizeof KX.ExeFolder, "%s", kxtest::ExeFolderGet().c_str());
    }
    ~Kept() {
      BumpGroundRelease();
      BumpMapShaderRelease();
      if (!tables_built) PnTablesFree();
      std::memcpy(KX.ExeFolder, saved_exe, sizeof saved_exe);
    }
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;
  } kept;
  EffectSlotGet(kEffectBumpMap).reload = 1;
  EffectSlotGet(kEffectBumpGround).reload = 1;
  Capture capture;

  const int32_t bump = Place({kxtest::FacingSquare({-5, 0, 0}, 3)}, kWhite, true, VB_TYPE::BUMPMAP);
  ASSERT_NO_FATAL_FAILURE(BumpMaterialGive(bump, 0xFFFFFFFF));
  const int32_t curved = Place({kxtest::FacingSquare({5, 0, 0}, 3)}, kWhite, true, VB_TYPE::OFF);
  MaterialOf(curved).DrawMode = 5;
  ModelOf(curved)->Subdivision = 3;
  Frame([] {});
  for (const auto& [name, x] : {std::pair<const char*, float>{"bump-mapped", -5}, {"curved", 5}}) {
    SCOPED_TRACE(name);
    for (const float dx : {-1.0f, 0.0f, 1.0f})
      EXPECT_NE(Hex(At(ShaderPixelOf(x + dx, 0, 0))), Hex(0)) << dx;
    EXPECT_EQ(Hex(At(ShaderPixelOf(x, 2.5f, 0))), Hex(0));  // above the square: nothing
  }

  kxtest::SceneClear(models_);
  models_.clear();
  KX.CameraPosSet(0, 30, -1);
  Place({kxtest::FacingSquare({0, 0, 0}, 1)}, kWhite, true, VB_TYPE::BUMPGROUND);
  Frame([] {});
  Frame([] {});
  EXPECT_EQ(BumpGroundStateGet().ready, 1);
  const int w = int(width_), h = int(height_);
  EXPECT_EQ(OtherIn(w / 4, h / 4, w * 3 / 4, h * 3 / 4, 0), (w * 3 / 4 - w / 4) * (h * 3 / 4 - h / 4));
  EXPECT_TRUE(capture.Boxes().empty());
}

bool ChannelsNear(const std::array<float, 4>& a, const std::array<float, 4>& b, float tolerance) {
  for (size_t c = 0; c < a.size(); ++c)
    if (std::fabs(a[c] - b[c]) > tolerance) return false;
  return true;
}

std::string ChannelsText(const std::array<float, 4>& c) {
  char text[64];
  std::snprintf(text, sizeof text, "(%.4f %.4f %.4f %.4f)", double(c[0]), double(c[1]), double(c[2]), double(c[3]));
  return text;
}

// Where world point p lies in the shadow map, by the frame's "LightVProj".
Pixel LightTexelOf(const D3DXMATRIX& light, const Vec3& p) {
  const ShaderTargets& t = ShaderTargetsGet();
  D3DXVECTOR4 clip;
  const D3DXVECTOR3 at(p.x, p.y, p.z);
  D3DXVec3Transform(&clip, &at, &light);
  return Pixel{int((clip.x / clip.w + 1) / 2 * float(t.width)), int((1 - clip.y / clip.w) / 2 * float(t.height))};
}

D3DXMATRIX FrameLightGet() {
  D3DXMATRIX light;
  D3DXMatrixIdentity(&light);
  ID3DXEffect* fx = EffectSlotGet(kEffectHlsl3D).effect;
  if (fx) fx->GetMatrix("LightVProj", &light);
  return light;
}

// Pairs of texels compared in two copies of a target (or twice the same):
// how many of the second's are as the pass clears the target, how many
// pairs differ by more than the tolerance, the first that does, and the
// largest difference of a channel.
struct TexelComparison {
  int cleared = 0, different = 0;
  std::string first;
  float largest = 0;
};
TexelComparison TexelsCompare(const TargetCopy& a, const TargetCopy& b, const std::vector<std::pair<Pixel, Pixel>>& pairs,
                              const std::array<float, 4>& cleared, float tolerance) {
  TexelComparison c;
  for (size_t k = 0; k < pairs.size(); ++k) {
    const auto in_a = a.Channels(pairs[k].first.x, pairs[k].first.y);
    const auto in_b = b.Channels(pairs[k].second.x, pairs[k].second.y);
    c.cleared += ChannelsNear(in_b, cleared, tolerance);
    for (size_t channel = 0; channel < in_a.size(); ++channel)
      c.largest = std::max(c.largest, std::fabs(in_a[channel] - in_b[channel]));
    if (ChannelsNear(in_a, in_b, tolerance)) continue;
    if (c.different++ == 0) c.first = "point " + std::to_string(k) + ": " + ChannelsText(in_a) + " against " + ChannelsText(in_b);
  }
  return c;
}

// A bump-mapped model beside the same model drawn OFF, with bloom. The
// passes that write something other than the shaded colour get the
// bump-mapped one's triangles through their own shaders as they get the OFF
// one's: its box holds what the OFF one's holds in the shadow map (the
// light's depth), the depth of field (the lit colour and the blur factor)
// and the glow target (its glow, or nothing when it does not glow); its
// alpha test byte cuts nothing there, as it cuts nothing in the bump
// effect. The scene keeps the bump effect's lighting.
TEST_F(ShaderFrameTest, ABumpMappedModelWritesTheLightsDepthItsBlurFactorAndItsGlowAsTheSameModelDrawnOffDoes) {
  Back(0, 0, 0);
  KX.LibConfig.BloomOn = 1;
  const DrawScratchLent scratch;
  struct Kept {
    LightRecord light = Light;
    ~Kept() {
      BumpMapShaderRelease();
      Light = light;
    }
  } kept;
  EffectSlotGet(kEffectBumpMap).reload = 1;
  // In front of the squares: the bump effect lights them fully.
  KX.LightPosSet(0, 0, -10);
  // Textured with alpha below the alpha test's reference, flat normals.
  constexpr uint32_t kDecal = 0x40C0E0FF;
  constexpr float kSide = 30;
  // As far from the camera as from the shadow map's light, each of them:
  // the step from one to the other, along (3, 1, 0), is square to both
  // views. The blur factor is a half there.
  const Vec3 centres[2] = {{-24, -8, 135}, {24, 8, 135}};
  const int32_t types[2] = {VB_TYPE::BUMPMAP, VB_TYPE::OFF};
  int32_t objects[2] = {};
  for (int i = 0; i < 2; ++i) {
    objects[i] = Place({kxtest::TextureSpread(kxtest::FacingSquare(centres[i], kSide))},
                       ModelColor{200, 150, 100, 255}, true, types[i]);
    ASSERT_NO_FATAL_FAILURE(BumpMaterialGive(objects[i], kDecal));
    MaterialOf(objects[i]).AlphaRef = 0x41;
  }
  // The same places on both squares: a grid over each, kept a tenth of the
  // side inside its edges, where a target's texels are covered whole.
  constexpr int kGrid = 24;
  auto place_on = [&](int square, int i, int j) {
    const float step = 0.8f * kSide / (kGrid - 1), from = -0.4f * kSide;
    return Vec3{centres[square].x + from + step * float(i), centres[square].y + from + step * float(j),
                centres[square].z};
  };
  const auto camera_texel = [this](const Vec3& p) { return TargetTexelOf(p.x, p.y, p.z); };

  const struct {
    const char* name;
    uint8_t glow;
    uint8_t bump_alpha_test;  // the OFF model's stays 0
  } rows[] = {{"glowing", 1, 0}, {"not glowing", 0, 0}, {"its alpha test byte set", 1, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const int32_t object : objects) MaterialOf(object).Glow = row.glow;
    MaterialOf(objects[0]).AlphaTest = row.bump_alpha_test;
    Frame([] {});
    ID3DXEffect* fx = EffectSlotGet(kEffectHlsl3D).effect;
    ASSERT_NE(fx, nullptr);
    ASSERT_NE(EffectSlotGet(kEffectBumpMap).effect, nullptr);
    const D3DXMATRIX light = FrameLightGet();
    const ShaderTargets& t = ShaderTargetsGet();
    const auto light_texel = [&](const Vec3& p) { return LightTexelOf(light, p); };
    const struct {
      const char* name;
      IDirect3DSurface9* surface;
      std::function<Pixel(const Vec3&)> texel_of;
      bool drawn;
      std::array<float, 4> cleared;  // what the pass clears it to
      float tolerance;               // a thousandth is one unit of the light's depth
    } targets[] = {{"shadow map", t.shadow_surface, light_texel, true, {0, 0, 0, 0}, 0.002f},
                   {"depth of field", t.surface[0], camera_texel, true, {1, 0, 0, 0}, 2.5f / 255},
                   {"glow", t.surface[2], camera_texel, row.glow != 0, {1, 0, 0, 0}, 2.5f / 255}};
    for (const auto& target : targets) {
      SCOPED_TRACE(target.name);
      const TargetCopy copy(target.surface);
      ASSERT_GT(copy.Width(), 0);
      std::vector<std::pair<Pixel, Pixel>> pairs;
      for (int i = 0; i < kGrid; ++i)
        for (int j = 0; j < kGrid; ++j)
          pairs.emplace_back(target.texel_of(place_on(0, i, j)), target.texel_of(place_on(1, i, j)));
      const TexelComparison c = TexelsCompare(copy, copy, pairs, target.cleared, target.tolerance);
      // There is something to compare: the OFF model drawn all over its
      // square, or nowhere.
      EXPECT_EQ(c.cleared, target.drawn ? 0 : kGrid * kGrid);
      EXPECT_EQ(c.different, 0) << "first at " << c.first;
    }
    // The scene shows the bump effect's full light on the decal (blended at
    // the decal's alpha over the black background), not the OFF model's lit
    // material colour.
    const float alpha = float(kDecal >> 24) / 255;
    const uint32_t lit_decal = Rgb(int(std::lround(float(Red(kDecal)) * alpha)),
                                   int(std::lround(float(Green(kDecal)) * alpha)),
                                   int(std::lround(float(Blue(kDecal)) * alpha)));
    const Pixel bump_middle = camera_texel(centres[0]), off_middle = camera_texel(centres[1]);
    const uint32_t bump_scene = TargetTexel(t.surface[4], bump_middle.x, bump_middle.y);
    const uint32_t off_scene = TargetTexel(t.surface[4], off_middle.x, off_middle.y);
    EXPECT_TRUE(ColourNear(bump_scene, lit_decal)) << Hex(bump_scene) << " for " << Hex(lit_decal);
    EXPECT_FALSE(ColourNear(off_scene, lit_decal)) << Hex(off_scene);
  }
}

// The executable's folder, which the bump ground's data folder follows, and
// what the bump paths loaded, put back however the test ends.
struct BumpPathsKept {
  char saved_exe[sizeof KX.ExeFolder] = {};
  LightRecord light = Light;
  BumpPathsKept() {
    std::memcpy(saved_exe, KX.ExeFolder, sizeof saved_exe);
    std::snprintf(KX.ExeFolder, sizeof KX.ExeFolder, "%s", kxtest::ExeFolderGet().c_str());
    EffectSlotGet(kEffectBumpMap).reload = 1;
    EffectSlotGet(kEffectBumpGround).reload = 1;
  }
  ~BumpPathsKept() {
    BumpGroundRelease();
    BumpMapShaderRelease();
    std::memcpy(KX.ExeFolder, saved_exe, sizeof saved_exe);
    Light = light;
  }
  BumpPathsKept(const BumpPathsKept&) = delete;
  BumpPathsKept& operator=(const BumpPathsKept&) = delete;
};

// The faces of the bump ground's mesh as the library's data folder holds it
// ("BumpGround\BumpGround.x"), each triangle a face whose last corner
// repeats, with the colour of its first material.
bool GroundMeshFaces(std::vector<kxtest::SceneFace>* faces, ModelColor* colour) {
  const std::string path = kxtest::ExeFolderGet() + "\\Data\\BumpGround\\BumpGround.x";
  ID3DXMesh* mesh = nullptr;
  ID3DXBuffer* materials = nullptr;
  DWORD count = 0;
  if (FAILED(D3DXLoadMeshFromXA(path.c_str(), D3DXMESH_SYSTEMMEM, Device, nullptr, &materials, nullptr, &count, &mesh)))
    return false;
  const D3DCOLORVALUE d = count ? static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer())[0].MatD3D.Diffuse
                                : D3DCOLORVALUE{1, 1, 1, 1};
  *colour = ModelColor{d.r * 255, d.g * 255, d.b * 255, d.a * 255};
  materials->Release();
  struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
  };
  bool ok = mesh->GetFVF() == (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1) && !(mesh->GetOptions() & D3DXMESH_32BIT);
  const Vertex* vertices = nullptr;
  const WORD* indices = nullptr;
  if (ok && SUCCEEDED(mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(const_cast<Vertex**>(&vertices)))) &&
      SUCCEEDED(mesh->LockIndexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(const_cast<WORD**>(&indices))))) {
    for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) {
      kxtest::SceneFace face{};
      for (int k = 0; k < 4; ++k) {
        const Vertex& v = vertices[indices[f * 3 + DWORD(std::min(k, 2))]];
        face.corners[k] = Vec3{v.x, v.y, v.z};
        face.uvs[k] = ModelUv{v.u, v.v};
        face.normal = Vec3{v.nx, v.ny, v.nz};
      }
      faces->push_back(face);
    }
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
  } else {
    ok = false;
  }
  mesh->Release();
  return ok && !faces->empty();
}

class ShaderFrameGroundTest : public ShaderFrameTest {
 protected:
  // The bump ground shown by object 0 where the light looks, and the same
  // ground drawn OFF (its mesh's triangles, its picture, its material's
  // colour) by object 1 in the same place, hidden.
  void GroundsPlace() {
    ground_ = Place({kxtest::FacingSquare({0, 0, 0}, 1)}, kWhite, true, VB_TYPE::BUMPGROUND);
    ASSERT_EQ(ground_, 0);
    std::vector<kxtest::SceneFace> faces;
    ModelColor colour{};
    ASSERT_TRUE(GroundMeshFaces(&faces, &colour));
    twin_ = Place(faces, colour, true, VB_TYPE::OFF);
    const std::string picture = kxtest::ExeFolderGet() + "\\Data\\BumpGround\\BumpGround.jpg";
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(Device, picture.c_str(), &texture), D3D_OK);
    ASSERT_TRUE(kxtest::ModelTextureSet(ModelOf(twin_)->Id, texture, 1));
    MaterialOf(twin_).Textured = 1;
    MaterialOf(twin_).TextureIndex = 1;
    SceneObjects().Get(twin_)->Visible = 0;
  }
  // The grounds on black, seen from above and in front, with bloom.
  void GroundsWithBloomPlace() {
    Back(0, 0, 0);
    KX.LibConfig.BloomOn = 1;
    KX.CameraPosSet(0, 40, -70);
    KX.CameraTargetSet(0, 0, 0);
    GroundsPlace();
  }
  // Shows the bump ground or its OFF twin.
  void GroundShow(bool bump) {
    SceneObjects().Get(ground_)->Visible = bump ? 1 : 0;
    SceneObjects().Get(twin_)->Visible = bump ? 0 : 1;
  }

  BumpPathsKept kept_;
  int32_t ground_ = -1, twin_ = -1;
};

// The bump ground and the same ground drawn OFF, with bloom, one frame
// each: at the same points of the ground the shadow map holds the same
// depth from the light, the depth of field the same lit colour and blur
// factor, and the glow target the same glow, or nothing where the material
// does not glow. The ground's own effect draws it once a frame, in the scene.
TEST_F(ShaderFrameGroundTest, TheBumpGroundWritesTheLightsDepthItsBlurFactorAndItsGlowAsTheSameGroundDrawnOffDoes) {
  const DrawScratchLent scratch;
  ASSERT_NO_FATAL_FAILURE(GroundsWithBloomPlace());
  constexpr int kGrid = 21;
  std::vector<Vec3> points;
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j) points.push_back(Vec3{-20.0f + 2.0f * float(i), 0, -20.0f + 2.0f * float(j)});

  const struct {
    const char* name;
    uint8_t glow;
  } rows[] = {{"glowing", 1}, {"not glowing", 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const int32_t object : {ground_, twin_}) MaterialOf(object).Glow = row.glow;
    const ShaderTargets& t = ShaderTargetsGet();
    GroundShow(true);
    Frame([] {});
    const float time_before = BumpGroundStateGet().time;
    Frame([] {});
    EXPECT_NEAR(BumpGroundStateGet().time - time_before, 0.01f, 1e-4f);
    ASSERT_EQ(BumpGroundStateGet().ready, 1);
    const TargetCopy bump[3] = {TargetCopy(t.shadow_surface), TargetCopy(t.surface[0]), TargetCopy(t.surface[2])};
    const D3DXMATRIX light = FrameLightGet();
    GroundShow(false);
    Frame([] {});
    const TargetCopy off[3] = {TargetCopy(t.shadow_surface), TargetCopy(t.surface[0]), TargetCopy(t.surface[2])};

    const struct {
      const char* name;
      bool in_light_view;
      bool drawn;
      std::array<float, 4> cleared;
      float tolerance;
    } targets[] = {{"shadow map", true, true, {0, 0, 0, 0}, 0.002f},
                   {"depth of field", false, true, {1, 0, 0, 0}, 2.5f / 255},
                   {"glow", false, row.glow != 0, {1, 0, 0, 0}, 2.5f / 255}};
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(targets[k].name);
      ASSERT_GT(bump[k].Width(), 0);
      std::vector<std::pair<Pixel, Pixel>> pairs;
      for (const Vec3& p : points) {
        const Pixel at = targets[k].in_light_view ? LightTexelOf(light, p) : TargetTexelOf(p.x, p.y, p.z);
        pairs.emplace_back(at, at);
      }
      const TexelComparison c = TexelsCompare(bump[k], off[k], pairs, targets[k].cleared, targets[k].tolerance);
      EXPECT_EQ(c.cleared, targets[k].drawn ? 0 : kGrid * kGrid);
      EXPECT_EQ(c.different, 0) << "first at " << c.first;
      // The figures of the whole target: the texels the bump ground leaves
      // otherwise than the pass clears them, and the range of what it wrote.
      int lit = 0;
      float low = 1e9f, high = -1e9f;
      for (int y = 0; y < bump[k].Height(); ++y)
        for (int x = 0; x < bump[k].Width(); ++x) {
          const auto channels = bump[k].Channels(x, y);
          if (ChannelsNear(channels, targets[k].cleared, 1.0f / 255)) continue;
          ++lit;
          const float value = targets[k].in_light_view ? channels[0] : k == 1 ? channels[0] : channels[1];
          low = std::min(low, value);
          high = std::max(high, value);
        }
      if (lit == 0) low = high = 0;
      std::printf("[figures] %s, %s: %d texels written by the bump ground, %s %.3f..%.3f\n", row.name,
                  targets[k].name, lit, k == 1 ? "blur factor" : k == 0 ? "value" : "red", double(low), double(high));
    }
  }
}

// A ground whose file gives its material a colour above full (1.2 of
// each channel) glows as the ground of a full material does: the channels
// stop at 255 rather than wrap to a dark 50.
TEST_F(ShaderFrameGroundTest, AGroundMaterialAboveFullGlowsAsAFullOne) {
  const DrawScratchLent scratch;
  ASSERT_NO_FATAL_FAILURE(GroundsWithBloomPlace());
  MaterialOf(ground_).Glow = 1;
  GroundShow(true);
  Frame([] {});
  ASSERT_EQ(BumpGroundStateGet().ready, 1);
  const TargetCopy full(ShaderTargetsGet().surface[2]);

  // The library's ground files, the mesh's material turned brighter, in a
  // data folder of the test's own.
  const DataFolderCopy own("bright_ground", "BumpGround", {"BumpGround.jpg", "BumpGroundNormal.tga"});
  std::string mesh;
  {
    std::ifstream in(kxtest::ExeFolderGet() + "\\Data\\BumpGround\\BumpGround.x", std::ios::binary);
    mesh.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string white = "1.000000;1.000000;1.000000;1.000000;;";
  const size_t at = mesh.find(white);
  ASSERT_NE(at, std::string::npos);
  mesh.replace(at, white.size(), "1.200000;1.200000;1.200000;1.000000;;");
  ASSERT_TRUE(kxtest::FileWrite(own.In("BumpGround.x"), kxtest::Bytes(mesh.begin(), mesh.end())));
  char saved_data[sizeof KX.DataFolder];
  std::memcpy(saved_data, KX.DataFolder, sizeof saved_data);
  std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s", own.Root().c_str());
  BumpGroundRelease();
  Frame([] {});
  std::memcpy(KX.DataFolder, saved_data, sizeof saved_data);
  ASSERT_EQ(BumpGroundStateGet().ready, 1);
  const TargetCopy bright(ShaderTargetsGet().surface[2]);

  int glowing = 0, different = 0;
  for (int y = 0; y < full.Height(); ++y)
    for (int x = 0; x < full.Width(); ++x) {
      const uint32_t a = full.Raw(x, y), b = bright.Raw(x, y);
      glowing += (a & 0xFFFFFF) != 0;
      different += !ColourNear(a, b);
    }
  EXPECT_GT(glowing, 10000);
  EXPECT_EQ(different, 0);
}

// What the scene target holds at a point of a surface under a caster,
// in four frames: the surface drawn OFF or by its bump effect, each with the
// caster and without.
struct ShadowSamples {
  uint32_t off_with, off_without, bump_with, bump_without;
};

// The darkening of a colour by the shadow map: the pass's rule, each channel
// LightColor's by LightColor's alpha.
uint32_t Darkened(uint32_t c, const float light_colour[4]) {
  auto channel = [&](int v, float to) { return int(std::lround(float(v) + (to * 255 - float(v)) * light_colour[3])); };
  return Rgb(channel(Red(c), light_colour[0]), channel(Green(c), light_colour[1]), channel(Blue(c), light_colour[2]));
}

int Brightness(uint32_t c) { return Red(c) + Green(c) + Blue(c); }

// A plate between the light and a surface: a bump-mapped square, and the bump
// ground. The shadow map darkens the bump-shaded surface where it darkens the
// same surface drawn OFF, to the colour the pass's rule gives (half way to
// the shadow colour's black), and leaves the rest as the bump effect lit it;
// the bump-shaded square's light is its own, not the OFF square's. The
// bump ground's light circles, a twentieth of a radian a frame, so its
// colours are compared within what that moves.
TEST_F(ShaderFrameGroundTest, BumpShadedSurfacesAreDarkenedByTheShadowMapAsTheSameSurfaceDrawnOffIs) {
  Back(0, 0, 0);
  const DrawScratchLent scratch;
  KX.LightPosSet(0, 10, -10);  // above the square: its bump effect lights it partly
  const struct {
    const char* name;
    bool ground;
    int tolerance;  // per channel
  } rows[] = {{"bump-mapped square", false, 3}, {"bump ground", true, 14}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    kxtest::SceneClear(models_);
    models_.clear();
    ASSERT_NO_FATAL_FAILURE(GroundPlace());  // camera, shadow colour; object 0 the white square
    SceneObjects().Get(0)->Visible = 0;
    int32_t bump = -1, twin = -1;
    if (row.ground) {
      kxtest::SceneClear(models_);
      models_.clear();
      ASSERT_NO_FATAL_FAILURE(GroundsPlace());
      bump = ground_;
      twin = twin_;
    } else {
      for (const int32_t type : {VB_TYPE::BUMPMAP, VB_TYPE::OFF}) {
        const int32_t object = Place({kxtest::TextureSpread(kxtest::LevelSquare({0, 0, 0}, 30))}, kWhite, true, type);
        ASSERT_NO_FATAL_FAILURE(BumpMaterialGive(object, 0xFFC8C8C8));
        (type == VB_TYPE::OFF ? twin : bump) = object;
      }
    }
    const int32_t caster = Place({OccluderSquare()}, kWhite);
    auto show = [&](bool bump_shown, bool off_shown, bool caster_shown) {
      SceneObjects().Get(bump)->Visible = bump_shown;
      SceneObjects().Get(twin)->Visible = off_shown;
      SceneObjects().Get(caster)->Visible = caster_shown;
      Frame([] {});
      return TargetCopy(ShaderTargetsGet().surface[4]);
    };
    const TargetCopy caster_alone = show(false, false, true);
    const TargetCopy off_with = show(false, true, true), off_without = show(false, true, false);
    const TargetCopy bump_with = show(true, false, true), bump_without = show(true, false, false);
    const float light_colour[4] = {Scene.ShadowColor[0], Scene.ShadowColor[1], Scene.ShadowColor[2],
                                   Scene.ShadowColor[3]};

    // Every point of the surface around the shadow that the caster does not
    // hide from the camera.
    int shadowed = 0, unlike = 0, darkened_otherwise = 0, lit_otherwise = 0, compared = 0;
    std::string first;
    for (float x = -10; x <= 10; x += 0.5f)
      for (float z = -10; z <= 10; z += 0.5f) {
        const Pixel at = TargetTexelOf(x, 0, z);
        if (caster_alone.Raw(at.x, at.y) & 0xFFFFFF) continue;
        ++compared;
        const ShadowSamples s{off_with.Raw(at.x, at.y) & 0xFFFFFF, off_without.Raw(at.x, at.y) & 0xFFFFFF,
                              bump_with.Raw(at.x, at.y) & 0xFFFFFF, bump_without.Raw(at.x, at.y) & 0xFFFFFF};
        const bool off_dark = Brightness(s.off_with) * 10 < Brightness(s.off_without) * 8;
        const bool bump_dark = Brightness(s.bump_with) * 10 < Brightness(s.bump_without) * 8;
        shadowed += off_dark;
        unlike += off_dark != bump_dark;
        const uint32_t expected = off_dark ? Darkened(s.bump_without, light_colour) : s.bump_without;
        if (ColourNear(s.bump_with, expected, row.tolerance)) continue;
        (off_dark ? darkened_otherwise : lit_otherwise) += 1;
        if (first.empty())
          first = std::to_string(x) + "," + std::to_string(z) + ": " + Hex(s.bump_with) + " for " + Hex(expected);
      }
    EXPECT_GT(compared, 1000);
    EXPECT_GT(shadowed, 50);
    // The shadow's edge may fall a texel apart.
    EXPECT_LE(unlike, std::max(2, shadowed / 20));
    EXPECT_EQ(darkened_otherwise, 0) << first;
    EXPECT_EQ(lit_otherwise, 0) << first;
    if (!row.ground) {
      const Pixel middle = TargetTexelOf(5, 0, -5);
      EXPECT_FALSE(ColourNear(bump_without.Raw(middle.x, middle.y), off_without.Raw(middle.x, middle.y), 8))
          << Hex(bump_without.Raw(middle.x, middle.y));
    }

    // The figures of the whole target: the texels each surface's shadow
    // darkens, where the caster does not hide it.
    int off_darkened = 0, bump_darkened = 0;
    for (int y = 0; y < off_with.Height(); ++y)
      for (int x = 0; x < off_with.Width(); ++x) {
        if (caster_alone.Raw(x, y) & 0xFFFFFF) continue;
        off_darkened += Brightness(off_with.Raw(x, y) & 0xFFFFFF) * 10 < Brightness(off_without.Raw(x, y) & 0xFFFFFF) * 8;
        bump_darkened +=
            Brightness(bump_with.Raw(x, y) & 0xFFFFFF) * 10 < Brightness(bump_without.Raw(x, y) & 0xFFFFFF) * 8;
      }
    std::printf("[figures] %s: %d texels darkened drawn OFF, %d drawn by the bump effect\n", row.name, off_darkened,
                bump_darkened);
  }
}

// The texels of a target that hold something other than what the pass
// cleared them to.
std::vector<bool> DrawnMask(const TargetCopy& copy, const std::array<float, 4>& cleared) {
  std::vector<bool> mask(size_t(copy.Width()) * size_t(copy.Height()));
  for (int y = 0; y < copy.Height(); ++y)
    for (int x = 0; x < copy.Width(); ++x)
      mask[size_t(y) * size_t(copy.Width()) + size_t(x)] = !ChannelsNear(copy.Channels(x, y), cleared, 0.5f / 255);
  return mask;
}

int MaskDifference(const std::vector<bool>& a, const std::vector<bool>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

void ShaderFrameTest::BentStripsPlace(float lean) {
  KX.CameraPosSet(0, 0, -60);
  const int32_t types[2] = {VB_TYPE::HLSL, VB_TYPE::OFF};
  for (int i = 0; i < 2; ++i) {
    strips_[i] = Place({kxtest::FacingSquare({0, 0, 0}, 1)}, kWhite, true, VB_TYPE::OFF);
    ModelData* m = ModelOf(strips_[i]);
    kxtest::BentStripMake(m, RenderCompanionGet(m->Id), 30, Vec3{-15, -15, 0}, lean);
    MaterialOf(strips_[i]).Glow = 1;
    m->VbType = types[i];
    m->Rebuild = 1;
    ASSERT_TRUE(ModelBufferRebuild(m));
    ASSERT_EQ(m->VbType, types[i]);
  }
}

void ShaderFrameTest::OffStripPose() {
  ModelData* off = ModelOf(strips_[1]);
  ASSERT_TRUE(ModelSkinUpdate(off, RenderCompanionGet(off->Id)->Pose));
}

std::vector<TargetCopy> ShaderFrameTest::StripFrame(int shown, const std::vector<IDirect3DSurface9* const*>& surfaces) {
  for (int i = 0; i < 2; ++i) SceneObjects().Get(strips_[i])->Visible = shown == i;
  Frame([] {});
  std::vector<TargetCopy> copies;
  for (IDirect3DSurface9* const* surface : surfaces) copies.emplace_back(*surface);
  return copies;
}

// A strip of two-bone vertices held bent, drawn HLSL and drawn OFF (skinned
// on the processor), one at a time, with bloom: every pass places the HLSL
// strip where the OFF one is, to a pixel, in the scene, the shadow map, the
// depth of field and the glow, and a reflective one in the reflection pass;
// the bend is well away from the straight strip.
TEST_F(ShaderFrameTest, ABentTwoBoneModelDrawnHlslTakesItsPoseInEveryPassAsTheSameModelDrawnOffDoes) {
  Back(0, 0, 0);
  KX.LibConfig.BloomOn = 1;
  const DrawScratchLent scratch;
  ASSERT_NO_FATAL_FAILURE(BentStripsPlace(0));
  const ShaderTargets& t = ShaderTargetsGet();
  const struct {
    const char* name;
    IDirect3DSurface9* const* surface;
    std::array<float, 4> cleared;
  } targets[] = {{"scene", &t.surface[4], {1, 0, 0, 0}},
                 {"shadow map", &t.shadow_surface, {0, 0, 0, 0}},
                 {"depth of field", &t.surface[0], {1, 0, 0, 0}},
                 {"glow", &t.surface[2], {1, 0, 0, 0}}};
  std::vector<IDirect3DSurface9* const*> surfaces;
  for (const auto& target : targets) surfaces.push_back(target.surface);
  auto masks_of = [&](int shown) {
    const std::vector<TargetCopy> copies = StripFrame(shown, surfaces);
    std::vector<std::vector<bool>> masks;
    for (size_t k = 0; k < copies.size(); ++k) masks.push_back(DrawnMask(copies[k], targets[k].cleared));
    return masks;
  };
  const auto rest = masks_of(1);
  ASSERT_NO_FATAL_FAILURE(OffStripPose());

  for (const uint8_t reflective : {0, 1}) {
    SCOPED_TRACE(reflective ? "reflective" : "not reflective");
    for (const int32_t object : strips_) {
      MaterialOf(object).Reflective = reflective;
      MaterialOf(object).Reflectivity = 0;
    }
    const auto posed = masks_of(1), hlsl = masks_of(0);
    // A reflective material is drawn by the reflection pass alone, into the
    // scene.
    for (size_t k = 0; k < (reflective ? 1 : std::size(targets)); ++k) {
      SCOPED_TRACE(targets[k].name);
      const int side = TargetCopy(*targets[k].surface).Width();
      EXPECT_GT(MaskDifference(rest[k], posed[k]), k == 1 ? 100 : 2000);
      EXPECT_TRUE(kxtest::MaskWithinOnePixel(hlsl[k], posed[k], side, side));
      EXPECT_TRUE(kxtest::MaskWithinOnePixel(posed[k], hlsl[k], side, side));
      std::printf("[figures] %s, %s: %d texels differ between HLSL and OFF, %d between OFF posed and at rest\n",
                  reflective ? "reflective" : "plain", targets[k].name, MaskDifference(hlsl[k], posed[k]),
                  MaskDifference(rest[k], posed[k]));
    }
  }

  // A material that does not glow leaves the glow target alone, whichever
  // type draws it; the other targets still show the posed model.
  for (const int32_t object : strips_) {
    MaterialOf(object).Glow = 0;
    MaterialOf(object).Reflective = 0;
  }
  const auto posed = masks_of(1), hlsl = masks_of(0);
  const std::vector<bool> nothing(posed[3].size(), false);
  EXPECT_EQ(MaskDifference(posed[3], nothing), 0);
  EXPECT_EQ(MaskDifference(hlsl[3], nothing), 0);
  const int side = TargetCopy(t.surface[4]).Width();
  EXPECT_TRUE(kxtest::MaskWithinOnePixel(hlsl[0], posed[0], side, side));
  EXPECT_GT(MaskDifference(posed[0], nothing), 2000);
}

// The bend also leans the strip's upper part back, towards the light,
// turning its normals: the passes whose colour is the vertex lit by its
// normal (the scene, the reflection pass drawing a reflective material
// into it, and the depth of field's colour) colour the HLSL strip as they
// colour the OFF one, whose normals the processor posed, on every texel
// inside both. (The shadow map writes depth and the glow the unlit colour.)
// The skinning twin blends the bones' turned normals as the bone effect
// does, while the processor takes the normals of the posed faces (as a
// loaded model asks): over rows that blend the bones the two part by up to
// 24 / 255 of colour here, where lighting by the unturned normal parts them
// by 109. With each row of vertices on one bone, and the processor turning
// each normal by its bone, the two light alike.
TEST_F(ShaderFrameTest, ABentTwoBoneModelDrawnHlslIsLitByItsPosedNormalsAsTheSameModelDrawnOffIs) {
  Back(0, 0, 0);
  const DrawScratchLent scratch;
  ASSERT_NO_FATAL_FAILURE(BentStripsPlace(D3DX_PI / 3));
  const ShaderTargets& t = ShaderTargetsGet();
  const struct {
    const char* name;
    uint8_t reflective;
    IDirect3DSurface9* const* surface;
  } passes[] = {{"scene", 0, &t.surface[4]}, {"depth of field", 0, &t.surface[0]}, {"reflection pass", 1, &t.surface[4]}};
  const struct {
    const char* name;
    bool one_bone;
    float tolerance;
  } shapes[] = {{"rows blending the bones, the processor's normals from the posed faces", false, 32.5f / 255},
                {"a bone a row, the processor turning each normal by its bone", true, 2.5f / 255}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    if (shape.one_bone) {
      for (const int32_t strip : strips_) {
        ModelData* m = ModelOf(strip);
        // The lower two rows on bone 0, the upper two on bone 1, first.
        for (size_t v = 0; v < m->Skin.size(); ++v)
          m->Skin[v] = v < m->Skin.size() / 2 ? ModelSkin{0, 1, 1, 0} : ModelSkin{1, 0, 1, 0};
        m->SkinNormalMode = 1;
        kxtest::SubMeshesFromFaces(m);  // the sub-meshes carry the skin entries
        m->Rebuild = 1;
        ASSERT_TRUE(ModelBufferRebuild(m));
      }
    }
    ASSERT_NO_FATAL_FAILURE(OffStripPose());
    for (const auto& pass : passes) {
      SCOPED_TRACE(pass.name);
      for (const int32_t strip : strips_) {
        MaterialOf(strip).Reflective = pass.reflective;
        MaterialOf(strip).Reflectivity = 0;
      }
      const TargetCopy off = StripFrame(1, {pass.surface})[0], hlsl = StripFrame(0, {pass.surface})[0];
      const std::array<float, 4> cleared = {1, 0, 0, 0};
      const std::vector<bool> off_drawn = DrawnMask(off, cleared), hlsl_drawn = DrawnMask(hlsl, cleared);
      const int side = off.Width();
      std::vector<std::pair<Pixel, Pixel>> inside;
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
          if (kxtest::MarkedAround(off_drawn, side, side, x, y) && kxtest::MarkedAround(hlsl_drawn, side, side, x, y))
            inside.push_back({Pixel{x, y}, Pixel{x, y}});
      EXPECT_GT(inside.size(), 2000u);
      const TexelComparison c = TexelsCompare(hlsl, off, inside, cleared, shape.tolerance);
      EXPECT_EQ(c.different, 0) << "first at " << c.first;
      std::printf("[figures] %s, %s: %zu texels compared, %d differ by more than %.1f / 255, the largest by %.1f / 255\n",
                  shape.one_bone ? "a bone a row" : "blending rows", pass.name, inside.size(), c.different,
                  double(shape.tolerance * 255), double(c.largest * 255));
    }
  }
}

// A missing effect shows its "ERROR" box once; the frame still shows a
// picture of its own, never what the back buffer held before.
TEST_F(ShaderFrameTest, MissingEffectsShowOneBoxEachAndTheFrameStillDrawsItsPicture) {
  Back(0, 0, 200);
  const struct {
    const char* name;
    std::vector<const char*> files;
    size_t boxes;
    uint32_t picture;
  } cases[] = {
      // No scene: target 5 as it was made, black, drawn as it is.
      {"neither effect", {}, 2, 0},
      {"no scene effect", {"HLSL_2D.fxo"}, 1, 0},
      // The scene without its screen effect: the clear colour, as it is.
      {"no screen effect", {"HLSL_3D.fxo"}, 1, Rgb(0, 0, 200)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EffectFolder folder(c.files);
    FolderSet(folder.Root());
    ShaderResourcesRelease();  // every slot marked, as after a reset
    Device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 255, 0, 255), 1.0f, 0);
    Capture capture;
    Frame([] {});
    EXPECT_EQ(capture.Boxes().size(), c.boxes);
    for (const Capture::Box& box : capture.Boxes()) EXPECT_EQ(box.caption, "ERROR");
    EXPECT_EQ(Hex(At(width_ / 2, height_ / 2)), Hex(c.picture));
    Frame([] {});
    EXPECT_EQ(capture.Boxes().size(), c.boxes);
    EXPECT_EQ(Hex(At(width_ / 2, height_ / 2)), Hex(c.picture));
  }
}

// The picture's edge rows and columns, the corners too: over nothing but
// the background each of their pixels shows what the middle shows, and
// with a lit square over the bottom right the top row and the left column
// still show the background (each reads the picture at u or v 0, beside its
// opposite edge). With bloom or without, through every screen effect and
// without HLSL_2D, on a multisampled back buffer (LibInit's choice where the
// device offers four samples) and on a plain one.
TEST_F(ShaderFrameTest, ThePicturesEdgesShowWhatLiesJustInside) {
  Back(40, 40, 60);
  const int32_t square = Place({kxtest::FacingSquare({8, -4, 0}, 10)}, kWhite);
  const struct {
    const char* name;
    uint8_t bloom;
    int32_t kind;
    uint8_t anti_alias;
    bool screen_effect;
  } cases[] = {{"bloom off", 0, kScreenEffectScene, 1, true},
               {"bloom on", 1, kScreenEffectScene, 1, true},
               {"monochrome", 0, kScreenEffectMonochrome, 1, true},
               {"sepia", 0, kScreenEffectSepia, 1, true},
               {"reverse", 0, kScreenEffectReverse, 1, true},
               {"shade", 0, kScreenEffectShade, 1, true},
               {"mosaic", 0, kScreenEffectMosaic, 1, true},
               {"wavering", 0, kScreenEffectYuraYura, 1, true},
               {"no screen effect", 1, kScreenEffectScene, 1, false},
               {"bloom off, one sample", 0, kScreenEffectScene, 0, true},
               {"bloom on, one sample", 1, kScreenEffectScene, 0, true}};
  // The device and the flags as they were, whatever the test ends with.
  struct AntiAliasKept {
    uint8_t supported = KX.GPU_Info.AntiAlias4Sample, on = KX.AntiAlias;
    ~AntiAliasKept() {
      KX.GPU_Info.AntiAlias4Sample = 1;
      KX.AntiAliasSet(on);
      KX.GPU_Info.AntiAlias4Sample = supported;
    }
  } anti_alias_kept;
  const std::string data = KX.DataFolder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KX.GPU_Info.AntiAlias4Sample = 1;
    KX.AntiAliasSet(c.anti_alias);
    ASSERT_EQ(kxtest::SwapChainParams().MultiSampleType,
              c.anti_alias ? D3DMULTISAMPLE_4_SAMPLES : D3DMULTISAMPLE_NONE);
    KX.LibConfig.BloomOn = c.bloom;
    KX.ScreenEffectSettings.Kind = c.kind;
    const EffectFolder folder({"HLSL_3D.fxo"});
    FolderSet(c.screen_effect ? data : folder.Root());
    ShaderResourcesRelease();  // the effects loaded again from that folder
    Capture capture;           // the missing screen effect's box
    for (const bool shown : {false, true}) {
      SCOPED_TRACE(shown ? "with the square" : "the background alone");
      SceneObjects().Get(square)->Visible = shown ? 1 : 0;
      Frame([] {});
      const int w = int(width_), h = int(height_);
      const uint32_t back = At(w / 4, h / 4);
      if (c.kind == kScreenEffectScene) {
        EXPECT_TRUE(ColourNear(back, Rgb(40, 40, 60))) << Hex(back);
      }
      EXPECT_EQ(ColourNear(At(w - 3, h - 3), back), !shown) << Hex(At(w - 3, h - 3));
      int wrong = 0;
      std::string first;
      auto check = [&](int x, int y) {
        if (!ColourNear(At(x, y), back) && !wrong++) first = std::to_string(x) + "," + std::to_string(y);
      };
      for (int x = 0; x < w; ++x) check(x, 0);
      for (int y = 0; y < h; ++y) check(0, y);
      if (!shown) {
        for (int x = 0; x < w; ++x) check(x, h - 1);
        for (int y = 0; y < h; ++y) check(w - 1, y);
      }
      EXPECT_EQ(wrong, 0) << "background " << Hex(back) << "; first at " << first << "; top left "
                          << Hex(At(0, 0)) << ", top " << Hex(At(w / 4, 0)) << ", left " << Hex(At(0, h / 4));
    }
    EXPECT_EQ(capture.Boxes().size(), c.screen_effect ? 0u : 1u);
  }
  FolderSet(data);
}

// A scene with everything the shader path draws, kept as a picture beside
// the samples' pictures of the build (samples/shader_frame.png).
TEST_F(ShaderFrameTest, AShadedSceneIsKeptAsAPictureForAPersonToSee) {
  Back(40, 60, 90);
  KX.LibConfig.BloomOn = 1;
  KX.CameraPosSet(10, 25, -40);
  KX.CameraTargetSet(0, 2, 0);
  KX.ShadowColorSet(0, 0, 0, 0.5f);
  ASSERT_EQ(Place({kxtest::LevelSquare({0, 0, 0}, 50)}, ModelColor{200, 190, 160, 255}), 0);
  Place(kxtest::CubeFaces({-4, 4, 2}, 6), ModelColor{220, 80, 60, 255});
  const int32_t lamp = Place(kxtest::CubeFaces({7, 2, -4}, 3), ModelColor{255, 230, 120, 255});
  MaterialOf(lamp).Glow = 1;
  const int32_t mirror = Place({kxtest::FacingSquare({2, 6, 12}, 14)}, ModelColor{120, 160, 220, 255});
  MaterialOf(mirror).Reflective = 1;
  MaterialOf(mirror).Reflectivity = 0.6f;
  Frame([] {});

  // The ground beside the red cube, away from the light, lies in its shadow.
  const uint32_t shadowed = At(ShaderPixelOf(-1, 0, 7));
  const uint32_t lit = At(ShaderPixelOf(-14, 0, -10));
  EXPECT_LT(Red(shadowed), Red(lit)) << Hex(shadowed) << " " << Hex(lit);

  const std::vector<uint8_t> png = kxpicture::PngEncode(width_, height_, pixels_.data());
  ASSERT_FALSE(png.empty());
  const std::string path = kxtest::ExeFolderGet() + "\\..\\..\\samples\\shader_frame.png";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  EXPECT_EQ(std::fwrite(png.data(), 1, png.size(), file), png.size());
  std::fclose(file);
}

// UserDraw after the shader frame: its 3D primitives are placed by their own
// coordinates (the world transform is identity again, whatever object the
// passes drew last) and meet a depth buffer cleared for this frame.
TEST_F(ShaderFrameTest, WhatUserDrawDrawsIn3DIsPlacedAndDepthTestedForThisFrameAlone) {
  Back(0, 0, 0);
  const int32_t object = Place({kxtest::FacingSquare({0, 0, 0}, 1)}, kWhite);
  ObjectPosSetXYZ(SceneObjects().Get(object), 6, 0, 0);
  SceneObjects().MatrixUpdate(object);
  auto quad_at = [](float z, int r, int g) {
    return [z, r, g] {
      Device->SetRenderState(D3DRS_LIGHTING, FALSE);
      auto corner = [&](float x, float y) { return Corner3D{x, y, z, 0, 0, -1, r, g, 0, 255, 0, 0}; };
      KX.Quad3DDraw(corner(-1, -1), corner(-1, 1), corner(1, 1), corner(1, -1));
    };
  };
  Frame(quad_at(-5, 255, 0));  // nearer to the camera
  EXPECT_EQ(Hex(At(width_ / 2, height_ / 2)), Hex(Rgb(255, 0, 0)));
  Frame(quad_at(5, 0, 255));  // farther, where the last frame's quad was
  EXPECT_EQ(Hex(At(width_ / 2, height_ / 2)), Hex(Rgb(0, 255, 0)));
}

TEST_F(ShaderFrameTest, APassOverTheListsWithoutAnEffectOnlyLogs) {
  Place({kxtest::FacingSquare({0, 0, 0}, 4)}, kWhite);
  Capture capture;
  RenderHLSL_3D(nullptr);
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"*** Error *** RenderHLSL_3D() fx == NULL"});
}

TEST(ScreenEffectSettings, StartAsThePlainSceneWithFullBloomAndNoOperationValues) {
  if (kxtest::RanInFreshProcess()) return;
  EXPECT_EQ(KX.ScreenEffectSettings.Kind, kScreenEffectScene);
  EXPECT_EQ(KX.ScreenEffectSettings.Factor, 1.0f);
  for (float op : KX.ScreenEffectSettings.Op) EXPECT_EQ(op, 0.0f);
}

}  // namespace
}  // namespace KXL
