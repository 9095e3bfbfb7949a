// The library's effect files as the build leaves them in the data folder:
// each loads with the techniques and parameters its callers use, every pass
// creates its shaders, and the shaders compute what the files promise.
#include <windows.h>
#include <d3dx9.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "effect_render.h"

namespace {

using kxtest::ColourNear;
using kxtest::Com;
using kxtest::Hex;
using kxtest::Picture;

// How a caller sets a parameter: m matrix, M matrix array, v vector,
// f float, F float array, b bool, t texture.
struct Param {
  const char* name;
  char kind;
  UINT count;
};

struct EffectFile {
  const char* name;
  std::vector<const char*> techniques;
  std::vector<Param> params;
};

const EffectFile kFiles[] = {
    {"HLSL_2D",
     {"RenderSceneTechnique", "RenderMonochromeTechnique", "RenderSepiaTechnique", "RenderReverseTechnique",
      "RenderShadeTechnique", "RenderMosaicTechnique", "RenderYuraYuraTechnique"},
     {{"g_fTime", 'f', 1}, {"op", 'F', 3}}},
    {"HLSL_3D",
     {"ShadowMapTexZ_Technique", "ShadowMapTechnique", "ReflectionModokiTechnique", "DepthOfFieldTexTechnique",
      "BloomPolyTechnique", "BloomTexTechnique", "BlendTechnique"},
     {{"World", 'm', 1},         {"WVProj", 'm', 1},      {"Ambient", 'v', 1},     {"LightVProj", 'm', 1},
      {"ShadowTex", 't', 1},     {"LightColor", 'v', 1},  {"Margin", 'f', 1},      {"Tex1", 't', 1},
      {"Tex2", 't', 1},          {"Tex3", 't', 1},        {"Diffuse", 'v', 1},     {"Reflectivity", 'f', 1},
      {"vLightDir", 'v', 1},     {"g_txScene", 't', 1},   {"bloom_power", 'f', 1}, {"bBloom", 'b', 1},
      {"g_fTime", 'f', 1},       {"bTex", 'b', 1},        {"uv_offset_u", 'f', 1}, {"uv_offset_v", 'f', 1}}},
    {"Bone",
     {"BoneTechnique"},
     {{"vLightDir", 'v', 1},
      {"matWorld", 'M', 32},
      {"bLight", 'b', 1},
      {"fTime", 'f', 1},
      {"mViewProj", 'm', 1},
      {"uv_offset_u", 'f', 1},
      {"uv_offset_v", 'f', 1}}},
    {"BumpMap",
     {"BumpMapDraw"},
     {{"mWVP", 'm', 1}, {"vLightDir", 'v', 1}, {"vEyePos", 'v', 1}, {"DecaleTex", 't', 1}, {"NormalMap", 't', 1}}},
    {"BumpGround",
     {"RenderScene"},
     {{"g_fTime", 'f', 1},
      {"g_mWorldViewProjection", 'm', 1},
      {"g_mWorld", 'm', 1},
      {"g_mWorldInv", 'm', 1},
      {"vLightDir", 'v', 1},
      {"vLightInv", 'v', 1},
      {"vEyePos", 'v', 1},
      {"g_txScene", 't', 1},
      {"g_tex_nor", 't', 1}}},
};

std::string DataPath(const char* name, const char* extension) {
  return std::string("Data\\System\\HLSL\\") + name + extension;
}

class EffectFiles : public kxtest::EffectDeviceTest {
 protected:
  Com<ID3DXEffect> Load(const char* name) {
    ID3DXEffect* effect = nullptr;
    const HRESULT hr = D3DXCreateEffectFromFileA(device_, DataPath(name, ".fxo").c_str(), nullptr, nullptr, 0,
                                                 nullptr, &effect, nullptr);
    EXPECT_EQ(hr, S_OK) << name;
    return Com<ID3DXEffect>(effect);
  }
};

TEST_F(EffectFiles, EachLoadsWithItsTechniquesAndTheParametersItsCallersSet) {
  const float zeros[32 * 16] = {};
  D3DXMATRIX matrices[32];
  for (const EffectFile& file : kFiles) {
    SCOPED_TRACE(file.name);
    // The source goes to the data folder too: D3DX compiles it where it can.
    std::FILE* source = std::fopen(DataPath(file.name, ".fx").c_str(), "rb");
    EXPECT_NE(source, nullptr);
    if (source) std::fclose(source);
    Com<ID3DXEffect> fx = Load(file.name);
    ASSERT_TRUE(fx);
    D3DXEFFECT_DESC desc;
    fx->GetDesc(&desc);
    EXPECT_EQ(desc.Techniques, file.techniques.size());
    for (const char* t : file.techniques) EXPECT_NE(fx->GetTechniqueByName(t), nullptr) << t;
    for (const Param& p : file.params) {
      SCOPED_TRACE(p.name);
      ASSERT_NE(fx->GetParameterByName(nullptr, p.name), nullptr);
      D3DXPARAMETER_DESC pd;
      fx->GetParameterDesc(fx->GetParameterByName(nullptr, p.name), &pd);
      EXPECT_EQ(std::max(pd.Elements, 1u), p.count);
      HRESULT hr = E_FAIL;
      switch (p.kind) {
        case 'm': hr = fx->SetMatrix(p.name, &matrices[0]); break;
        case 'M': hr = fx->SetMatrixArray(p.name, matrices, p.count); break;
        case 'v': hr = fx->SetVector(p.name, reinterpret_cast<const D3DXVECTOR4*>(zeros)); break;
        case 'f': hr = fx->SetFloat(p.name, 0.5f); break;
        case 'F': hr = fx->SetFloatArray(p.name, zeros, p.count); break;
        case 'b': hr = fx->SetBool(p.name, TRUE); break;
        case 't': hr = fx->SetTexture(p.name, nullptr); break;
      }
      EXPECT_EQ(hr, S_OK);
    }
  }
}

// A shader that the device refuses is only remembered as failed by the
// effect runtime, so the pass would draw with whatever shader was set.
TEST_F(EffectFiles, EveryPassCreatesItsShaders) {
  for (const EffectFile& file : kFiles) {
    Com<ID3DXEffect> fx = Load(file.name);
    ASSERT_TRUE(fx);
    for (const char* t : file.techniques) {
      SCOPED_TRACE(std::string(file.name) + " " + t);
      ASSERT_EQ(fx->SetTechnique(t), S_OK);
      UINT passes = 0;
      ASSERT_EQ(fx->Begin(&passes, 0), S_OK);
      for (UINT p = 0; p < passes; ++p) {
        D3DXPASS_DESC pd;
        fx->GetPassDesc(fx->GetPass(t, p), &pd);
        ASSERT_EQ(fx->BeginPass(p), S_OK);
        IDirect3DVertexShader9* vs = nullptr;
        IDirect3DPixelShader9* ps = nullptr;
        device_->GetVertexShader(&vs);
        device_->GetPixelShader(&ps);
        EXPECT_EQ(vs != nullptr, pd.pVertexShaderFunction != nullptr);
        EXPECT_EQ(ps != nullptr, pd.pPixelShaderFunction != nullptr);
        if (vs) vs->Release();
        if (ps) ps->Release();
        fx->EndPass();
      }
      fx->End();
    }
  }
}

// --- Bone -------------------------------------------------------------------

// The vertex of the bone draw: XYZB2 | LASTBETA_UBYTE4 | NORMAL | DIFFUSE | TEX1.
struct BlendVertex {
  float x, y, z;
  float weight;
  uint8_t bones[4];
  float nx, ny, nz;
  D3DCOLOR colour;
  float u, v;
};
constexpr DWORD kBlendFvf = 0x1158;
static_assert(sizeof(BlendVertex) == 44, "the library's bone vertex");

class BoneEffect : public EffectFiles {
 protected:
  void SetUp() override {
    EffectFiles::SetUp();
    fx_ = Load("Bone");
    ASSERT_TRUE(fx_);
    for (int i = 0; i < 32; ++i) {
      D3DXMATRIX turn, move;
      D3DXMatrixRotationZ(&turn, 0.2f * float(i));
      D3DXMatrixTranslation(&move, 0.05f * float(i % 7), -0.04f * float(i % 5), 0.1f * float(i % 3));
      palette_[i] = turn * move;
    }
    D3DXMATRIX world, view, projection;
    D3DXMatrixTranslation(&world, 0.1f, -0.2f, 0);
    const D3DXVECTOR3 eye(0.3f, 0.4f, -3), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.0f, 0.5f, 10);
    view_projection_ = world * view * projection;
    ASSERT_EQ(fx_->SetMatrixArray("matWorld", palette_, 32), S_OK);
    ASSERT_EQ(fx_->SetMatrix("mViewProj", &view_projection_), S_OK);
  }

  void PointsDraw(const std::vector<BlendVertex>& vertices) {
    device_->SetFVF(kBlendFvf);
    device_->DrawPrimitiveUP(D3DPT_POINTLIST, UINT(vertices.size()), vertices.data(), sizeof(BlendVertex));
  }

  // Where the processor puts a vertex: the weighted pair of bones, then the
  // view projection, then the viewport.
  D3DXVECTOR2 ScreenPosition(const BlendVertex& v) const {
    const D3DXVECTOR3 p(v.x, v.y, v.z);
    D3DXVECTOR4 a, b;
    D3DXVec3Transform(&a, &p, &palette_[v.bones[0]]);
    D3DXVec3Transform(&b, &p, &palette_[v.bones[1]]);
    const D3DXVECTOR4 skinned = a * v.weight + b * (1 - v.weight);
    D3DXVECTOR4 clip;
    D3DXVec4Transform(&clip, &skinned, &view_projection_);
    return D3DXVECTOR2((clip.x / clip.w + 1) * 0.5f * kSize, (1 - clip.y / clip.w) * 0.5f * kSize);
  }

  Com<ID3DXEffect> fx_;
  D3DXMATRIX palette_[32];
  D3DXMATRIX view_projection_;
};

TEST_F(BoneEffect, SkinnedVerticesLandWhereTheProcessorPutsThem) {
  ASSERT_EQ(fx_->SetBool("bLight", FALSE), S_OK);
  std::vector<BlendVertex> vertices;
  const float weights[] = {1, 0.75f, 0.5f, 0.25f, 0};
  for (int k = 0; k < 12; ++k) {
    BlendVertex v = {};
    v.x = -0.6f + 0.1f * float(k);
    v.y = 0.3f * std::sin(float(k));
    v.z = 0.2f * float(k % 3);
    v.weight = weights[k % 5];
    v.bones[0] = uint8_t((k * 7) % 32);
    v.bones[1] = uint8_t(k % 2 ? 0 : (k * 3) % 32);  // the library's vertices pair every bone with bone 0
    v.colour = D3DCOLOR_XRGB(10 + 20 * k, 255 - 20 * k, 128);
    vertices.push_back(v);
  }
  const Picture pic = Draw(fx_.get(), "BoneTechnique", [&] { PointsDraw(vertices); });
  for (const BlendVertex& v : vertices) {
    const uint32_t colour = v.colour & 0xFFFFFF;
    SCOPED_TRACE(Hex(colour));
    const D3DXVECTOR2 expected = ScreenPosition(v);
    ASSERT_TRUE(expected.x > 1 && expected.x < kSize - 1 && expected.y > 1 && expected.y < kSize - 1);
    int found = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if (pic.At(x, y) == colour) {
          ++found;
          EXPECT_LE(std::fabs(float(x) - expected.x), 1.0f) << x << "," << y;
          EXPECT_LE(std::fabs(float(y) - expected.y), 1.0f) << x << "," << y;
        }
    EXPECT_GE(found, 1) << "expected near " << expected.x << "," << expected.y;
  }
}

TEST_F(BoneEffect, LightsByTheBlendedNormalPlusAmbientWhenAsked) {
  // Light travelling along (0, -0.6, 0.8), ambient 0.25.
  const D3DXVECTOR4 light(0, -0.6f, 0.8f, 0.25f);
  ASSERT_EQ(fx_->SetVector("vLightDir", &light), S_OK);
  struct Case {
    D3DXVECTOR3 normal;
    uint8_t bone0, bone1;
    float weight;
  };
  const Case cases[] = {{{0, 0, -1}, 0, 0, 1},   {{0, 1, 0}, 0, 0, 1},     {{0, 0, 1}, 0, 0, 1},
                        {{1, 0, 0}, 8, 0, 1},    {{0, 0.6f, -0.8f}, 3, 5, 0.5f}, {{-1, 0, 0}, 0, 12, 0.3f}};
  for (BOOL lit : {TRUE, FALSE}) {
    ASSERT_EQ(fx_->SetBool("bLight", lit), S_OK);
    std::vector<BlendVertex> vertices;
    for (size_t k = 0; k < std::size(cases); ++k) {
      BlendVertex v = {};
      v.x = -0.5f + 0.2f * float(k);
      v.weight = cases[k].weight;
      v.bones[0] = cases[k].bone0;
      v.bones[1] = cases[k].bone1;
      v.nx = cases[k].normal.x;
      v.ny = cases[k].normal.y;
      v.nz = cases[k].normal.z;
      v.colour = D3DCOLOR_XRGB(200, 160, 100);
      vertices.push_back(v);
    }
    for (size_t i = 0; i < vertices.size(); ++i)
      for (size_t j = 0; j < i; ++j) {
        const D3DXVECTOR2 apart = ScreenPosition(vertices[i]) - ScreenPosition(vertices[j]);
        ASSERT_GT(D3DXVec2Length(&apart), 3.0f) << "points " << j << " and " << i << " would overlap";
      }
    const Picture pic = Draw(fx_.get(), "BoneTechnique", [&] { PointsDraw(vertices); });
    for (size_t k = 0; k < vertices.size(); ++k) {
      SCOPED_TRACE(k);
      const BlendVertex& v = vertices[k];
      D3DXVECTOR3 a, b;
      D3DXVec3TransformNormal(&a, &cases[k].normal, &palette_[v.bones[0]]);
      D3DXVec3TransformNormal(&b, &cases[k].normal, &palette_[v.bones[1]]);
      D3DXVECTOR3 n = a * v.weight + b * (1 - v.weight);
      D3DXVec3Normalize(&n, &n);
      const float level = lit ? std::max(-D3DXVec3Dot(&n, reinterpret_cast<const D3DXVECTOR3*>(&light)), 0.0f) + light.w
                              : 1.0f;
      auto channel = [&](int c) { return uint32_t(std::min(255.0f, float(c) * level + 0.5f)); };
      const uint32_t expected = channel(200) << 16 | channel(160) << 8 | channel(100);
      // The point's pixel: the one not in the background colour nearest to
      // where the vertex lands.
      const D3DXVECTOR2 at = ScreenPosition(v);
      uint32_t got = 0;
      for (int dy = -1; dy <= 1 && !got; ++dy)
        for (int dx = -1; dx <= 1 && !got; ++dx) got = pic.At(int(at.x + 0.5f) + dx, int(at.y + 0.5f) + dy);
      EXPECT_TRUE(ColourNear(got, expected, 3)) << Hex(got) << " expected " << Hex(expected);
    }
  }
}

TEST_F(BoneEffect, UntexturedKeepsItsColourAndTheTextureScrollsByTheOffsets) {
  ASSERT_EQ(fx_->SetBool("bLight", FALSE), S_OK);
  BlendVertex v = {};
  v.weight = 1;
  v.colour = D3DCOLOR_XRGB(255, 255, 255);
  v.u = 0.25f;
  v.v = 0.5f;
  const std::vector<BlendVertex> point = {v};
  auto colour = [&](IDirect3DTexture9* texture, float offset_u) {
    fx_->SetFloat("uv_offset_u", offset_u);
    fx_->SetFloat("uv_offset_v", 0.25f);
    const Picture pic = Draw(fx_.get(), "BoneTechnique", [&] {
      device_->SetTexture(0, texture);
      PointsDraw(point);
    });
    const D3DXVECTOR2 at = ScreenPosition(v);
    uint32_t got = 0;
    for (int dy = -1; dy <= 1 && !got; ++dy)
      for (int dx = -1; dx <= 1 && !got; ++dx) got = pic.At(int(at.x + 0.5f) + dx, int(at.y + 0.5f) + dy);
    return got;
  };
  EXPECT_EQ(Hex(colour(nullptr, 0)), "FFFFFF");
  Com<IDirect3DTexture9> halves = kxtest::TextureMake(device_, 2, 1, {0xFFFF0000, 0xFF00FF00});
  EXPECT_EQ(Hex(colour(halves.get(), 0)), "FF0000");
  EXPECT_EQ(Hex(colour(halves.get(), 0.5f)), "00FF00");
}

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
  Com<ID3DXEffect> fx_;
};

TEST_F(ShaderFrame, SceneIsTexturedLitAndDarkenedWhereTheShadowMapIsNearer) {
  Com<IDirect3DTexture9> white = kxtest::TextureMake(device_, 1, 1, {0xFFFFFFFF});
  Com<IDirect3DTexture9> red = kxtest::TextureMake(device_, 1, 1, {0xFFFF0000});
  Com<IDirect3DTexture9> far_depth = kxtest::TextureMake(device_, 1, 1, {0xFFFFFFFF});  // 1.0: nothing nearer
  Com<IDirect3DTexture9> near_depth = kxtest::TextureMake(device_, 1, 1, {0xFF000000});
  const struct {
    const char* name;
    IDirect3DTexture9 *texture, *shadow;
    BOOL textured;
    uint32_t expected;  // grey 100 x (ambient 0.2 + N.L 1) = 120, halved towards black in shadow
  } cases[] = {{"lit", white.get(), far_depth.get(), TRUE, 0x787878},
               {"shadowed", white.get(), near_depth.get(), TRUE, 0x3C3C3C},
               {"red texture", red.get(), far_depth.get(), TRUE, 0x780000},
               {"texture off", red.get(), far_depth.get(), FALSE, 0x787878}};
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

TEST_F(ShaderFrame, ShadowPassWritesTheDepthSeenFromTheLight) {
  D3DXMATRIX light;
  D3DXMatrixScaling(&light, 1, 1, 0.5f);  // z 0.5 -> 0.25
  fx_->SetMatrix("LightVProj", &light);
  const uint32_t got = Draw(fx_.get(), "ShadowMapTexZ_Technique", [&] { SceneQuadDraw(device_, 0xFFFFFFFF); })
                           .At(32, 32);
  EXPECT_TRUE(ColourNear(got, 0x404040)) << Hex(got);
}

TEST_F(ShaderFrame, ReflectionMixesTheLitColourWithTheEnvironment) {
  Com<IDirect3DTexture9> white = kxtest::TextureMake(device_, 1, 1, {0xFFFFFFFF});
  fx_->SetTexture("Tex1", white.get());
  const D3DXVECTOR4 diffuse(1, 1, 1, 1);
  fx_->SetVector("Diffuse", &diffuse);
  // A normal across the view: halfway between sky and ground.
  const struct {
    float reflectivity;
    uint32_t expected;
  } cases[] = {{0, 0x787878}, {1, 0x6C7380}, {0.5f, 0x72757C}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reflectivity);
    fx_->SetFloat("Reflectivity", c.reflectivity);
    const uint32_t got = Draw(fx_.get(), "ReflectionModokiTechnique", [&] {
                           SceneQuadDraw(device_, 0xFF646464);
                         }).At(32, 32);
    EXPECT_TRUE(ColourNear(got, c.expected)) << Hex(got);
  }
}

TEST_F(ShaderFrame, BlendMixesSharpAndBlurredByTheBlurFactorAndAddsTheGlow) {
  const struct {
    const char* name;
    uint32_t depth_of_field;  // Tex1: colour with the blur factor in alpha
    BOOL bloom;
    uint32_t expected;
  } cases[] = {{"sharp", 0x00FF0000, FALSE, 0x0000FF},
               {"blurred", 0xFFFF0000, FALSE, 0xFF0000},
               {"half", 0x80FF0000, FALSE, 0x800080},
               {"glow", 0x00FF0000, TRUE, 0x0040FF}};
  Com<IDirect3DTexture9> scene = kxtest::TextureMake(device_, 1, 1, {0xFF0000FF});
  Com<IDirect3DTexture9> glow = kxtest::TextureMake(device_, 1, 1, {0xFF002000});
  fx_->SetTexture("Tex2", scene.get());
  fx_->SetTexture("Tex3", glow.get());
  fx_->SetFloat("bloom_power", 0.5f);  // four copies of 0x20 x 0.5 = 0x40
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Com<IDirect3DTexture9> dof = kxtest::TextureMake(device_, 1, 1, {c.depth_of_field});
    fx_->SetTexture("Tex1", dof.get());
    fx_->SetBool("bBloom", c.bloom);
    const uint32_t got = Draw(fx_.get(), "BlendTechnique", [&] {
                           kxtest::ScreenQuadDraw(device_, kSize, kSize);
                         }).At(32, 32);
    EXPECT_TRUE(ColourNear(got, c.expected)) << Hex(got);
  }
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
