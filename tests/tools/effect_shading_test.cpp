// What the screen, shader-frame and bump effect files compute, drawn through
// their built binaries on a real device.
#include <windows.h>
#include <d3dx9.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/effect_render.h"

namespace {

using kxtest::ColourNear;
using kxtest::Com;
using kxtest::Hex;
using kxtest::Picture;
using EffectFiles = kxtest::EffectDeviceTest;

// --- HLSL_2D ----------------------------------------------------------------

class ScreenEffects : public EffectFiles {
 protected:
  uint32_t Pixel(ID3DXEffect* fx, const char* technique, IDirect3DTexture9* picture, int x, int y) {
    return Draw(fx, technique, [&] {
             device_->SetTexture(0, picture);  // as the caller does, inside the pass
             kxtest::ScreenQuadDraw(device_, kSize, kSize);
           })
        .At(x, y);
  }
};

TEST_F(ScreenEffects, ColourTechniquesTransformEachPixel) {
  Com<ID3DXEffect> fx = Load("HLSL_2D");
  ASSERT_TRUE(fx);
  Com<IDirect3DTexture9> orange = kxtest::TextureMake(device_, 1, 1, {0xFFC86432});  // 200, 100, 50
  const struct {
    const char* technique;
    float op0;
    uint32_t expected;
  } cases[] = {
      {"RenderSceneTechnique", 0, 0xC86432},
      {"RenderMonochromeTechnique", 0, 0x7C7C7C},  // 0.299 R + 0.587 G + 0.114 B = 124
      {"RenderSepiaTechnique", 0, 0x855C35},       // 124 x (1.07, 0.74, 0.43)
      {"RenderReverseTechnique", 0, 0x379BCD},
      {"RenderShadeTechnique", 0, 0xBF8040},  // four steps: 0.75, 0.5, 0.25
      {"RenderShadeTechnique", 2, 0xFF8000},  // two steps: 1, 0.5, 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.technique) + " " + std::to_string(c.op0));
    const float op[3] = {c.op0, 0, 0};
    ASSERT_EQ(fx->SetFloatArray("op", op, 3), S_OK);
    const uint32_t got = Pixel(fx.get(), c.technique, orange.get(), 20, 30);
    EXPECT_TRUE(ColourNear(got, c.expected)) << Hex(got);
  }
}

TEST_F(ScreenEffects, MosaicShowsTheTexelAtEachCellsCentre) {
  Com<ID3DXEffect> fx = Load("HLSL_2D");
  ASSERT_TRUE(fx);
  std::vector<uint32_t> texels;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) texels.push_back(0xFF000080 | x * 32 << 16 | y * 32 << 8);
  Com<IDirect3DTexture9> grid = kxtest::TextureMake(device_, 8, 8, texels);
  // Cells of 384 texels of a 1024-texel picture: 0.375 of the texture, whose
  // centres fall on the middle of texels 1, 4 and 7.
  const float op[3] = {384, 0, 0};
  ASSERT_EQ(fx->SetFloatArray("op", op, 3), S_OK);
  const Picture pic = Draw(fx.get(), "RenderMosaicTechnique", [&] {
    device_->SetTexture(0, grid.get());
    kxtest::ScreenQuadDraw(device_, kSize, kSize);
  });
  const struct {
    int x, y;
    uint32_t expected;
  } cells[] = {{5, 5, 0x202080},   {20, 20, 0x202080}, {30, 5, 0x802080},
               {5, 40, 0x208080},  {40, 30, 0x808080}, {60, 60, 0xE0E080}};
  for (const auto& c : cells) EXPECT_EQ(Hex(pic.At(c.x, c.y)), Hex(c.expected)) << c.x << "," << c.y;
}

// --- HLSL_3D ----------------------------------------------------------------

// The scene vertex: XYZ | NORMAL | DIFFUSE | TEX1.
struct SceneVertex {
  float x, y, z, nx, ny, nz;
  D3DCOLOR colour;
  float u, v;
};

void SceneQuadDraw(IDirect3DDevice9* device, D3DCOLOR colour) {
  const SceneVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, colour, 0, 0},
                               {1, 1, 0.5f, 0, 0, -1, colour, 1, 0},
                               {1, -1, 0.5f, 0, 0, -1, colour, 1, 1},
                               {-1, -1, 0.5f, 0, 0, -1, colour, 0, 1}};
  device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(SceneVertex));
}

class ShaderFrame : public EffectFiles {
 protected:
  void SetUp() override {
    EffectFiles::SetUp();
    fx_ = Load("HLSL_3D");
    ASSERT_TRUE(fx_);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    fx_->SetMatrix("World", &identity);
    fx_->SetMatrix("WVProj", &identity);
    fx_->SetMatrix("LightVProj", &identity);
    const D3DXVECTOR4 towards_viewer(0, 0, -1, 0), half_black(0, 0, 0, 0.5f);
    fx_->SetVector("vLightDir", &towards_viewer);
    fx_->SetVector("LightColor", &half_black);
  }
  // The kSize x kSize screen quad reading u and v `from` .. from + `span`:
  // pixel x stands for position from + x * span / kSize.
  void SpanQuadDraw(float span, float from = 0) {
    const float side = float(kSize), to = from + span;
    const kxtest::ScreenVertex quad[4] = {{0, 0, 0, 1, 0xFFFFFFFF, from, from},
                                          {side, 0, 0, 1, 0xFFFFFFFF, to, from},
                                          {side, side, 0, 1, 0xFFFFFFFF, to, to},
                                          {0, side, 0, 1, 0xFFFFFFFF, from, to}};
    device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof quad[0]);
  }
  // The blend's scene black and never blurred, bloom on at full power: what
  // BlendTechnique draws is then the copies' glow alone.
  void GlowAloneSet() {
    scene_black_ = kxtest::TextureMake(device_, 1, 1, {0xFF000000});
    sharp_ = kxtest::TextureMake(device_, 1, 1, {0x00FFFFFF});
    fx_->SetTexture("Tex1", sharp_.get());
    fx_->SetTexture("Tex2", scene_black_.get());
    fx_->SetFloat("bloom_power", 1);
    fx_->SetBool("bBloom", TRUE);
  }
  // A glow lit from texel `lit_from` up to `lit_to` of 1024 (in a row, or a
  // column when `down`) copied through `technique` as the frame draws a copy
  // whose pixel covers `cell` texels, one pixel of the quad a copy pixel.
  Picture CopyDraw(const char* technique, int cell, bool down, int lit_from, int lit_to) {
    std::vector<uint32_t> texels(1024, 0xFF000000);
    for (int i = lit_from; i < lit_to; ++i) texels[size_t(i)] = 0xFFFFFFFF;
    Com<IDirect3DTexture9> glow = kxtest::TextureMake(device_, down ? 1 : 1024, down ? 1024 : 1, texels);
    fx_->SetTexture("Tex1", glow.get());
    const D3DXVECTOR4 size(cell / 1024.0f, cell / 1024.0f, 0, 0);
    EXPECT_EQ(fx_->SetVector("bloom_cell", &size), D3D_OK);
    return Draw(fx_.get(), technique, [&] {
      device_->SetTexture(0, glow.get());
      SpanQuadDraw(float(kSize * cell) / 1024);
    });
  }
  Com<ID3DXEffect> fx_;
  Com<IDirect3DTexture9> scene_black_, sharp_;
};

// A managed R32F texture of one texel holding `value`, as the shadow map
// holds depths.
Com<IDirect3DTexture9> DepthTexel(IDirect3DDevice9* device, float value) {
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(device->CreateTexture(1, 1, 1, 0, D3DFMT_R32F, D3DPOOL_MANAGED, &texture, nullptr))) return nullptr;
  D3DLOCKED_RECT locked;
  if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
    *static_cast<float*>(locked.pBits) = value;
    texture->UnlockRect(0);
  }
  return Com<IDirect3DTexture9>(texture);
}

// The light's view scaled by `w`: the same place in the shadow map, at the
// light's distance w.
D3DXMATRIX LightAtDistance(float w) {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m * w;
}

TEST_F(ShaderFrame, SceneIsTexturedLitAndDarkenedWhereTheShadowMapIsNearer) {
  Com<IDirect3DTexture9> white = kxtest::TextureMake(device_, 1, 1, {0xFFFFFFFF});
  Com<IDirect3DTexture9> red = kxtest::TextureMake(device_, 1, 1, {0xFFFF0000});
  // The quad stands 100 from the light: 1 - 100 / 1000 = 0.9 in the map's
  // terms, where larger is nearer to the light and the cleared 0 the farthest.
  const D3DXMATRIX light = LightAtDistance(100);
  fx_->SetMatrix("LightVProj", &light);
  Com<IDirect3DTexture9> nothing = DepthTexel(device_, 0);
  Com<IDirect3DTexture9> nearer = DepthTexel(device_, 0.95f);
  Com<IDirect3DTexture9> within_margin = DepthTexel(device_, 0.9005f);  // half a unit: Margin is one
  Com<IDirect3DTexture9> beyond_margin = DepthTexel(device_, 0.902f);
  ASSERT_TRUE(nothing && nearer && within_margin && beyond_margin);
  const struct {
    const char* name;
    IDirect3DTexture9 *texture, *shadow;
    BOOL textured;
    uint32_t expected;  // grey 100 x (ambient 0.2 + N.L 1) = 120, halved towards black in shadow
  } cases[] = {{"lit", white.get(), nothing.get(), TRUE, 0x787878},
               {"shadowed", white.get(), nearer.get(), TRUE, 0x3C3C3C},
               {"nearer within the margin", white.get(), within_margin.get(), TRUE, 0x787878},
               {"nearer beyond the margin", white.get(), beyond_margin.get(), TRUE, 0x3C3C3C},
               {"red texture", red.get(), nothing.get(), TRUE, 0x780000},
               {"texture off", red.get(), nothing.get(), FALSE, 0x787878}};
  fx_->SetFloat("Margin", 0.001f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fx_->SetTexture("Tex1", c.texture);
    fx_->SetTexture("ShadowTex", c.shadow);
    fx_->SetBool("bTex", c.textured);
    const uint32_t got = Draw(fx_.get(), "ShadowMapTechnique", [&] {
                           SceneQuadDraw(device_, 0xFF646464);
                         }).At(32, 32);
    EXPECT_TRUE(ColourNear(got, c.expected)) << Hex(got);
  }
}

TEST_F(ShaderFrame, ShadowPassWritesOneLessTheLightsDistanceInThousandths) {
  const struct {
    float distance;
    uint32_t expected;
  } cases[] = {{250, 0xBFBFBF}, {750, 0x404040}, {1000, 0x000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    const D3DXMATRIX light = LightAtDistance(c.distance);
    fx_->SetMatrix("LightVProj", &light);
    const uint32_t got = Draw(fx_.get(), "ShadowMapTexZ_Technique", [&] {
                           SceneQuadDraw(device_, 0xFFFFFFFF);
                         }).At(32, 32);
    EXPECT_TRUE(ColourNear(got, c.expected)) << Hex(got);
  }
}

TEST_F(ShaderFrame, ReflectionMixesTheLitColourWithTheSceneMirrored) {
  Com<IDirect3DTexture9> white = kxtest::TextureMake(device_, 1, 1, {0xFFFFFFFF});
  fx_->SetTexture("Tex1", white.get());
  // The scene behind: green above, red below.
  Com<IDirect3DTexture9> scene = kxtest::TextureMake(device_, 1, 2, {0xFF00FF00, 0xFFFF0000});
  fx_->SetTexture("Tex2", scene.get());
  const struct {
    const char* name;
    float reflectivity;
    D3DXVECTOR4 diffuse;
    int y;
    uint32_t expected;  // the lit colour is grey 0x78
  } cases[] = {{"not reflective", 0, {1, 1, 1, 1}, 8, 0x787878},
               {"top shows the bottom", 1, {1, 1, 1, 1}, 8, 0xFF0000},
               {"bottom shows the top", 1, {1, 1, 1, 1}, 56, 0x00FF00},
               {"tinted by Diffuse", 1, {0.5f, 1, 1, 1}, 8, 0x800000},
               {"half reflective", 0.5f, {1, 1, 1, 1}, 8, 0xBC3C3C}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fx_->SetFloat("Reflectivity", c.reflectivity);
    fx_->SetVector("Diffuse", &c.diffuse);
    const uint32_t got = Draw(fx_.get(), "ReflectionModokiTechnique", [&] {
                           SceneQuadDraw(device_, 0xFF646464);
                         }).At(32, c.y);
    EXPECT_TRUE(ColourNear(got, c.expected)) << Hex(got);
  }
}

// BlendTechnique, and its twin for frames without bloom, which reads no
// copy: the same scene, never a glow however bBloom and Tex3 stand.
TEST_F(ShaderFrame, BlendMixesTheSceneSharpAndBlurredByTheBlurFactorAndAddsTheGlow) {
  // The scene: blue up to texel 513 of 1024, red from 514 on. The pixel looked
  // at reads u 0.5, between two blue texels; of the nine taps of the blur, the
  // one 3 texels right reads two red texels and the two 2 texels right read
  // one red and one blue: 2 / 9 red.
  std::vector<uint32_t> split(1024);
  for (size_t x = 0; x < split.size(); ++x) split[x] = x < 514 ? 0xFF0000FF : 0xFFFF0000;
  Com<IDirect3DTexture9> scene = kxtest::TextureMake(device_, 1024, 1, split);
  Com<IDirect3DTexture9> glow = kxtest::TextureMake(device_, 1, 1, {0xFF002000});
  fx_->SetTexture("Tex2", scene.get());
  fx_->SetTexture("Tex3", glow.get());
  fx_->SetFloat("bloom_power", 0.5f);  // four copies of 0x20 x 0.5 = 0x40
  const struct {
    const char* technique;
    const char* name;
    uint32_t depth_of_field;  // Tex1: its colour is not used, the blur factor is its alpha
    BOOL bloom;
    uint32_t expected;
  } cases[] = {{"BlendTechnique", "sharp", 0x00FFFFFF, FALSE, 0x0000FF},
               {"BlendTechnique", "blurred", 0xFFFFFFFF, FALSE, 0x3900C6},
               {"BlendTechnique", "half", 0x80FFFFFF, FALSE, 0x1C00E3},
               {"BlendTechnique", "glow", 0x00FFFFFF, TRUE, 0x0040FF},
               {"BlendTechnique", "blurred with glow", 0xFFFFFFFF, TRUE, 0x3940C6},
               {"BlendTechnique_NoBloom", "sharp", 0x00FFFFFF, FALSE, 0x0000FF},
               {"BlendTechnique_NoBloom", "blurred", 0xFFFFFFFF, FALSE, 0x3900C6},
               {"BlendTechnique_NoBloom", "half", 0x80FFFFFF, FALSE, 0x1C00E3},
               {"BlendTechnique_NoBloom", "bBloom set", 0x00FFFFFF, TRUE, 0x0000FF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.technique) + " " + c.name);
    Com<IDirect3DTexture9> dof = kxtest::TextureMake(device_, 1, 1, {c.depth_of_field});
    fx_->SetTexture("Tex1", dof.get());
    fx_->SetBool("bBloom", c.bloom);
    const Picture pic = Draw(fx_.get(), c.technique, [&] { kxtest::ScreenQuadDraw(device_, kSize, kSize); });
    EXPECT_TRUE(ColourNear(pic.At(32, 32), c.expected)) << Hex(pic.At(32, 32));
  }
}

// A pixel of a bloom copy stands for the glow at its own position and weighs
// it by a tent reaching the next copy pixel on each side (bloom_cell, the
// glow one copy pixel covers): a lit block one copy pixel wide between two
// pixels' positions shows half in each, one centred on a pixel's position
// shows 3/4 there and 1/8 in each neighbour, across as down. Drawn as the
// frame draws a copy, one pixel of the quad a copy pixel.
TEST_F(ShaderFrame, BloomCopiesWeighTheGlowByATentOverTheNextCopyPixels) {
  const struct {
    const char* name;
    int cell;             // texels of the 1024-texel glow a copy pixel covers
    bool down;            // the glow lit in rows rather than columns
    int lit_from, lit_to;  // the lit texels
    int pixel;            // the copy pixel standing for texel edge pixel x cell
    uint32_t before, at, after;  // that pixel's neighbours and itself
  } cases[] = {{"between two pixels", 16, false, 512, 528, 32, 0x000000, 0x808080, 0x808080},
               {"on a pixel", 16, false, 504, 520, 32, 0x202020, 0xBFBFBF, 0x202020},
               {"between two pixels, down", 16, true, 512, 528, 32, 0x000000, 0x808080, 0x808080},
               {"on a pixel, down", 16, true, 504, 520, 32, 0x202020, 0xBFBFBF, 0x202020},
               {"between two pixels of a 1/48 copy", 48, false, 480, 528, 10, 0x000000, 0x808080, 0x808080},
               {"on a pixel of a 1/48 copy", 48, false, 456, 504, 10, 0x202020, 0xBFBFBF, 0x202020}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture pic = CopyDraw("BloomTexTechnique", c.cell, c.down, c.lit_from, c.lit_to);
    auto at = [&](int p) { return c.down ? pic.At(20, p) : pic.At(p, 20); };
    EXPECT_TRUE(ColourNear(at(c.pixel - 1), c.before)) << Hex(at(c.pixel - 1));
    EXPECT_TRUE(ColourNear(at(c.pixel), c.at)) << Hex(at(c.pixel));
    EXPECT_TRUE(ColourNear(at(c.pixel + 1), c.after)) << Hex(at(c.pixel + 1));
    EXPECT_EQ(Hex(at(c.pixel + 2)), Hex(0));
    EXPECT_EQ(Hex(at(c.pixel - 2)), Hex(0));
  }
}

// The coarse copies (1/32, 1/48): a pixel stands for the glow half a copy
// pixel past its own position and weighs it by a trapezoid, flat half a
// copy pixel each way and down to nothing one and a half pixels away: a lit
// block one copy pixel wide centred on a pixel's point shows half there and
// a quarter in each neighbour, one centred between two points 7/16 in each
// of those two and 1/16 in the next ones; across as down, the glow's
// brightness kept whole.
TEST_F(ShaderFrame, CoarseBloomCopiesWeighTheGlowByATrapezoidAboutThePointHalfAPixelOn) {
  const struct {
    const char* name;
    int cell;
    bool down;
    int lit_from, lit_to;
    uint32_t pixels[5];  // pixels 8 to 12
  } cases[] = {
      {"1/32, on pixel 10's point", 32, false, 320, 352, {0, 0x404040, 0x808080, 0x404040, 0}},
      {"1/32, between the points of pixels 10 and 11", 32, false, 336, 368,
       {0, 0x101010, 0x707070, 0x707070, 0x101010}},
      {"1/48, on pixel 10's point", 48, false, 480, 528, {0, 0x404040, 0x808080, 0x404040, 0}},
      {"1/48, on pixel 10's point, down", 48, true, 480, 528, {0, 0x404040, 0x808080, 0x404040, 0}},
      {"1/48, between the points of pixels 10 and 11", 48, false, 504, 552,
       {0, 0x101010, 0x707070, 0x707070, 0x101010}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture pic = CopyDraw("BloomTexTechnique_Coarse", c.cell, c.down, c.lit_from, c.lit_to);
    for (int i = 0; i < 5; ++i) {
      const uint32_t got = c.down ? pic.At(20, 8 + i) : pic.At(8 + i, 20);
      EXPECT_TRUE(ColourNear(got, c.pixels[i])) << "pixel " << 8 + i << ": " << Hex(got);
    }
  }
}

// The blend reads each copy where the copy pass wrote the glow of the
// pixel's position, one bilinear read each: pixel i of a fine copy (1/8,
// 1/16) holds position i / (its width), so one lit pixel shows whole at its
// own position and not at the next ones (a read half a pixel off would split
// it between two); pixel i of a coarse copy (1/32, 1/48) holds the position
// half a pixel on, so a lit pixel shows a quarter at each of the four
// positions about that point. Drawn with one pixel of the quad a copy pixel.
TEST_F(ShaderFrame, BlendReadsEachCopyWhereItsGlowWasWritten) {
  GlowAloneSet();
  constexpr int kLit = 10;  // the copy pixel lit, across and down
  const struct {
    int divisor;
    std::vector<std::pair<int, int>> lit;   // the pixels that show it, as offsets from kLit
    std::vector<std::pair<int, int>> dark;  // the next ones that do not
    uint32_t shown;
  } cases[] = {
      {8, {{0, 0}}, {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}, 0xFFFFFF},
      {16, {{0, 0}}, {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}, 0xFFFFFF},
      {32, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{-1, 0}, {2, 0}, {0, -1}, {0, 2}}, 0x404040},
      {48, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{-1, 0}, {2, 0}, {0, -1}, {0, 2}}, 0x404040},
  };
  for (int k = 0; k < 4; ++k) {
    const auto& c = cases[k];
    SCOPED_TRACE(c.divisor);
    std::vector<uint32_t> texels(1024 * 1024, 0xFF000000);
    texels[size_t(kLit) * 1024 + size_t(256 * k + kLit)] = 0xFFFFFFFF;
    Com<IDirect3DTexture9> copies = kxtest::TextureMake(device_, 1024, 1024, texels);
    fx_->SetTexture("Tex3", copies.get());
    const Picture pic = Draw(fx_.get(), "BlendTechnique", [&] { SpanQuadDraw(float(kSize * c.divisor) / 1024); });
    for (const auto& d : c.lit) {
      const uint32_t got = pic.At(kLit + d.first, kLit + d.second);
      EXPECT_TRUE(ColourNear(got, c.shown)) << d.first << "," << d.second << ": " << Hex(got);
    }
    for (const auto& d : c.dark) {
      const uint32_t got = pic.At(kLit + d.first, kLit + d.second);
      EXPECT_TRUE(ColourNear(got, 0)) << d.first << "," << d.second << ": " << Hex(got);
    }
  }
  fx_->SetTexture("Tex3", nullptr);
}

// Each copy lit in full where its pass writes (the pixels whose centres its
// quad covers: 1024 / d of them across and down, a part pixel counting
// whole) and dark around it, as the cleared target is: the blend shows it as
// bright at every edge of the picture as inside, so a glow by an edge is not
// dimmed by texels that no copy wrote. The quad reads what the frame's blend
// quad reads at its first and last pixels of 1024 (0.01 and 0.01 + 0.99 x
// 1023 / 1024), across as down.
TEST_F(ShaderFrame, BlendShowsAFullyLitCopyAsBrightAtEveryEdgeOfThePictureAsInside) {
  GlowAloneSet();
  constexpr float kFirst = 0.01f, kLast = 0.01f + 0.99f * 1023 / 1024;
  const struct {
    int divisor;
    int written;  // pixels across and down
  } copies[] = {{8, 128}, {16, 64}, {32, 32}, {48, 22}};
  const struct {
    const char* name;
    int x0, y0, dx, dy;  // the edge's first pixel and the step along it
  } edges[] = {{"left", 0, 0, 0, 1},
               {"right", kSize - 1, 0, 0, 1},
               {"top", 0, 0, 1, 0},
               {"bottom", 0, kSize - 1, 1, 0}};
  for (int k = 0; k < 4; ++k) {
    const auto& c = copies[k];
    std::vector<uint32_t> texels(1024 * 1024, 0xFF000000);
    for (int y = 0; y < c.written; ++y)
      for (int x = 0; x < c.written; ++x) texels[size_t(y) * 1024 + size_t(256 * k + x)] = 0xFFFFFFFF;
    Com<IDirect3DTexture9> copy = kxtest::TextureMake(device_, 1024, 1024, texels);
    fx_->SetTexture("Tex3", copy.get());
    const Picture pic =
        Draw(fx_.get(), "BlendTechnique", [&] { SpanQuadDraw((kLast - kFirst) * kSize / (kSize - 1), kFirst); });
    const uint32_t inside = pic.At(kSize / 2, kSize / 2);
    EXPECT_TRUE(ColourNear(inside, 0xFFFFFF)) << "1/" << c.divisor << " inside: " << Hex(inside);
    for (const auto& e : edges) {
      SCOPED_TRACE(std::string("1/") + std::to_string(c.divisor) + ", " + e.name + " edge");
      int dimmest = 0;  // along the edge
      uint32_t least = inside;
      for (int i = 0; i < kSize; ++i) {
        const uint32_t got = pic.At(e.x0 + e.dx * i, e.y0 + e.dy * i);
        if ((got & 0xFF) < (least & 0xFF)) least = got, dimmest = i;
      }
      auto percent = [&](uint32_t colour) {
        return 100.0 * double(colour & 0xFF) / double(std::max(inside & 0xFF, 1u));
      };
      std::printf("[figures] copy 1/%d, %s edge: %.1f %% of the inside at its middle, %.1f %% at the least\n",
                  c.divisor, e.name, percent(pic.At(e.x0 + e.dx * kSize / 2, e.y0 + e.dy * kSize / 2)),
                  percent(least));
      EXPECT_TRUE(ColourNear(least, inside, 5)) << Hex(least) << " at " << dimmest << " along it, inside "
                                                << Hex(inside);
    }
  }
  fx_->SetTexture("Tex3", nullptr);
}

// --- BumpMap and BumpGround ---------------------------------------------------

struct BumpVertex {
  float x, y, z, nx, ny, nz, tx, ty, tz, u, v;
};

struct GroundVertex {
  float x, y, z, nx, ny, nz, u, v;
};

// The quad at z 0.5 facing the viewer (normal -z), as a triangle fan.
template <class Vertex>
std::vector<Vertex> FacingQuad() {
  std::vector<Vertex> quad(4);
  const float corners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    Vertex& v = quad[size_t(i)];
    v = Vertex{};
    v.x = corners[i][0];
    v.y = corners[i][1];
    v.z = 0.5f;
    v.nz = -1;
    v.u = corners[i][2];
    v.v = corners[i][3];
  }
  return quad;
}

TEST_F(EffectFiles, BumpMapLightsTheDecalByTheNormalMapInTheTangentFrame) {
  Com<ID3DXEffect> fx = Load("BumpMap");
  ASSERT_TRUE(fx);
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                        {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                        {0, 24, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0},
                                        {0, 36, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                        D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration), S_OK);
  Com<IDirect3DVertexDeclaration9> declaration_owner(declaration);
  std::vector<BumpVertex> quad = FacingQuad<BumpVertex>();
  for (BumpVertex& v : quad) v.tx = 1;
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  fx->SetMatrix("mWVP", &identity);
  Com<IDirect3DTexture9> decal = kxtest::TextureMake(device_, 1, 1, {0xFFFFFFFF});
  Com<IDirect3DTexture9> flat = kxtest::TextureMake(device_, 1, 1, {0xFF8080FF});
  // Tilted towards the binormal, normal x tangent: -y on this quad.
  Com<IDirect3DTexture9> tilted = kxtest::TextureMake(device_, 1, 1, {0xFF80FF80});
  const struct {
    const char* name;
    D3DXVECTOR4 light;  // towards the light, w: the bump lighting's strength
    IDirect3DTexture9* normal_map;
    uint32_t expected;
  } cases[] = {{"facing the light", {0, 0, -1, 0.8f}, flat.get(), 0xFFFFFF},
               {"light along the surface", {1, 0, 0, 0.8f}, flat.get(), 0x333333},
               {"weaker bumps", {1, 0, 0, 0.5f}, flat.get(), 0x808080},
               {"bumps tilted to the light", {0, -1, 0, 0.8f}, tilted.get(), 0xFFFFFF},
               {"bumps tilted away", {0, 1, 0, 0.8f}, tilted.get(), 0x333333},
               {"no normal map", {1, 0, 0, 0.8f}, nullptr, 0x333333}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fx->SetVector("vLightDir", &c.light);
    fx->SetTexture("NormalMap", c.normal_map);
    const uint32_t got = Draw(fx.get(), "BumpMapDraw", [&] {
                           device_->SetTexture(0, decal.get());
                           device_->SetVertexDeclaration(declaration);
                           device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad.data(), sizeof(BumpVertex));
                         }).At(32, 32);
    EXPECT_TRUE(ColourNear(got, c.expected)) << Hex(got);
  }
}

TEST_F(EffectFiles, BumpGroundLightsByTheNormalMapWithAmbient) {
  Com<ID3DXEffect> fx = Load("BumpGround");
  ASSERT_TRUE(fx);
  const std::vector<GroundVertex> quad = FacingQuad<GroundVertex>();
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  fx->SetMatrix("g_mWorldViewProjection", &identity);
  Com<IDirect3DTexture9> ground = kxtest::TextureMake(device_, 1, 1, {0xFFC8C8C8});
  Com<IDirect3DTexture9> flat = kxtest::TextureMake(device_, 1, 1, {0xFF8080FF});
  Com<IDirect3DTexture9> tilted = kxtest::TextureMake(device_, 1, 1, {0xFF80FF80});  // towards -y here
  fx->SetTexture("g_txScene", ground.get());
  const struct {
    const char* name;
    D3DXVECTOR4 light;  // the light's direction of travel, w: minus the ambient level
    IDirect3DTexture9* normal_map;
    uint32_t expected;
  } cases[] = {{"straight onto the ground", {0, 0, 1, -0.3f}, flat.get(), 0xC8C8C8},
               {"along the ground", {1, 0, 0, -0.3f}, flat.get(), 0x3C3C3C},
               {"from behind", {0, 0, -1, -0.5f}, flat.get(), 0x646464},
               {"onto tilted bumps", {0, 1, 0, -0.3f}, tilted.get(), 0xC8C8C8},
               {"away from tilted bumps", {0, -1, 0, -0.3f}, tilted.get(), 0x3C3C3C}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fx->SetVector("vLightDir", &c.light);
    fx->SetTexture("g_tex_nor", c.normal_map);
    const uint32_t got = Draw(fx.get(), "RenderScene", [&] {
                           device_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
                           device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad.data(), sizeof(GroundVertex));
                         }).At(32, 32);
    EXPECT_TRUE(ColourNear(got, c.expected)) << Hex(got);
  }
}

}  // namespace
