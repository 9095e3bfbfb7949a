// The library's effect files as the build leaves them in the data folder:
// each loads with the techniques and parameters its callers use and every
// pass creates its shaders; the bone effect skins, lights and scrolls as the
// processor would. (What the other files compute: effect_shading_test.)
#include <windows.h>
#include <d3dx9.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "tools/effect_render.h"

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
  // Elements the effect must declare for the parameter: 1 for a plain one, since the test compares
  // against max(Elements, 1). The array setters pass the same count.
  UINT count;
};

// One library effect file: `name` is the file's base name, which DataPath completes with ".fx" or
// ".fxo". `techniques` must be the file's whole set of techniques, and `params` only a set it must
// contain.
struct EffectFile {
  const char* name;
  std::vector<const char*> techniques;
  std::vector<Param> params;
};

// Extra parameters in an effect go unchecked, but an extra technique fails, since the count is
// compared exactly.
const EffectFile kFiles[] = {
    {"HLSL_2D",
     {"RenderSceneTechnique", "RenderMonochromeTechnique", "RenderSepiaTechnique", "RenderReverseTechnique",
      "RenderShadeTechnique", "RenderMosaicTechnique", "RenderYuraYuraTechnique"},
     {{"g_fTime", 'f', 1}, {"op", 'F', 3}}},
    {"HLSL_3D",
     {"ShadowMapTexZ_Technique", "ShadowMapTechnique", "ReflectionModokiTechnique", "DepthOfFieldTexTechnique",
      "BloomPolyTechnique", "BloomTexTechnique", "BlendTechnique",
      // The coarse bloom copies' twin and the blend of a frame without bloom.
      "BloomTexTechnique_Coarse", "BlendTechnique_NoBloom",
      // The skinning twins the frame runs for HLSL models.
      "ShadowMapTexZ_Technique_Bone", "ShadowMapTechnique_Bone", "ReflectionModokiTechnique_Bone",
      "DepthOfFieldTexTechnique_Bone", "BloomPolyTechnique_Bone"},
     {{"World", 'm', 1},         {"WVProj", 'm', 1},      {"Ambient", 'v', 1},     {"LightVProj", 'm', 1},
      {"ShadowTex", 't', 1},     {"LightColor", 'v', 1},  {"Margin", 'f', 1},      {"Tex1", 't', 1},
      {"Tex2", 't', 1},          {"Tex3", 't', 1},        {"Diffuse", 'v', 1},     {"Reflectivity", 'f', 1},
      {"vLightDir", 'v', 1},     {"g_txScene", 't', 1},   {"bloom_power", 'f', 1}, {"bBloom", 'b', 1},
      {"g_fTime", 'f', 1},       {"bTex", 'b', 1},        {"uv_offset_u", 'f', 1}, {"uv_offset_v", 'f', 1},
      {"matWorld", 'M', 32},     {"bloom_cell", 'v', 1}}},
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
     {{"mWVP", 'm', 1}, {"vLightDir", 'v', 1}, {"vEyePos", 'v', 1}, {"DecaleTex", 't', 1}, {"NormalMap", 't', 1},
      {"World", 'm', 1}, {"LightVProj", 'm', 1}, {"ShadowTex", 't', 1}, {"LightColor", 'v', 1}, {"Margin", 'f', 1}}},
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
      {"g_tex_nor", 't', 1},
      {"World", 'm', 1},
      {"LightVProj", 'm', 1},
      {"ShadowTex", 't', 1},
      {"LightColor", 'v', 1},
      {"Margin", 'f', 1}}},
};

using EffectFiles = kxtest::EffectDeviceTest;

TEST_F(EffectFiles, EachLoadsWithItsTechniquesAndTheParametersItsCallersSet) {
  // Holds more floats than any setter here reads: SetVector reads four and the 'F' entries three.
  const float zeros[32 * 16] = {};
  D3DXMATRIX matrices[32];
  for (const EffectFile& file : kFiles) {
    SCOPED_TRACE(file.name);
    // The source goes to the data folder too: D3DX compiles it where it can.
    std::FILE* source = std::fopen(DataPath(file.name, ".fx").c_str(), "rb");
    // A missing source file fails the test without stopping it, because Load can still fall back
    // to the built ".fxo" beside it.
    EXPECT_NE(source, nullptr);
    if (source) std::fclose(source);
    Com<ID3DXEffect> fx = Load(file.name);
    ASSERT_TRUE(fx);
    D3DXEFFECT_DESC desc;
    fx->GetDesc(&desc);
    // An exact count, so a technique present in the file but absent from the table fails here even
    // when every listed one is found.
    EXPECT_EQ(desc.Techniques, file.techniques.size());
    for (const char* t : file.techniques) EXPECT_NE(fx->GetTechniqueByName(t), nullptr) << t;
    for (const Param& p : file.params) {
      SCOPED_TRACE(p.name);
      ASSERT_NE(fx->GetParameterByName(nullptr, p.name), nullptr);
      D3DXPARAMETER_DESC pd;
      fx->GetParameterDesc(fx->GetParameterByName(nullptr, p.name), &pd);
      // D3DX reports 0 elements for a non-array parameter; max turns that into 1 so it compares
      // with the table's count.
      EXPECT_EQ(std::max(pd.Elements, 1u), p.count);
      // Stays E_FAIL for a kind letter the switch does not handle, so a mistyped table entry fails
      // rather than passing silently.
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

// Where D3DX compiles effect source (Windows), it must compile every file,
// so that the tests here run on D3DX's own compilation of the sources.
TEST_F(EffectFiles, SourcesCompileWhereD3dxCompilesEffectSource) {
  // The smallest effect source with one pass: if even this fails to compile, this D3DX cannot
  // compile source at all, and the test skips instead of failing every file.
  const char trivial[] = "technique T { pass P { CullMode = NONE; } }";
  ID3DXEffect* probe = nullptr;
  // sizeof counts the terminating NUL, which is not part of the source text, hence the minus one.
  if (FAILED(D3DXCreateEffect(device_, trivial, sizeof(trivial) - 1, nullptr, nullptr, 0, nullptr, &probe, nullptr)))
    GTEST_SKIP() << "this D3DX does not compile effect source; the built binaries stand in";
  probe->Release();
  for (const EffectFile& file : kFiles) {
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    // Unlike Load there is no fallback to ".fxo" here; only the source counts, and the error
    // buffer is kept for the failure message.
    const HRESULT hr = D3DXCreateEffectFromFileA(device_, DataPath(file.name, ".fx").c_str(), nullptr, nullptr,
                                                 D3DXSHADER_DEBUG, nullptr, &effect, &errors);
    EXPECT_EQ(hr, S_OK) << file.name << ": "
                        << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "no message");
    if (effect) effect->Release();
    if (errors) errors->Release();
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
        // BeginPass has just put the pass's shaders on the device; each Get adds a reference,
        // which is released below.
        device_->GetVertexShader(&vs);
        device_->GetPixelShader(&ps);
        // The pass declares shader code exactly when a shader must now be set, so a declared
        // shader that is still null on the device is the refused case.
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
  // One stored weight: bones[0] takes `weight` and bones[1] takes 1 - weight, as ScreenPosition
  // and the lighting test blend them.
  float weight;
  // Indices into the 32-matrix palette; ScreenPosition and the lighting expectations use the first
  // two only.
  uint8_t bones[4];
  float nx, ny, nz;
  D3DCOLOR colour;
  float u, v;
};
// The flags named above BlendVertex; they must agree with its field order, or the draw reads the
// fields at the wrong offsets.
constexpr DWORD kBlendFvf = 0x1158;
// 12 for position, 4 for weight, 4 for indices, 12 for the normal, 4 for the colour and 8 for uv
// make 44; any padding would break the FVF stride.
static_assert(sizeof(BlendVertex) == 44, "the library's bone vertex");

class BoneEffect : public EffectFiles {
 protected:
  void SetUp() override {
    EffectFiles::SetUp();
    fx_ = Load("Bone");
    ASSERT_TRUE(fx_);
    for (int i = 0; i < 32; ++i) {
      D3DXMATRIX turn, move;
      // Bone i turns 0.2·i radians about z and moves by steps of i mod 7, 5 and 3, so neighbouring
      // bones differ; bone 0 is the identity.
      D3DXMatrixRotationZ(&turn, 0.2f * float(i));
      D3DXMatrixTranslation(&move, 0.05f * float(i % 7), -0.04f * float(i % 5), 0.1f * float(i % 3));
      palette_[i] = turn * move;
    }
    D3DXMATRIX world, view, projection;
    D3DXMatrixTranslation(&world, 0.1f, -0.2f, 0);
    const D3DXVECTOR3 eye(0.3f, 0.4f, -3), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.0f, 0.5f, 10);
    // The world matrix is folded in, so the one matrix given as mViewProj takes skinned positions
    // straight to clip space; ScreenPosition multiplies by the same product.
    view_projection_ = world * view * projection;
    // Set once per test; the tests below change only the lighting, texture and offset parameters.
    ASSERT_EQ(fx_->SetMatrixArray("matWorld", palette_, 32), S_OK);
    ASSERT_EQ(fx_->SetMatrix("mViewProj", &view_projection_), S_OK);
  }

  void PointsDraw(const std::vector<BlendVertex>& vertices) {
    device_->SetFVF(kBlendFvf);
    // Point primitives, so each vertex marks a spot the tests can find by its colour or by where
    // ScreenPosition expects it.
    device_->DrawPrimitiveUP(D3DPT_POINTLIST, UINT(vertices.size()), vertices.data(), sizeof(BlendVertex));
  }

  // Where the processor puts a vertex: the weighted pair of bones, then the
  // view projection, then the viewport.
  D3DXVECTOR2 ScreenPosition(const BlendVertex& v) const {
    const D3DXVECTOR3 p(v.x, v.y, v.z);
    D3DXVECTOR4 a, b;
    D3DXVec3Transform(&a, &p, &palette_[v.bones[0]]);
    D3DXVec3Transform(&b, &p, &palette_[v.bones[1]]);
    // Each bone's transform is taken with w 1, and the blend is linear; weight 1 uses bones[0]
    // alone.
    const D3DXVECTOR4 skinned = a * v.weight + b * (1 - v.weight);
    D3DXVECTOR4 clip;
    D3DXVec4Transform(&clip, &skinned, &view_projection_);
    // Maps normalized device coordinates onto the 64-pixel target, with y flipped because screen
    // rows grow downward: ndc (0, 0) lands at pixel (32, 32) and (1, 1) at (64, 0).
    return D3DXVECTOR2((clip.x / clip.w + 1) * 0.5f * kSize, (1 - clip.y / clip.w) * 0.5f * kSize);
  }

  Com<ID3DXEffect> fx_;
  // Mirrors the matWorld array the effect was given, bone for bone.
  D3DXMATRIX palette_[32];
  D3DXMATRIX view_projection_;
};

// The register image the shader reads: a column of a matrix per register,
// so that m4x4 computes p x M with the matrices as D3DX makes them.
TEST_F(BoneEffect, PaletteAndViewProjectionRegistersHoldColumns) {
  UINT passes = 0;
  ASSERT_EQ(fx_->SetTechnique("BoneTechnique"), S_OK);
  ASSERT_EQ(fx_->Begin(&passes, 0), S_OK);
  ASSERT_EQ(fx_->BeginPass(0), S_OK);
  // 132 registers: 32 bones of 4 registers each in c0..c127, then the view projection in
  // c128..c131.
  float registers[132][4] = {};
  // Read after BeginPass, once the effect has written its constants to the device.
  device_->GetVertexShaderConstantF(0, &registers[0][0], 132);
  fx_->EndPass();
  fx_->End();
  // Register 4·bone + column, component row, must equal the matrix's element (row, column): each
  // register holds a column, that is, the transpose.
  for (int bone : {0, 1, 31})
    for (int column = 0; column < 4; ++column)
      for (int row = 0; row < 4; ++row)
        EXPECT_EQ(registers[4 * bone + column][row], palette_[bone](row, column)) << bone << " " << column << row;
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) EXPECT_EQ(registers[128 + column][row], view_projection_(row, column));
}

TEST_F(BoneEffect, SkinnedVerticesLandWhereTheProcessorPutsThem) {
  // Unlit, so each point keeps its vertex colour exactly and can be found by that colour alone.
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
    // A distinct colour per vertex: red rises by 20 and green falls by 20 with each k, so k 11
    // gives (230, 35, 128).
    v.colour = D3DCOLOR_XRGB(10 + 20 * k, 255 - 20 * k, 128);
    vertices.push_back(v);
  }
  const Picture pic = Draw(fx_.get(), "BoneTechnique", [&] { PointsDraw(vertices); });
  for (const BlendVertex& v : vertices) {
    // Alpha dropped to match Picture's 0xRRGGBB values.
    const uint32_t colour = v.colour & 0xFFFFFF;
    SCOPED_TRACE(Hex(colour));
    const D3DXVECTOR2 expected = ScreenPosition(v);
    // Keeps the expected spot off the border, so a one-pixel tolerance never needs pixels outside
    // the target.
    ASSERT_TRUE(expected.x > 1 && expected.x < kSize - 1 && expected.y > 1 && expected.y < kSize - 1);
    int found = 0;
    // Every pixel of the colour must lie within one pixel of the expected spot, and at least one
    // must exist.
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
  // Normal, bone pair and weight. The first case, bone 0 (identity) with normal (0, 0, -1), gives
  // -dot = 0.8 and a level of 0.8 + 0.25 = 1.05, so 200 becomes 210. Normal (0, 0, 1) faces away
  // and gets the ambient 0.25 only.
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
    // At least 3 pixels apart, so the 3×3 search around one point cannot pick up another.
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
      // TransformNormal ignores the bones' translations; the blended normal is renormalized
      // because a weighted mix of two turned normals is shorter than one.
      D3DXVec3TransformNormal(&a, &cases[k].normal, &palette_[v.bones[0]]);
      D3DXVec3TransformNormal(&b, &cases[k].normal, &palette_[v.bones[1]]);
      D3DXVECTOR3 n = a * v.weight + b * (1 - v.weight);
      D3DXVec3Normalize(&n, &n);
      // Unlit, the colour passes unchanged (level 1).
      const float level = lit ? std::max(-D3DXVec3Dot(&n, reinterpret_cast<const D3DXVECTOR3*>(&light)), 0.0f) + light.w
                              : 1.0f;
      // Rounds to the nearest level and clamps at 255, for levels above 1 such as 1.05.
      auto channel = [&](int c) { return uint32_t(std::min(255.0f, float(c) * level + 0.5f)); };
      const uint32_t expected = channel(200) << 16 | channel(160) << 8 | channel(100);
      // The point's pixel: the one not in the background colour nearest to
      // where the vertex lands.
      const D3DXVECTOR2 at = ScreenPosition(v);
      uint32_t got = 0;
      // The background is cleared to black, which reads 0, so the first non-black pixel in the 3×3
      // around the rounded spot is taken as the point.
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
  // Sets both offsets, draws the single point and returns the first non-black pixel around where
  // it lands.
  auto colour = [&](IDirect3DTexture9* texture, float offset_u) {
    fx_->SetFloat("uv_offset_u", offset_u);
    fx_->SetFloat("uv_offset_v", 0.25f);
    const Picture pic = Draw(fx_.get(), "BoneTechnique", [&] {
      // The texture goes on stage 0 inside the pass.
      device_->SetTexture(0, texture);
      PointsDraw(point);
    });
    const D3DXVECTOR2 at = ScreenPosition(v);
    uint32_t got = 0;
    for (int dy = -1; dy <= 1 && !got; ++dy)
      for (int dx = -1; dx <= 1 && !got; ++dx) got = pic.At(int(at.x + 0.5f) + dx, int(at.y + 0.5f) + dy);
    return got;
  };
  // With no texture the white vertex colour is kept whole.
  EXPECT_EQ(Hex(colour(nullptr, 0)), "FFFFFF");
  Com<IDirect3DTexture9> halves = kxtest::TextureMake(device_, 2, 1, {0xFFFF0000, 0xFF00FF00});
  // u 0.25 is the centre of the left, red texel of the 2×1 texture; the v offset cannot matter
  // with one row.
  EXPECT_EQ(Hex(colour(halves.get(), 0)), "FF0000");
  // An offset of 0.5 moves the read to u 0.75, the centre of the green texel.
  EXPECT_EQ(Hex(colour(halves.get(), 0.5f)), "00FF00");
}

}  // namespace
