/*
 * Tests the effect compiler end to end against the fake assembler, reading the produced binary
 * back through the fxo and constant-table readers. A fixture compiles one effect that uses every
 * kind of parameter and binding once. Its tests check the parameter types and defaults, the pass
 * states, the object slots and the constant tables written into the shaders. Two free tests check
 * that compile errors come back as formatted file:line messages, using small sources built around
 * one pass.
 */
#include "fxbuild/compile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tools/fake_assembler.h"
#include "tools/fxo_reader.h"

namespace {

using kxtest::Ctab;
using kxtest::CtabConstant;
using kxtest::FakeAssemble;
using kxtest::Fxo;
using kxtest::FxoRead;

// Technique value that marks a resource owned by a parameter rather than by a pass state.
constexpr uint32_t kNone = 0xFFFFFFFF;

// Gives the raw IEEE bits of a float, which is how float defaults are stored as dwords in the
// binary.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// Keeps every byte, including a trailing NUL, so callers compare against strings such as
// std::string("Tex", 4) that include the terminator.
std::string Name(const std::vector<uint8_t>& data) { return std::string(data.begin(), data.end()); }

const char kEffect[] =
    "float4x4 World;\n"
    "row_major float4x3 Bones[2];\n"
    "float4 Color = {1, 0.5, 0.25, 1};\n"
    "bool On = true;\n"
    "int2 Loops = {3, 1};\n"
    "texture Tex;\n"
    "sampler2D Samp = sampler_state { Texture = <Tex>; MinFilter = LINEAR; };\n"
    "technique Main {\n"
    "  pass First {\n"
    "    CullMode = NONE;\n"
    "    ZWriteEnable = FALSE;\n"
    "    VertexShaderConstantF[0] = <World>;\n"
    "    VertexShaderConstantF[4] = <Bones>;\n"
    "    VertexShaderConstantB[1] = <On>;\n"
    "    VertexShaderConstantI[0] = <Loops>;\n"
    "    VertexShader = asm { vs_2_0 };\n"
    "    PixelShaderConstantF[2] = <Color>;\n"
    "    PixelShaderConstantF[3] = <On>;\n"
    "    Sampler[0] = (Samp);\n"
    "    PixelShader = asm { ps_2_0 };\n"
    "  }\n"
    "  pass Second { VertexShader = NULL; AlphaRef = 64; }\n"
    "}\n"
    "technique Other { pass Only { PixelShader = asm { ps_3_0 }; } }\n";

class FxCompileBinary : public ::testing::Test {
 protected:
  // A fatal assertion here makes gtest skip the test body, so the tests can index parameters up to
  // 6 and techniques up to 1 without checking.
  void SetUp() override {
    const fxbuild::CompileResult r = fxbuild::EffectCompile(kEffect, FakeAssemble);
    ASSERT_TRUE(r.ok) << r.diagnostic.line << ": " << r.diagnostic.message;
    fx_ = FxoRead(r.binary);
    ASSERT_TRUE(fx_.ok);
    ASSERT_EQ(fx_.parameters.size(), 7u);
    ASSERT_EQ(fx_.techniques.size(), 2u);
  }

  // Linear search for the resource stored for one state; the pointer stays valid only while fx_ is
  // unchanged.
  const kxtest::FxoResource* Resource(uint32_t technique, uint32_t index, uint32_t state) const {
    for (const kxtest::FxoResource& r : fx_.resources)
      if (r.technique == technique && r.index == index && r.state == state) return &r;
    return nullptr;
  }

  Fxo fx_;
};

TEST_F(FxCompileBinary, ParametersKeepOrderTypesAndDefaults) {
  const struct {
    const char* name;
    uint32_t type, cls, rows, columns, elements;
  } expected[] = {{"World", 3, 2, 4, 4, 0}, {"Bones", 3, 2, 4, 3, 2}, {"Color", 3, 1, 1, 4, 0},
                  {"On", 1, 0, 1, 1, 0},    {"Loops", 2, 1, 1, 2, 0}, {"Tex", 5, 4, 0, 0, 0},
                  {"Samp", 12, 4, 0, 0, 0}};
  for (size_t i = 0; i < 7; ++i) {
    const kxtest::FxoTypedef& t = fx_.parameters[i].type;
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(t.name, expected[i].name);
    EXPECT_EQ(t.type, expected[i].type);
    // Matrices are always described row by row; the register layout lives in
    // the shaders' constant tables.
    EXPECT_EQ(t.cls, expected[i].cls);
    EXPECT_EQ(t.rows, expected[i].rows);
    EXPECT_EQ(t.columns, expected[i].columns);
    EXPECT_EQ(t.elements, expected[i].elements);
  }
  // World has no initializer, so its 4x4 default is sixteen zero dwords. Bones holds 4 x 3 x 2 =
  // 24 dwords.
  EXPECT_EQ(fx_.parameters[0].value, std::vector<uint32_t>(16, 0));
  EXPECT_EQ(fx_.parameters[1].value.size(), 24u);
  EXPECT_EQ(fx_.parameters[2].value, (std::vector<uint32_t>{Bits(1), Bits(0.5f), Bits(0.25f), Bits(1)}));
  // The bool true is stored as the single dword 1.
  EXPECT_EQ(fx_.parameters[3].value, std::vector<uint32_t>{1});
  EXPECT_EQ(fx_.parameters[4].value, (std::vector<uint32_t>{3, 1}));

  // Samp lists its two sampler_state entries in source order: the texture reference first, then
  // MinFilter, whose value 2 stands for LINEAR here.
  const std::vector<kxtest::FxoState>& samp = fx_.parameters[6].sampler;
  ASSERT_EQ(samp.size(), 2u);
  EXPECT_EQ(samp[0].op, 164u);
  EXPECT_EQ(samp[0].type.type, 5u);
  EXPECT_EQ(samp[1].op, 170u);
  EXPECT_EQ(samp[1].type.type, 2u);
  EXPECT_EQ(samp[1].value, 2u);
  // The texture name behind Samp's first state is a resource of parameter 6, not of a pass.
  const kxtest::FxoResource* texture = Resource(kNone, 6, 0);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->usage, 1u);
  EXPECT_EQ(Name(texture->data), std::string("Tex", 4));
}

TEST_F(FxCompileBinary, PassesKeepTheirStatesWithoutTheRegisterBindings) {
  const kxtest::FxoTechnique& main = fx_.techniques[0];
  EXPECT_EQ(main.name, "Main");
  ASSERT_EQ(main.passes.size(), 2u);
  EXPECT_EQ(main.passes[0].name, "First");
  const std::vector<kxtest::FxoState>& first = main.passes[0].states;
  // The four register bindings are dropped, leaving CullMode, ZWriteEnable, VertexShader,
  // Sampler[0] and PixelShader in source order.
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first[0].op, 8u);  // CullMode = NONE
  EXPECT_EQ(first[0].type.type, 2u);
  EXPECT_EQ(first[0].value, 1u);
  EXPECT_EQ(first[1].op, 3u);  // ZWriteEnable = FALSE
  EXPECT_EQ(first[1].type.type, 1u);
  EXPECT_EQ(first[1].value, 0u);
  // The same op as Second's VertexShader state, but here it holds an object, so its class is 4.
  EXPECT_EQ(first[2].op, 146u);
  EXPECT_EQ(first[2].type.type, 16u);
  EXPECT_EQ(first[2].type.cls, 4u);
  EXPECT_EQ(first[3].op, 178u);  // Sampler[0] = (Samp)
  EXPECT_EQ(first[3].index, 0u);
  EXPECT_EQ(first[3].type.type, 12u);
  EXPECT_EQ(first[3].value, 0u);  // an empty state list: Samp's own applies
  // The resource for state 3 of pass 0 of technique 0 names the sampler parameter the state refers
  // to.
  const kxtest::FxoResource* sampler = Resource(0, 0, 3);
  ASSERT_NE(sampler, nullptr);
  EXPECT_EQ(sampler->usage, 1u);
  EXPECT_EQ(Name(sampler->data), std::string("Samp", 5));
  EXPECT_EQ(first[4].op, 147u);
  EXPECT_EQ(first[4].type.type, 15u);

  const std::vector<kxtest::FxoState>& second = main.passes[1].states;
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].op, 146u);  // a NULL shader is the number 0
  EXPECT_EQ(second[0].type.type, 2u);
  EXPECT_EQ(second[0].value, 0u);
  EXPECT_EQ(second[1].op, 10u);
  EXPECT_EQ(second[1].value, 64u);
  EXPECT_EQ(fx_.techniques[1].passes[0].name, "Only");
}

TEST_F(FxCompileBinary, EveryObjectHasItsOwnSlotAfterSlotZero) {
  // The ids gathered are the texture parameter's slot, the slot named by Samp's texture state, and
  // every object-class pass state except sampler references. Second's NULL shader is left out
  // because it is stored as a plain number.
  std::vector<uint32_t> ids = {fx_.parameters[5].value[0], fx_.parameters[6].sampler[0].value};
  for (const kxtest::FxoTechnique& t : fx_.techniques)
    for (const kxtest::FxoPass& p : t.passes)
      for (const kxtest::FxoState& s : p.states)
        if (s.type.cls == 4 && s.type.type != 12) ids.push_back(s.value);
  ASSERT_EQ(ids.size(), 5u);  // the texture, the sampler's texture, three shaders
  EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), ids.size());
  for (uint32_t id : ids) {
    EXPECT_GE(id, 1u);
    // Slot 0 is never handed out, and every id must lie below the declared object count.
    EXPECT_LT(id, fx_.object_count);
  }
}

TEST_F(FxCompileBinary, ShadersCarryTheirBindingsAsConstantTables) {
  // States 2 and 4 of pass First are its vertex and pixel shaders; Other's only pass has its
  // shader as state 0.
  const kxtest::FxoResource* vs = Resource(0, 0, 2);
  const kxtest::FxoResource* ps = Resource(0, 0, 4);
  const kxtest::FxoResource* plain = Resource(1, 0, 0);
  ASSERT_TRUE(vs && ps && plain);
  // Shader bytecode is stored with usage 0, unlike the name resources, which use usage 1.
  EXPECT_EQ(vs->usage, 0u);

  const Ctab v = kxtest::CtabRead(vs->data);
  ASSERT_TRUE(v.ok);
  // The fake assembler builds this from "vs_2_0": 0xFFFE0000 | 2 << 8 | 0 = 0xFFFE0200.
  EXPECT_EQ(v.version, 0xFFFE0200u);
  EXPECT_EQ(v.target, "vs_2_0");
  EXPECT_EQ(v.creator, "kx_fxbuild");
  ASSERT_EQ(v.constants.size(), 4u);
  const struct {
    const char* name;
    uint16_t set, index, count, cls, type, rows, columns, elements;
  } expected_vs[] = {{"World", 2, 0, 4, 3, 3, 4, 4, 1},  // a register per column
                     {"Bones", 2, 4, 8, 2, 3, 4, 3, 2},  // row_major: a register per row
                     {"On", 0, 1, 1, 0, 1, 1, 1, 1},
                     {"Loops", 1, 0, 1, 1, 2, 1, 2, 1}};
  for (size_t i = 0; i < 4; ++i) {
    const CtabConstant& c = v.constants[i];
    SCOPED_TRACE(expected_vs[i].name);
    EXPECT_EQ(c.name, expected_vs[i].name);
    EXPECT_EQ(c.set, expected_vs[i].set);
    EXPECT_EQ(c.index, expected_vs[i].index);
    EXPECT_EQ(c.count, expected_vs[i].count);
    EXPECT_EQ(c.cls, expected_vs[i].cls);
    EXPECT_EQ(c.type, expected_vs[i].type);
    EXPECT_EQ(c.rows, expected_vs[i].rows);
    EXPECT_EQ(c.columns, expected_vs[i].columns);
    EXPECT_EQ(c.elements, expected_vs[i].elements);
  }
  // The assembled code follows the table unchanged.
  ASSERT_EQ(vs->data.size(), v.end + 8);
  EXPECT_EQ(std::memcmp(&vs->data[v.end], &kxtest::kFakeMarker, 4), 0);

  const Ctab p = kxtest::CtabRead(ps->data);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.target, "ps_2_0");
  ASSERT_EQ(p.constants.size(), 2u);
  EXPECT_EQ(p.constants[0].name, "Color");
  EXPECT_EQ(p.constants[0].index, 2u);
  // The bool keeps its bool type but lands in the float set, because it was bound through
  // PixelShaderConstantF.
  EXPECT_EQ(p.constants[1].name, "On");  // a bool in a float register
  EXPECT_EQ(p.constants[1].set, 2u);
  EXPECT_EQ(p.constants[1].type, 1u);

  // A shader without bindings is left as assembled.
  EXPECT_EQ(plain->data, FakeAssemble(" ps_3_0 ").code);
}

// A source that compiles returns "accepted", so a case that should have been refused fails with a
// readable mismatch.
std::string Refusal(const std::string& source) {
  const fxbuild::CompileResult r = fxbuild::EffectCompile(source, FakeAssemble);
  return r.ok ? std::string("accepted") : DiagnosticFormat("t.fx", r.diagnostic);
}

TEST(FxCompile, RefusesBindingsAndShadersThatCannotWork) {
  const std::string decls = "float4x4 A;\nfloat4 B;\nbool C;\nfloat4 Big[40];\n";  // lines 1-4
  const struct {
    const char* pass;  // from line 6 on
    const char* message;
  } cases[] = {
      {"VertexShaderConstantF[0] = <A>;\nVertexShaderConstantF[3] = <B>;\nVertexShader = asm { vs_2_0 };",
       "t.fx:7: 'B' (c3) overlaps 'A' (c0..c3) in the vertex shader of pass P"},
      {"VertexShaderConstantF[0] = <B>;\nVertexShaderConstantF[8] = <B>;\nVertexShader = asm { vs_2_0 };",
       "t.fx:7: 'B' is bound twice in the vertex shader of pass P"},
      {"VertexShaderConstantF[4] = <B>;\nVertexShader = asm {\n vs_2_0\n def c4, 0, 0, 0, 0\n};",
       "t.fx:6: 'B' (c4) overlaps the def of c4 on line 9"},
      {"VertexShaderConstantB[2] = <C>;\nVertexShader = asm { vs_2_0\n defb b2, true };",
       "t.fx:6: 'C' (b2) overlaps the def of b2 on line 8"},
      {"PixelShaderConstantF[0] = <B>;\nPixelShader = NULL;",
       "t.fx:6: 'B' is bound to pixel shader registers but pass P has no pixel shader asm block"},
      {"VertexShaderConstantF[0] = <A>;", "t.fx:6: 'A' is bound to vertex shader registers but pass P has no vertex shader asm block"},
      {"VertexShader = asm { ps_2_0 };", "t.fx:6: VertexShader takes a vs_ shader; this block is ps_2_0"},
      {"PixelShader = asm { vs_3_0 };", "t.fx:6: PixelShader takes a ps_ shader; this block is vs_3_0"},
      {"PixelShaderConstantF[0] = <Big>;\nPixelShader = asm { ps_2_0 };",
       "t.fx:6: 'Big' needs c0..c39 but ps_2_0 has 32 float constant registers"},
      {"VertexShaderConstantF[254] = <A>;\nVertexShader = asm { vs_3_0 };",
       "t.fx:6: 'A' needs c254..c257 but vs_3_0 has 256 float constant registers"},
      {"PixelShaderConstantB[0] = <C>;\nPixelShader = asm { ps_2_0 };",
       "t.fx:6: 'C' needs b0 but ps_2_0 has 0 bool constant registers"},
      {"VertexShader = asm {\n vs_2_0\n fail@3\n};", "t.fx:8: shader assembly failed: Error \"bad\""},
      {"VertexShader = asm { vs_2_0 fail };", "t.fx:6: shader assembly failed: unknown problem"},
      {"VertexShader = asm { junk };", "t.fx:6: the assembler's output is not shader bytecode"},
  };
  // A is 4x4, so it fills c0..c3. Big[40] needs 40 registers, but ps_2_0 has only 32. A at c254
  // would run to c257, past vs_3_0's 256.
  for (const auto& c : cases)
    EXPECT_EQ(Refusal(decls + "technique T { pass P {\n" + c.pass + "\n} }\n"), c.message) << c.pass;
}

TEST(FxCompile, PassesParserRefusalsThrough) {
  // Refusals raised while parsing come out in the same file:line form as those from the compile
  // stage.
  EXPECT_EQ(Refusal("float f : A;"), "t.fx:1: semantics are not supported");
}

}  // namespace
