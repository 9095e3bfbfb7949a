// The effect build's output as D3DX's own effect runtime sees it: what it
// loads (techniques, passes, parameters, defaults) and what it draws on a
// real device.
#include <windows.h>
#include <d3dx9.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/effect_render.h"
#include "fxbuild/compile.h"
#include "fxbuild/d3dx_assembler.h"

namespace {

using kxtest::ColourNear;
using kxtest::Com;
using kxtest::Hex;
using kxtest::Picture;

// Compiles with the D3DX-backed assembler. A refusal is only a non-fatal expectation that shows
// the diagnostic's line and message, so the test goes on with whatever binary the result holds.
std::vector<uint8_t> Compile(const std::string& source) {
  const fxbuild::CompileResult r = fxbuild::EffectCompile(source, fxbuild::D3dxAssemble);
  EXPECT_TRUE(r.ok) << r.diagnostic.line << ": " << r.diagnostic.message;
  return r.binary;
}

class FxEffect : public kxtest::EffectDeviceTest {
 protected:
  // An empty binary gives null instead of a load attempt, so each caller's ASSERT_TRUE(fx) stops
  // the test at the compile failure that EXPECT_TRUE in Compile already reported.
  Com<ID3DXEffect> Effect(const std::string& source) {
    const std::vector<uint8_t> binary = Compile(source);
    return binary.empty() ? nullptr : kxtest::EffectCreate(device_, binary);
  }

  // Draws the quad through `technique` and returns the picture.
  Picture Draw(ID3DXEffect* effect, const char* technique) {
    // The quad drawing is handed to the base class's Draw as a callback, together with the effect
    // and the technique name.
    return EffectDeviceTest::Draw(effect, technique, [&] { kxtest::QuadDraw(device_); });
  }
};

// A vertex shader passing position, colour and uv on.
constexpr char kPassThroughVs[] =
    "VertexShader = asm {\n"
    "  vs_2_0\n"
    "  dcl_position v0\n"
    "  dcl_color v1\n"
    "  dcl_texcoord v2\n"
    "  mov oPos, v0\n"
    "  mov oD0, v1\n"
    "  mov oT0.xy, v2\n"
    "};\n";

// GetParameter(nullptr, k) indexes top-level parameters in declaration order, so the rows of the
// params table must follow the source order f, v, m, r, op, b, i, t, s.
TEST_F(FxEffect, LoadsTechniquesPassesParametersAndDefaults) {
  Com<ID3DXEffect> fx = Effect(
      "float f = 0.25;\n"
      "float4 v = {1, 2, 3, 4};\n"
      "float4x4 m = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};\n"
      "row_major float4x3 r[2];\n"
      "float op[3] = {0.5, 1.5, 2.5};\n"
      "bool b = true;\n"
      "int2 i = {7, -8};\n"
      "texture t;\n"
      "sampler s = sampler_state { Texture = <t>; MinFilter = LINEAR; };\n"
      "technique A { pass One { CullMode = NONE; } pass Two { ZEnable = FALSE; } }\n"
      "technique B { pass Only { VertexShader = NULL; PixelShader = NULL; } }\n");
  ASSERT_TRUE(fx);
  D3DXEFFECT_DESC desc;
  ASSERT_EQ(fx->GetDesc(&desc), S_OK);
  // Nine counts f, v, m, r, op, b, i, t and s; two counts techniques A and B.
  EXPECT_EQ(desc.Parameters, 9u);
  EXPECT_EQ(desc.Techniques, 2u);

  // Expected descriptions as D3DX reports them. Objects have 0 rows and 0 columns. A non-array has
  // Elements 0 and an array has its length (r 2, op 3). Both m, declared without a packing, and
  // row_major r report class MATRIX_ROWS.
  const struct {
    const char* name;
    D3DXPARAMETER_CLASS cls;
    D3DXPARAMETER_TYPE type;
    UINT rows, columns, elements;
  } params[] = {{"f", D3DXPC_SCALAR, D3DXPT_FLOAT, 1, 1, 0},     {"v", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 0},
                {"m", D3DXPC_MATRIX_ROWS, D3DXPT_FLOAT, 4, 4, 0}, {"r", D3DXPC_MATRIX_ROWS, D3DXPT_FLOAT, 4, 3, 2},
                {"op", D3DXPC_SCALAR, D3DXPT_FLOAT, 1, 1, 3},    {"b", D3DXPC_SCALAR, D3DXPT_BOOL, 1, 1, 0},
                {"i", D3DXPC_VECTOR, D3DXPT_INT, 1, 2, 0},       {"t", D3DXPC_OBJECT, D3DXPT_TEXTURE, 0, 0, 0},
                {"s", D3DXPC_OBJECT, D3DXPT_SAMPLER, 0, 0, 0}};
  // The bound 9 must match the length of params.
  for (UINT k = 0; k < 9; ++k) {
    SCOPED_TRACE(params[k].name);
    D3DXPARAMETER_DESC p;
    ASSERT_EQ(fx->GetParameterDesc(fx->GetParameter(nullptr, k), &p), S_OK);
    EXPECT_STREQ(p.Name, params[k].name);
    EXPECT_EQ(p.Class, params[k].cls);
    EXPECT_EQ(p.Type, params[k].type);
    EXPECT_EQ(p.Rows, params[k].rows);
    EXPECT_EQ(p.Columns, params[k].columns);
    EXPECT_EQ(p.Elements, params[k].elements);
  }

  float f = 0;
  EXPECT_EQ(fx->GetFloat("f", &f), S_OK);
  EXPECT_EQ(f, 0.25f);
  D3DXVECTOR4 v;
  EXPECT_EQ(fx->GetVector("v", &v), S_OK);
  EXPECT_EQ(v, D3DXVECTOR4(1, 2, 3, 4));
  D3DXMATRIX m;
  EXPECT_EQ(fx->GetMatrix("m", &m), S_OK);
  // In D3DX, _12 is row 1, column 2. The value 2 is the second number written, and _41 = 13 opens
  // the fourth row, so defaults load row by row.
  EXPECT_EQ(m._12, 2.0f);  // row by row, as written
  EXPECT_EQ(m._41, 13.0f);
  float op[3] = {};
  EXPECT_EQ(fx->GetFloatArray("op", op, 3), S_OK);
  EXPECT_EQ(op[2], 2.5f);
  BOOL b = FALSE;
  EXPECT_EQ(fx->GetBool("b", &b), S_OK);
  EXPECT_TRUE(b);
  INT i[2] = {};
  // Reading both ints checks that the sign of -8 survives in the second slot.
  EXPECT_EQ(fx->GetIntArray("i", i, 2), S_OK);
  EXPECT_EQ(i[1], -8);

  const struct {
    const char* name;
    std::vector<const char*> passes;
  } techniques[] = {{"A", {"One", "Two"}}, {"B", {"Only"}}};
  for (UINT k = 0; k < 2; ++k) {
    D3DXHANDLE t = fx->GetTechnique(k);
    D3DXTECHNIQUE_DESC td;
    ASSERT_EQ(fx->GetTechniqueDesc(t, &td), S_OK);
    EXPECT_STREQ(td.Name, techniques[k].name);
    // An ASSERT rather than an EXPECT, so the inner loop never indexes passes[p] past the end of
    // the expected list.
    ASSERT_EQ(td.Passes, techniques[k].passes.size());
    for (UINT p = 0; p < td.Passes; ++p) {
      D3DXPASS_DESC pd;
      ASSERT_EQ(fx->GetPassDesc(fx->GetPass(t, p), &pd), S_OK);
      EXPECT_STREQ(pd.Name, techniques[k].passes[p]);
    }
  }
}

// The quad through M: x' = 0.5 x + 0.5, y' = 0.5 y + 0.5 puts it in the top
// right quarter; a wrong register layout puts it elsewhere or nowhere.
TEST_F(FxEffect, MatrixParametersTransformInEitherPacking) {
  // Both cases compute v0 * M. With the default packing, c0..c3 hold the columns of M and m4x4
  // takes the dot product of v0 with each one. With row_major, c0..c3 hold the rows, and the
  // mul/mad chain sums x·row0 + y·row1 + z·row2 + w·row3.
  const struct {
    const char* name;
    const char* declaration;
    const char* transform;
  } cases[] = {
      {"columns", "float4x4 M;\n", "  m4x4 oPos, v0, c0\n"},
      {"rows", "row_major float4x4 M;\n",
       "  mul r0, v0.x, c0\n  mad r0, v0.y, c1, r0\n  mad r0, v0.z, c2, r0\n  mad oPos, v0.w, c3, r0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Com<ID3DXEffect> fx = Effect(std::string(c.declaration) +
                                 "technique T { pass P {\n"
                                 "  VertexShaderConstantF[0] = <M>;\n"
                                 "  VertexShader = asm {\n  vs_2_0\n  dcl_position v0\n  dcl_color v1\n" +
                                 c.transform + "  mov oD0, v1\n  };\n} }\n");
    ASSERT_TRUE(fx);
    D3DXMATRIX scale, move, m;
    D3DXMatrixScaling(&scale, 0.5f, 0.5f, 1);
    D3DXMatrixTranslation(&move, 0.5f, 0.5f, 0);
    // With row vectors, scale * move scales first and translates second, which gives x' = 0.5x +
    // 0.5 and y' = 0.5y + 0.5, as the comment above the test states.
    ASSERT_EQ(fx->SetMatrix("M", D3DXMatrixMultiply(&m, &scale, &move)), S_OK);
    const Picture pic = Draw(fx.get(), "T");
    // Only (48,16) falls in the quarter the quad is moved to; the other three points sample the
    // remaining quarters.
    EXPECT_EQ(pic.At(48, 16), 0xFFFFFFu);
    EXPECT_EQ(pic.At(16, 16), 0u);
    EXPECT_EQ(pic.At(48, 48), 0u);
    EXPECT_EQ(pic.At(16, 48), 0u);
    EXPECT_EQ(pic.At(34, 30), 0xFFFFFFu);  // just inside the corner at the centre
    // Paired with the point above: two pixels on either side of the centre, so a half-pixel offset
    // in the transform shows up here.
    EXPECT_EQ(pic.At(30, 34), 0u);
  }
}

// The four texels are red, green, blue and yellow. With POINT filtering and CLAMP addressing, each
// quarter of the quad shows one texel flat. The four sample points below read one quarter each.
TEST_F(FxEffect, TexturesReachThePixelShaderThroughSamplerStates) {
  Com<ID3DXEffect> fx = Effect(std::string(
                                   "texture Picture;\n"
                                   "sampler Point = sampler_state { Texture = <Picture>; MinFilter = POINT;\n"
                                   "  MagFilter = POINT; AddressU = CLAMP; AddressV = CLAMP; };\n"
                                   "technique T { pass P {\n") +
                               kPassThroughVs +
                               "  Sampler[0] = (Point);\n"
                               "  PixelShader = asm { ps_2_0\n dcl t0.xy\n dcl_2d s0\n texld r0, t0, s0\n"
                               "    mov oC0, r0 };\n"
                               "} }\n");
  ASSERT_TRUE(fx);
  const std::vector<uint32_t> texels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
  // 2x2 texels, listed row by row: the first row is red and green, the second is blue and yellow,
  // matching the four Hex checks.
  Com<IDirect3DTexture9> texture = kxtest::TextureMake(device_, 2, 2, texels);
  ASSERT_TRUE(texture);
  ASSERT_EQ(fx->SetTexture("Picture", texture.get()), S_OK);
  // A linear filter on the stage would blend the texels: the sampler's
  // POINT must win over the device's setting.
  device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  const Picture pic = Draw(fx.get(), "T");
  // Puts stage 0 back to POINT so that the LINEAR set above does not stay on device_ for later
  // draws.
  device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  EXPECT_EQ(Hex(pic.At(8, 8)), "FF0000");
  EXPECT_EQ(Hex(pic.At(40, 24)), "00FF00");
  EXPECT_EQ(Hex(pic.At(24, 40)), "0000FF");
  EXPECT_EQ(Hex(pic.At(56, 56)), "FFFF00");
}

// The last Draw used the CW pass. Reading CCW afterwards shows that the effect's End put back the
// cull mode held before Begin, not the last pass's value.
TEST_F(FxEffect, PassRenderStatesApplyAndAreRestoredAtTheEnd) {
  Com<ID3DXEffect> fx = Effect(std::string("technique Shown { pass P { CullMode = NONE;\n") + kPassThroughVs +
                               "} }\n"
                               "technique Culled { pass P { CullMode = CW;\n" +
                               kPassThroughVs + "} }\n");
  ASSERT_TRUE(fx);
  // The quad is clockwise: NONE draws it, CW culls it.
  EXPECT_EQ(Draw(fx.get(), "Shown").At(32, 32), 0xFFFFFFu);
  EXPECT_EQ(Draw(fx.get(), "Culled").At(32, 32), 0u);
  DWORD cull = 0;
  device_->GetRenderState(D3DRS_CULLMODE, &cull);
  EXPECT_EQ(cull, DWORD(D3DCULL_CCW));
}

// Every render state a pass may set reaches the device as that state, each
// with a value other than the device's default, and is put back at the end.
TEST_F(FxEffect, EachPassRenderStateSetsItsOwnDeviceState) {
  // Each case is a one-state effect. ASSERT_NE(before, value) ensures the tested value differs
  // from the current one, so inside == value proves the pass set it and after == before proves it
  // was restored.
  const struct {
    const char* text;
    D3DRENDERSTATETYPE state;
    DWORD value;
  } cases[] = {{"ZEnable = TRUE", D3DRS_ZENABLE, TRUE},  // the suite keeps depth off
               {"FillMode = WIREFRAME", D3DRS_FILLMODE, D3DFILL_WIREFRAME},
               {"ZWriteEnable = FALSE", D3DRS_ZWRITEENABLE, FALSE},
               {"AlphaTestEnable = TRUE", D3DRS_ALPHATESTENABLE, TRUE},
               {"SrcBlend = DESTCOLOR", D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR},
               {"DestBlend = SRCALPHA", D3DRS_DESTBLEND, D3DBLEND_SRCALPHA},
               {"CullMode = CW", D3DRS_CULLMODE, D3DCULL_CW},
               {"ZFunc = GREATER", D3DRS_ZFUNC, D3DCMP_GREATER},
               {"AlphaRef = 77", D3DRS_ALPHAREF, 77},
               {"AlphaFunc = EQUAL", D3DRS_ALPHAFUNC, D3DCMP_EQUAL},
               {"AlphaBlendEnable = TRUE", D3DRS_ALPHABLENDENABLE, TRUE},
               {"MultiSampleAntialias = FALSE", D3DRS_MULTISAMPLEANTIALIAS, FALSE},
               {"BlendOp = MAX", D3DRS_BLENDOP, D3DBLENDOP_MAX}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Com<ID3DXEffect> fx = Effect(std::string("technique T { pass P { ") + c.text + "; } }\n");
    ASSERT_TRUE(fx);
    DWORD before = 0, inside = 0, after = 0;
    device_->GetRenderState(c.state, &before);
    ASSERT_NE(before, c.value);
    UINT passes = 0;
    // Flags 0 leaves D3DX's state saving on, which is what makes End restore the states read as
    // `after`.
    ASSERT_EQ(fx->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(fx->BeginPass(0), D3D_OK);
    device_->GetRenderState(c.state, &inside);
    fx->EndPass();
    fx->End();
    // Read only after End, because End, not EndPass, is where the saved state is put back.
    device_->GetRenderState(c.state, &after);
    EXPECT_EQ(inside, c.value);
    EXPECT_EQ(after, before);
  }
}

// op[0] is bound to c2, op[1] to c3 and op[2] to c4, one register each. The shader reads op[1] as
// the blue offset and op[2] as the multiplier.
TEST_F(FxEffect, BoolIntAndFloatArrayParametersReachTheirRegisters) {
  // b0 chooses the vertex colour by `if`; the pixel shader outputs
  // (Flag, Level / 4, op[1], op[2]) from float registers c0..c4.
  Com<ID3DXEffect> fx = Effect(
      "bool Branch;\n"
      "bool Flag;\n"
      "int Level;\n"
      "float op[3];\n"
      "technique T { pass P {\n"
      "  VertexShaderConstantB[3] = <Branch>;\n"
      "  VertexShader = asm {\n  vs_2_0\n  def c0, 1, 0, 0, 1\n  def c1, 0, 0, 1, 1\n  dcl_position v0\n"
      "    mov oPos, v0\n    mov oD0, c1\n    if b3\n      mov oD0, c0\n    endif\n  };\n"
      "  PixelShaderConstantF[0] = <Flag>;\n"
      "  PixelShaderConstantF[1] = <Level>;\n"
      "  PixelShaderConstantF[2] = <op>;\n"
      "  PixelShader = asm {\n  ps_2_0\n  def c10, 0.25, 1, 0, 0\n  dcl v0\n  mul r0.y, c1.x, c10.x\n"
      "    mov r0.x, c0.x\n    mov r0.z, c3.x\n    mov r0.w, c10.y\n    mad r0.xyz, r0, c4.x, v0\n"
      "    mov oC0, r0\n  };\n"
      "} }\n");
  ASSERT_TRUE(fx);
  const struct {
    BOOL branch, flag;
    INT level;
    float op2;
    uint32_t expected;
  } cases[] = {
      {FALSE, FALSE, 0, 0, 0x0000FF},   // op[2] 0 leaves the vertex colour: blue without the branch
      {TRUE, FALSE, 0, 0, 0xFF0000},    // and red with it
      {FALSE, TRUE, 2, 1, 0xFF80FF},    // Flag 1, Level 2 * 0.25, op[1] 0.5, plus blue
      {FALSE, FALSE, 4, 1, 0x00FFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex(c.expected));
    fx->SetBool("Branch", c.branch);
    fx->SetBool("Flag", c.flag);
    fx->SetInt("Level", c.level);
    // The shader never reads op[0]. A 9 there would turn the multiplier into 9 if the array were
    // shifted one register up into c4.
    const float op[3] = {9, 0.5f, c.op2};
    ASSERT_EQ(fx->SetFloatArray("op", op, 3), S_OK);
    const uint32_t got = Draw(fx.get(), "T").At(32, 32);
    // ColourNear allows for the rounding of 0.5 to 0x80.
    EXPECT_TRUE(ColourNear(got, c.expected)) << Hex(got);
  }
}

TEST_F(FxEffect, TwoPassesDrawInOrderWithTheirOwnStates) {
  // Pass one writes grey 0x40; pass two adds 0x80 by blending ONE + ONE.
  Com<ID3DXEffect> fx = Effect(
      "float4 First = {0.25, 0.25, 0.25, 1};\n"
      "float4 Second = {0.5, 0.5, 0.5, 1};\n"
      "technique T {\n"
      "  pass A { AlphaBlendEnable = FALSE;\n"
      "    VertexShaderConstantF[0] = <First>;\n"
      "    VertexShader = asm { vs_2_0\n dcl_position v0\n mov oPos, v0\n mov oD0, c0 }; }\n"
      "  pass B { AlphaBlendEnable = TRUE; SrcBlend = ONE; DestBlend = ONE;\n"
      "    VertexShaderConstantF[0] = <Second>;\n"
      "    VertexShader = asm { vs_2_0\n dcl_position v0\n mov oPos, v0\n mov oD0, c0 }; }\n"
      "}\n");
  ASSERT_TRUE(fx);
  UINT passes = 0;
  fx->SetTechnique("T");
  // Begin and End with no pass drawn, used only to read the pass count.
  fx->Begin(&passes, 0);
  fx->End();
  EXPECT_EQ(passes, 2u);
  const uint32_t got = Draw(fx.get(), "T").At(32, 32);
  // 0.25 writes 0x40 and 0.5 adds 0x80 with ONE + ONE, so 0.75 gives 0xBF in each channel.
  EXPECT_TRUE(ColourNear(got, 0xBFBFBF)) << Hex(got);
  // Starts at TRUE so that a GetRenderState that writes nothing cannot pass the FALSE check.
  DWORD blend = TRUE;
  device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
  EXPECT_EQ(blend, DWORD(FALSE));
}

// The program itself: a refused source fails the build with file:line and
// leaves no output; a good one writes a binary that loads.
class FxBuildProgram : public FxEffect {
 protected:
  // Writes the source to fxbuild_case.fx in the working directory and runs the built tool through
  // the shell, with stderr redirected to fxbuild_case.txt. Returns std::system's status. The
  // messages file is read whole in 512-byte chunks; if it cannot be opened, messages stays empty.
  static int Run(const std::string& source, const std::string& output, std::string* messages) {
    std::FILE* f = std::fopen("fxbuild_case.fx", "wb");
    std::fwrite(source.data(), 1, source.size(), f);
    std::fclose(f);
    const std::string command = std::string(KX_FXBUILD_EXE) + " fxbuild_case.fx " + output + " 2> fxbuild_case.txt";
    const int rc = std::system(command.c_str());
    messages->clear();
    if (std::FILE* m = std::fopen("fxbuild_case.txt", "rb")) {
      char buffer[512];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof(buffer), m)) > 0) messages->append(buffer, n);
      std::fclose(m);
    }
    return rc;
  }
};

TEST_F(FxBuildProgram, RefusalExitsWithFileAndLineAndWritesNothing) {
  // Removes output left by an earlier run, so the null fopen below proves that this run wrote
  // nothing.
  std::remove("fxbuild_case.fxo");
  std::string messages;
  const int rc = Run("float4 a;\ntechnique T { pass P {\n  VertexShader = asm {\n    vs_2_0\n    nonsense\n  };\n} }\n",
                     "fxbuild_case.fxo", &messages);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(messages.rfind("fxbuild_case.fx:5: shader assembly failed: ", 0), 0u) << messages;
  EXPECT_EQ(std::fopen("fxbuild_case.fxo", "rb"), nullptr);
}

// A good source must exit 0 and leave a file that D3DX loads with no defines, include handler or
// pool. Com then takes the raw pointer.
TEST_F(FxBuildProgram, GoodSourceGivesALoadableBinary) {
  std::string messages;
  ASSERT_EQ(Run("float4 a = {1, 2, 3, 4};\ntechnique T { pass P { CullMode = NONE; } }\n", "fxbuild_case.fxo",
                &messages),
            0)
      << messages;
  ID3DXEffect* effect = nullptr;
  ASSERT_EQ(D3DXCreateEffectFromFileA(device_, "fxbuild_case.fxo", nullptr, nullptr, 0, nullptr, &effect, nullptr),
            S_OK);
  Com<ID3DXEffect> fx(effect);
  EXPECT_NE(fx->GetTechniqueByName("T"), nullptr);
  D3DXVECTOR4 v;
  EXPECT_EQ(fx->GetVector("a", &v), S_OK);
  // w = 4 is the last of the four defaults, so the whole vector reached the file.
  EXPECT_EQ(v.w, 4.0f);
}

}  // namespace
