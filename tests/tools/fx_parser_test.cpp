/*
 * Tests fxbuild's parser on its own, without a device. Declarations become typed parameters whose
 * defaults are 32-bit words; pass and sampler states become op/index/value records; refused
 * sources become file:line messages. A declaration alone is refused for having no technique, so
 * each declaration case has a fixed technique appended. Float defaults are compared as bit
 * patterns, which tells -0.0 from 0.0.
 */
#include "fxbuild/parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using fxbuild::EffectParse;
using fxbuild::ParseResult;
using fxbuild::StateValue;
using fxbuild::ValueClass;
using fxbuild::ValueType;

constexpr char kTechnique[] = "\ntechnique T { pass P { CullMode = NONE; } }\n";

// memcpy reads the float's bit pattern without breaking aliasing rules; the 4 assumes a 32-bit
// float.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

std::vector<uint32_t> Floats(std::initializer_list<float> values) {
  std::vector<uint32_t> out;
  for (float f : values) out.push_back(Bits(f));
  return out;
}

// What the tool prints for a refused source named t.fx.
std::string Refusal(const std::string& source) {
  const ParseResult r = EffectParse(source);
  // A source that is wrongly accepted yields the string "accepted", so it fails as a readable
  // mismatch. DiagnosticFormat is unqualified and found through its fxbuild argument.
  return r.ok ? std::string("accepted") : DiagnosticFormat("t.fx", r.diagnostic);
}

// value holds the expected default as words, row by row. Bools are 0 or 1, ints are two's
// complement, floats are bit patterns, and objects have none.
struct DeclarationCase {
  const char* source;
  ValueType type;
  ValueClass cls;
  uint32_t rows, columns, elements;
  bool row_major;
  std::vector<uint32_t> value;
};

TEST(FxParser, DeclarationsGiveTypesAndDefaultsRowByRow) {
  // The cases show that a missing default is all zeros and a non-zero bool such as 7 becomes 1.
  // column_major keeps row_major false while its values still run row by row. An array's word
  // count is rows * columns * elements, for example bones: 4 * 4 * 2 = 32.
  const DeclarationCase cases[] = {
      {"float f = 0.5;", ValueType::kFloat, ValueClass::kScalar, 1, 1, 0, false, Floats({0.5f})},
      {"float f;", ValueType::kFloat, ValueClass::kScalar, 1, 1, 0, false, {0}},
      {"float4 v = float4(1, -2, .25, 1e2);", ValueType::kFloat, ValueClass::kVector, 1, 4, 0, false,
       Floats({1, -2, 0.25f, 100})},
      {"float3 v = {1.5f, 2, -0.0};", ValueType::kFloat, ValueClass::kVector, 1, 3, 0, false,
       Floats({1.5f, 2, -0.0f})},
      {"bool b = true;", ValueType::kBool, ValueClass::kScalar, 1, 1, 0, false, {1}},
      {"bool2 b = {false, 7};", ValueType::kBool, ValueClass::kVector, 1, 2, 0, false, {0, 1}},
      {"int3 i = {1, -2, 0x10};", ValueType::kInt, ValueClass::kVector, 1, 3, 0, false, {1, uint32_t(-2), 16}},
      {"float2x3 m = {{1, 2, 3}, {4, 5, 6}};", ValueType::kFloat, ValueClass::kMatrixRows, 2, 3, 0, false,
       Floats({1, 2, 3, 4, 5, 6})},
      {"row_major float4x3 m;", ValueType::kFloat, ValueClass::kMatrixRows, 4, 3, 0, true,
       std::vector<uint32_t>(12, 0)},
      {"column_major float2x2 m = float2x2(1, 2, 3, 4);", ValueType::kFloat, ValueClass::kMatrixRows, 2, 2, 0,
       false, Floats({1, 2, 3, 4})},
      {"float3 a[2] = {float3(1, 2, 3), {4, 5, 6}};", ValueType::kFloat, ValueClass::kVector, 1, 3, 2, false,
       Floats({1, 2, 3, 4, 5, 6})},
      {"float op[3] = {1, 2, 3};", ValueType::kFloat, ValueClass::kScalar, 1, 1, 3, false, Floats({1, 2, 3})},
      {"float4x4 bones[2];", ValueType::kFloat, ValueClass::kMatrixRows, 4, 4, 2, false,
       std::vector<uint32_t>(32, 0)},
      {"texture2D t;", ValueType::kTexture2D, ValueClass::kObject, 1, 1, 0, false, {}},
      {"samplerCUBE s;", ValueType::kSamplerCube, ValueClass::kObject, 1, 1, 0, false, {}},
  };
  for (const DeclarationCase& c : cases) {
    SCOPED_TRACE(c.source);
    const ParseResult r = EffectParse(std::string(c.source) + kTechnique);
    ASSERT_TRUE(r.ok) << r.diagnostic.message;
    // One parameter exactly, so the appended technique adds none.
    ASSERT_EQ(r.effect.parameters.size(), 1u);
    const fxbuild::Parameter& p = r.effect.parameters[0];
    EXPECT_EQ(p.type.type, c.type);
    EXPECT_EQ(p.type.cls, c.cls);
    EXPECT_EQ(p.type.rows, c.rows);
    EXPECT_EQ(p.type.columns, c.columns);
    EXPECT_EQ(p.type.elements, c.elements);
    EXPECT_EQ(p.row_major, c.row_major);
    EXPECT_EQ(p.value, c.value);
  }
}

// Names are matched without regard to case (minfilter, srcalpha), and CullMode also takes a plain
// number. Sampler states and pass states are both checked in source order.
TEST(FxParser, PassAndSamplerStatesGiveOperationsIndicesAndValues) {
  const ParseResult r = EffectParse(
      "float4x4 m;\n"
      "texture t;\n"
      "sampler2D s = sampler_state { Texture = <t>; minfilter = Linear; AddressU = CLAMP; BorderColor = 0xFF00FF00; };\n"
      "technique First {\n"
      "  pass P0 {\n"
      "    ZEnable = FALSE; AlphaRef = 0x80; SrcBlend = srcalpha; CullMode = 1;\n"
      "    VertexShaderConstantF[4] = <m>;\n"
      "    Sampler[2] = (s);\n"
      "    VertexShader = asm { vs_2_0 // }\n"
      "      mov oPos, v0\n"
      "    };\n"
      "    PixelShader = NULL;\n"
      "  }\n"
      "  pass P1 { }\n"
      "}\n"
      "technique Second { pass Only { } }\n");
  ASSERT_TRUE(r.ok) << r.diagnostic.line << ": " << r.diagnostic.message;
  const fxbuild::Parameter& s = r.effect.parameters[2];
  // Four entries for four assignments. BorderColor's 0xFF00FF00 is kept as a full 32-bit number.
  ASSERT_EQ(s.sampler.size(), 4u);
  EXPECT_EQ(s.sampler[0].op, 164u);
  EXPECT_EQ(s.sampler[0].value.kind, StateValue::Kind::kReference);
  EXPECT_EQ(s.sampler[0].value.text, "t");
  EXPECT_EQ(s.sampler[1].op, 170u);
  EXPECT_EQ(s.sampler[1].value.number, 2u);  // D3DTEXF_LINEAR
  EXPECT_EQ(s.sampler[2].op, 165u);
  EXPECT_EQ(s.sampler[2].value.number, 3u);  // D3DTADDRESS_CLAMP
  EXPECT_EQ(s.sampler[3].value.number, 0xFF00FF00u);

  ASSERT_EQ(r.effect.techniques.size(), 2u);
  const fxbuild::Technique& first = r.effect.techniques[0];
  EXPECT_EQ(first.name, "First");
  ASSERT_EQ(first.passes.size(), 2u);
  EXPECT_EQ(first.passes[1].name, "P1");
  EXPECT_EQ(r.effect.techniques[1].passes[0].name, "Only");
  const std::vector<fxbuild::State>& st = first.passes[0].states;
  // Four render states, a constant register, a sampler stage and two shaders, in the order they
  // are written.
  ASSERT_EQ(st.size(), 8u);
  struct Expected {
    uint32_t op, index;
    StateValue::Kind kind;
    uint32_t number;
  } expected[] = {{0, 0, StateValue::Kind::kBool, 0},   {10, 0, StateValue::Kind::kNumber, 128},
                  {6, 0, StateValue::Kind::kNumber, 5},  {8, 0, StateValue::Kind::kNumber, 1},
                  {148, 4, StateValue::Kind::kReference, 0}, {178, 2, StateValue::Kind::kReference, 0},
                  {146, 0, StateValue::Kind::kShader, 0}, {147, 0, StateValue::Kind::kNull, 0}};
  for (size_t i = 0; i < st.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(st[i].op, expected[i].op);
    EXPECT_EQ(st[i].index, expected[i].index);
    EXPECT_EQ(st[i].value.kind, expected[i].kind);
    EXPECT_EQ(st[i].value.number, expected[i].number);
  }
  EXPECT_EQ(st[4].value.text, "m");
  EXPECT_EQ(st[5].value.text, "s");
  // The block's text is passed on as written, a '}' in a comment included.
  EXPECT_EQ(st[6].value.text, " vs_2_0 // }\n      mov oPos, v0\n    ");
  EXPECT_EQ(st[6].value.text_line, 9);
  EXPECT_EQ(st[6].line, 9);
}

// A shader declared once is the asm block of every pass that names it, as
// if written there, and no parameter of the effect.
TEST(FxParser, ADeclaredShaderIsTheBlockOfEveryPassThatNamesIt) {
  // Both <V> and (V) name a declared shader. Only c counts as a parameter, which the size check of
  // 1 confirms.
  const ParseResult r = EffectParse(
      "float4 c;\n"
      "VertexShader V = asm { vs_2_0\n"
      "  mov oPos, v0\n"
      "};\n"
      "PixelShader P = asm { ps_2_0 mov oC0, c0 };\n"
      "technique A { pass P0 { VertexShader = (V); PixelShader = <P>; PixelShaderConstantF[0] = <c>; } }\n"
      "technique B { pass P0 { VertexShader = <V>; PixelShader = (P); } }\n");
  ASSERT_TRUE(r.ok) << r.diagnostic.line << ": " << r.diagnostic.message;
  ASSERT_EQ(r.effect.parameters.size(), 1u);
  for (const fxbuild::Technique& t : r.effect.techniques) {
    SCOPED_TRACE(t.name);
    const std::vector<fxbuild::State>& st = t.passes[0].states;
    // GE rather than EQ because technique A has a third state after the two shaders.
    ASSERT_GE(st.size(), 2u);
    EXPECT_EQ(st[0].op, 146u);
    EXPECT_EQ(st[0].value.kind, StateValue::Kind::kShader);
    EXPECT_EQ(st[0].value.text, " vs_2_0\n  mov oPos, v0\n");
    EXPECT_EQ(st[0].value.text_line, 2);
    EXPECT_EQ(st[1].op, 147u);
    EXPECT_EQ(st[1].value.kind, StateValue::Kind::kShader);
    EXPECT_EQ(st[1].value.text, " ps_2_0 mov oC0, c0 ");
  }
}

TEST(FxParser, RefusesWhatItDoesNotSupportWithFileAndLine) {
  const struct {
    const char* source;
    const char* message;
  } cases[] = {
      {"float4 a : COLOR;", "t.fx:1: semantics are not supported"},
      {"float4 a < int x = 1; >;", "t.fx:1: annotations are not supported"},
      {"half h;", "t.fx:1: 'half' is not a supported parameter type"},
      {"string s = \"x\";", "t.fx:1: 'string' is not a supported parameter type"},
      {"struct S { float a; };", "t.fx:1: 'struct' is not a supported parameter type"},
      {"static float f;", "t.fx:1: 'static' is not a supported parameter type"},
      {"float4 main() : COLOR { return 0; }", "t.fx:1: functions are not supported; write shaders as asm { } blocks"},
      {"// a\n#define X 1", "t.fx:2: preprocessor directives are not supported"},
      {"float4 a = {1, 2, 3};", "t.fx:1: 'a' needs 4 values, 3 given"},
      {"float4 a = float3(1, 2, 3, 4);", "t.fx:1: float3 takes 3 values"},
      {"float4 a = {};", "t.fx:1: empty value list"},
      {"int i = 1.5;", "t.fx:1: an int value must be a whole number in the int range"},
      {"float f = x;", "t.fx:1: 'x' is not a value"},
      {"float a;\nfloat a;", "t.fx:2: 'a' is declared twice (first on line 1)"},
      {"texture t = 1;", "t.fx:1: textures take no default value"},
      {"texture t[2];", "t.fx:1: arrays of textures and samplers are not supported"},
      {"float a[2][2];", "t.fx:1: arrays of arrays are not supported"},
      {"float a[0];", "t.fx:1: array sizes go from 1 to 4096"},
      {"row_major float4 v;", "t.fx:1: row_major and column_major apply to matrices only"},
      {"sampler s = 1;", "t.fx:1: a sampler is initialised with sampler_state { ... }"},
      {"sampler s = sampler_state {\n CullMode = NONE; };",
       "t.fx:2: 'CullMode' belongs in a pass, not in a sampler_state block"},
      {"sampler s = sampler_state { MaxAnisotropy = 4; };", "t.fx:1: unknown sampler state 'MaxAnisotropy'"},
      {"float a;", "t.fx:1: the effect has no technique"},
      {"technique T { }", "t.fx:1: technique 'T' has no pass"},
      {"technique T { pass { } }", "t.fx:1: a pass needs a name"},
      {"technique T { pass P { } pass P { } }", "t.fx:1: pass 'P' is declared twice in technique T"},
      {"technique T { pass P { } }\ntechnique T { pass P { } }", "t.fx:2: technique 'T' is declared twice (first on line 1)"},
      {"technique T < string x = \"y\"; > { pass P { } }", "t.fx:1: annotations are not supported"},
      {"technique T { pass P {\n Lighting = TRUE; } }", "t.fx:2: unsupported pass state 'Lighting'"},
      {"technique T { pass P { MinFilter = LINEAR; } }", "t.fx:1: 'MinFilter' belongs in a sampler_state block"},
      {"technique T { pass P { CullMode = SIDEWAYS; } }", "t.fx:1: 'SIDEWAYS' is not a value of CullMode"},
      {"technique T { pass P { CullMode[0] = NONE; } }", "t.fx:1: 'CullMode' takes no index"},
      {"technique T { pass P { CullMode = NONE } }", "t.fx:1: expected ';' after the value of CullMode"},
      {"technique T { pass P { ZEnable = TRUE; ZEnable = FALSE; } }", "t.fx:1: 'ZEnable' is set twice in pass P"},
      {"technique T { pass P { AlphaRef = 0.5; } }", "t.fx:1: expected a number for AlphaRef"},
      {"technique T { pass P { VertexShader = compile vs_2_0 main(); } }",
       "t.fx:1: compile is not supported; write the shader as asm { }"},
      {"technique T { pass P { PixelShader = 0; } }", "t.fx:1: expected asm { }, (shader) or NULL for PixelShader"},
      {"PixelShader S = asm { ps_2_0 };\ntechnique T { pass P { VertexShader = (S); } }",
       "t.fx:2: 'S' is not a vertex shader declared before this line"},
      {"technique T { pass P { PixelShader = <S>; } }", "t.fx:1: 'S' is not a pixel shader declared before this line"},
      {"float S;\nPixelShader S = asm { ps_2_0 };", "t.fx:2: 'S' is declared twice (first on line 1)"},
      {"PixelShader S = compile ps_2_0 main();", "t.fx:1: a shader is declared as asm { }"},
      {"technique T { pass P {\n VertexShader = asm {\n vs_2_0\n",
       "t.fx:2: asm block without its closing '}'"},
      {"float4 a;\ntechnique T { pass P { VertexShaderConstantF = <a>; } }",
       "t.fx:2: expected '[' after VertexShaderConstantF: it takes a register or stage index"},
      {"technique T { pass P { VertexShaderConstantF[0] = <b>; } }",
       "t.fx:1: 'b' is not a parameter declared before this line"},
      {"float4 a;\ntechnique T { pass P { VertexShaderConstantF[0] = a; } }",
       "t.fx:2: expected <name> or (name) for VertexShaderConstantF"},
      {"float f;\ntechnique T { pass P { VertexShaderConstantB[0] = <f>; } }",
       "t.fx:2: VertexShaderConstantB takes a bool parameter; 'f' is not one"},
      {"float4x4 m;\ntechnique T { pass P { PixelShaderConstantI[0] = <m>; } }",
       "t.fx:2: PixelShaderConstantI takes an int scalar or vector parameter; 'm' is not one"},
      {"texture t;\ntechnique T { pass P { VertexShaderConstantF[0] = <t>; } }",
       "t.fx:2: VertexShaderConstantF takes a numeric parameter; 't' is not one"},
      {"texture t;\ntechnique T { pass P { Sampler[0] = (t); } }", "t.fx:2: Sampler takes a sampler; 't' is not one"},
      {"float f;\nsampler s = sampler_state { Texture = <f>; };", "t.fx:2: Texture takes a texture; 'f' is not one"},
      {"/* open\n\n", "t.fx:1: unterminated comment"},
      {"float f = 1 @", "t.fx:1: unexpected character '@'"},
      {"float f = {{{{{{{{{{1}}}}}}}}}};", "t.fx:1: values nested too deeply"},
      {"technique10 T { pass P { } }", "t.fx:1: 'technique10' is not a supported parameter type"},
  };
  // EXPECT rather than ASSERT, so every case runs, and the streamed source names the case that
  // failed.
  for (const auto& c : cases) EXPECT_EQ(Refusal(c.source), c.message) << c.source;
}

}  // namespace
