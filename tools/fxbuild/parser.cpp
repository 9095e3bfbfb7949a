/*
 * Parses effect source with a recursive-descent Parser that owns the lexer, the Effect it builds
 * and the shaders declared by name. At the top level it reads techniques, named VertexShader or
 * PixelShader declarations and, for anything else, parameters. Passes and sampler_state blocks
 * hold states whose names and argument kinds come from the state table. Names resolve only against
 * what was parsed before, so parameters and named shaders must precede their use. Defaults are
 * flattened to doubles and stored as one dword per scalar; EffectParse turns the first thrown
 * refusal into a diagnostic.
 */
#include "fxbuild/parser.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fxbuild/lexer.h"
#include "fxbuild/state_table.h"

namespace fxbuild {
namespace {

// Bounds the element count of an array parameter, and with it the size of its default vector.
constexpr uint32_t kMaxArrayElements = 4096;
constexpr int kMaxValueNesting = 8;  // braces and constructors inside a default

bool DigitIn(char c, char lo, char hi) { return c >= lo && c <= hi; }

// bool|int|float, optionally N or NxM (1..4).
bool NumericTypeFromName(const std::string& name, Type* type) {
  static const struct {
    const char* prefix;
    ValueType type;
  } kBases[] = {{"bool", ValueType::kBool}, {"int", ValueType::kInt}, {"float", ValueType::kFloat}};
  for (const auto& base : kBases) {
    const size_t n = std::strlen(base.prefix);
    if (name.compare(0, n, base.prefix) != 0) continue;
    // The part after the base name picks the shape: 'float' is a scalar, 'float3' a 1x3 vector and
    // 'float4x3' 4 rows by 3 columns. 'float5' and 'float3x' are refused.
    const std::string dims = name.substr(n);
    Type t;
    t.type = base.type;
    if (dims.empty()) {
      t.cls = ValueClass::kScalar;
    } else if (dims.size() == 1 && DigitIn(dims[0], '1', '4')) {
      t.cls = ValueClass::kVector;
      t.columns = uint32_t(dims[0] - '0');
    } else if (dims.size() == 3 && DigitIn(dims[0], '1', '4') && dims[1] == 'x' && DigitIn(dims[2], '1', '4')) {
      // Every matrix parameter is stored row by row; the declared packing
      // only decides the shader registers' layout.
      t.cls = ValueClass::kMatrixRows;
      t.rows = uint32_t(dims[0] - '0');
      t.columns = uint32_t(dims[2] - '0');
    } else {
      // A name with a known base but a bad suffix is refused at once rather than tried against the
      // other bases.
      return false;
    }
    *type = t;
    return true;
  }
  return false;
}

bool ObjectTypeFromName(const std::string& name, Type* type) {
  static const struct {
    const char* name;
    ValueType type;
  } kObjects[] = {{"texture", ValueType::kTexture},         {"texture1D", ValueType::kTexture1D},
                  {"texture2D", ValueType::kTexture2D},     {"texture3D", ValueType::kTexture3D},
                  {"textureCUBE", ValueType::kTextureCube}, {"sampler", ValueType::kSampler},
                  {"sampler1D", ValueType::kSampler1D},     {"sampler2D", ValueType::kSampler2D},
                  {"sampler3D", ValueType::kSampler3D},     {"samplerCUBE", ValueType::kSamplerCube}};
  // Names must match exactly; an object is a 1x1 non-array of class kObject.
  for (const auto& o : kObjects)
    if (name == o.name) {
      *type = Type{o.type, ValueClass::kObject, 1, 1, 0};
      return true;
    }
  return false;
}

// A number as written in effect source: decimal or hexadecimal integer, or
// a decimal with fraction, exponent and an optional f suffix.
bool NumberParse(const std::string& text, double* value, bool* integral) {
  // A hex number needs at least one digit after 0x and must fit in 32 bits: 0xFFFFFFFF passes and
  // 0x100000000 fails.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str() + 2, &end, 16);
    if (errno || *end || v > 0xFFFFFFFFull) return false;
    *value = double(v);
    *integral = true;
    return true;
  }
  std::string digits = text;
  // One trailing f or F is dropped, since strtod would leave it unread and fail the end check.
  if (!digits.empty() && (digits.back() == 'f' || digits.back() == 'F')) digits.pop_back();
  if (digits.empty() || digits.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(digits.c_str(), &end);
  if (errno || *end || !std::isfinite(v)) return false;
  *value = v;
  *integral = digits.find_first_of(".eE") == std::string::npos && text == digits;
  return true;
}

class Parser {
 public:
  explicit Parser(const std::string& text) : lex_(text) {}

  // Each top-level construct is chosen by its first token, which the parse function then consumes
  // itself.
  Effect Run() {
    while (lex_.Peek().kind != Token::Kind::kEnd) {
      const Token& t = lex_.Peek();
      if (t.kind == Token::Kind::kIdent && t.text == "technique")
        TechniqueParse();
      else if (t.kind == Token::Kind::kIdent && (t.text == "VertexShader" || t.text == "PixelShader"))
        ShaderDeclarationParse();
      else
        ParameterParse();
    }
    // Checked only after the whole source is read, so the refusal carries the end-of-text line.
    if (effect_.techniques.empty()) throw Refusal{lex_.Peek().line, "the effect has no technique"};
    return std::move(effect_);
  }

 private:
  [[noreturn]] static void Fail(int line, const std::string& message) { throw Refusal{line, message}; }

  bool PeekPunct(char c) {
    const Token& t = lex_.Peek();
    // Punctuation tokens are a single character, so the first character is the whole token.
    return t.kind == Token::Kind::kPunct && t.text[0] == c;
  }

  Token Expect(char c, const std::string& context) {
    Token t = lex_.Next();
    if (t.kind != Token::Kind::kPunct || t.text[0] != c) Fail(t.line, "expected '" + std::string(1, c) + "' " + context);
    return t;
  }

  Token IdentExpect(const std::string& what) {
    Token t = lex_.Next();
    if (t.kind != Token::Kind::kIdent) Fail(t.line, "expected " + what);
    return t;
  }

  // Only a whole number up to 0xFFFFFFFF passes; a minus sign is its own token, so '-1' fails
  // here.
  uint32_t UnsignedExpect(const std::string& what) {
    const Token t = lex_.Next();
    double v = 0;
    bool integral = false;
    if (t.kind != Token::Kind::kNumber || !NumberParse(t.text, &v, &integral) || !integral || v > 0xFFFFFFFFu)
      Fail(t.line, "expected " + what);
    return uint32_t(v);
  }

  // --- shaders declared once, for several passes ---------------------------

  // A shader of the source's own: its asm block, and whether it is a vertex
  // shader. Each pass that names it gets the block as if written there, so
  // it is assembled with that pass's register bindings.
  struct NamedShader {
    std::string name;
    bool vertex = false;
    StateValue value;
  };

  const NamedShader* ShaderFind(const std::string& name) const {
    for (const NamedShader& s : shaders_)
      if (s.name == name) return &s;
    return nullptr;
  }

  // Parameters and named shaders share one name space. The message points at the first
  // declaration, which for a shader is the line its asm text starts on.
  void NameFreeCheck(const Token& name) const {
    int line = 0;
    if (const Parameter* p = effect_.ParameterFind(name.text)) line = p->line;
    if (const NamedShader* s = ShaderFind(name.text)) line = s->value.text_line;
    if (line) Fail(name.line, "'" + name.text + "' is declared twice (first on line " + std::to_string(line) + ")");
  }

  void ShaderDeclarationParse() {
    // Run has already seen that this token is VertexShader or PixelShader.
    const Token kind = lex_.Next();
    NamedShader shader;
    shader.vertex = kind.text == "VertexShader";
    const Token name = IdentExpect("a shader name after " + kind.text);
    NameFreeCheck(name);
    shader.name = name.text;
    Expect('=', "after the shader " + name.text);
    const Token a = lex_.Next();
    // A named shader must be an asm block; NULL and references to other shaders are accepted only
    // in pass states.
    if (a.kind != Token::Kind::kIdent || a.text != "asm") Fail(a.line, "a shader is declared as asm { }");
    shader.value = AsmBlockParse();
    Expect(';', "after the shader " + name.text);
    shaders_.push_back(std::move(shader));
  }

  // --- parameters ---------------------------------------------------------

  void ParameterParse() {
    // p.line is the line of the first token, which is the packing keyword when there is one.
    Parameter p;
    Token t = IdentExpect("a parameter or a technique");
    p.line = t.line;
    bool packing_given = false;
    // An optional packing keyword comes before the type. It applies only to matrices, which is
    // checked once the type is known.
    if (t.text == "row_major" || t.text == "column_major") {
      p.row_major = t.text == "row_major";
      packing_given = true;
      t = IdentExpect("a type after " + t.text);
    }
    if (!NumericTypeFromName(t.text, &p.type) && !ObjectTypeFromName(t.text, &p.type))
      Fail(t.line, "'" + t.text + "' is not a supported parameter type");
    if (packing_given && !p.type.Matrix()) Fail(t.line, "row_major and column_major apply to matrices only");
    const Token name = IdentExpect("a parameter name after '" + t.text + "'");
    p.name = name.text;
    NameFreeCheck(name);
    // The array size comes right after the name, before any default.
    if (PeekPunct('[')) ArrayCountParse(&p);
    if (PeekPunct('(')) Fail(name.line, "functions are not supported; write shaders as asm { } blocks");
    if (PeekPunct(':')) Fail(name.line, "semantics are not supported");
    if (PeekPunct('<')) Fail(name.line, "annotations are not supported");
    if (PeekPunct('=')) {
      lex_.Next();
      // Samplers take a sampler_state block, textures take no default, and numeric types take a
      // value list.
      if (p.type.Sampler())
        SamplerStateBlockParse(&p);
      else if (p.type.Texture())
        Fail(name.line, "textures take no default value");
      else
        DefaultParse(&p);
    }
    // Without a default, a numeric parameter gets zeros: a float4x4 x[2] gets 2 × 16 = 32 dwords.
    // Objects keep an empty value.
    if (p.type.Numeric() && p.value.empty()) p.value.assign(size_t(p.type.Count()) * p.type.Components(), 0);
    Expect(';', "after the declaration of '" + p.name + "'");
    effect_.parameters.push_back(std::move(p));
  }

  void ArrayCountParse(Parameter* p) {
    const int line = Expect('[', "").line;
    if (!p->type.Numeric()) Fail(line, "arrays of textures and samplers are not supported");
    p->type.elements = UnsignedExpect("an array size");
    // A size of 0 would read as no array at all, so it is refused along with oversized ones.
    if (p->type.elements == 0 || p->type.elements > kMaxArrayElements)
      Fail(line, "array sizes go from 1 to " + std::to_string(kMaxArrayElements));
    Expect(']', "after the array size");
    if (PeekPunct('[')) Fail(line, "arrays of arrays are not supported");
  }

  // One value of a default: a number, true/false, a constructor such as
  // float4(..) or a brace list; nested lists and constructors flatten.
  void ScalarsParse(std::vector<double>* out, int depth = 0) {
    const Token& t = lex_.Peek();
    // The depth is checked before anything is consumed. Each brace list or constructor adds one
    // level, so a ninth nested level is refused.
    if (depth > kMaxValueNesting) Fail(t.line, "values nested too deeply");
    if (PeekPunct('{')) {
      lex_.Next();
      ListParse(out, '}', depth + 1);
      return;
    }
    if (t.kind == Token::Kind::kIdent && (t.text == "true" || t.text == "false")) {
      out->push_back(lex_.Next().text == "true" ? 1.0 : 0.0);
      return;
    }
    // Any other identifier must be a numeric type name used as a constructor, and its flattened
    // scalars must match its component count. float3(float2(1, 2), 3) passes and float3(1, 2)
    // fails.
    if (t.kind == Token::Kind::kIdent) {
      const Token ctor = lex_.Next();
      Type type;
      if (!NumericTypeFromName(ctor.text, &type)) Fail(ctor.line, "'" + ctor.text + "' is not a value");
      Expect('(', "after " + ctor.text);
      const size_t before = out->size();
      ListParse(out, ')', depth + 1);
      if (out->size() - before != type.Components())
        Fail(ctor.line, ctor.text + " takes " + std::to_string(type.Components()) + " values");
      return;
    }
    double sign = 1;
    // At most one sign is allowed, applied to the number's value; '--1' fails because the second
    // '-' is not a number.
    if (PeekPunct('-') || PeekPunct('+')) sign = lex_.Next().text[0] == '-' ? -1 : 1;
    const Token number = lex_.Next();
    double v = 0;
    bool integral = false;
    if (number.kind != Token::Kind::kNumber || !NumberParse(number.text, &v, &integral))
      Fail(number.line, "expected a value");
    out->push_back(sign * v);
  }

  void ListParse(std::vector<double>* out, char close, int depth) {
    // An empty list is refused. A trailing comma fails too, since the closing character then does
    // not parse as a value.
    if (PeekPunct(close)) Fail(lex_.Peek().line, "empty value list");
    for (;;) {
      ScalarsParse(out, depth);
      if (PeekPunct(',')) {
        lex_.Next();
        continue;
      }
      Expect(close, "to close the value list");
      return;
    }
  }

  void DefaultParse(Parameter* p) {
    const int line = lex_.Peek().line;
    std::vector<double> scalars;
    ScalarsParse(&scalars);
    // The flattened count must equal elements × components: float3 v[2] = { {1,2,3}, {4,5,6} }
    // gives the 6 scalars needed. A single scalar for an array is refused.
    const size_t needed = size_t(p->type.Count()) * p->type.Components();
    if (scalars.size() != needed)
      Fail(line, "'" + p->name + "' needs " + std::to_string(needed) + " values, " + std::to_string(scalars.size()) +
                     " given");
    // Every scalar is stored in the parameter's base type, so a 1 becomes float bits in a float
    // parameter and the dword 1 in a bool or int parameter.
    for (double v : scalars) p->value.push_back(DwordOf(p->type.type, v, line));
  }

  static uint32_t DwordOf(ValueType type, double v, int line) {
    switch (type) {
      case ValueType::kBool:
        return v != 0 ? 1u : 0u;
      case ValueType::kInt:
        // Ints must be whole and in the 32-bit signed range; -1 is stored as 0xFFFFFFFF.
        if (v != std::floor(v) || v < -2147483648.0 || v > 2147483647.0)
          Fail(line, "an int value must be a whole number in the int range");
        return uint32_t(int32_t(v));
      default: {
        // Floats are rounded to single precision and their bit pattern is kept; for example, 1.0
        // becomes 0x3F800000.
        const float f = float(v);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return bits;
      }
    }
  }

  void SamplerStateBlockParse(Parameter* p) {
    const Token t = lex_.Next();
    if (t.kind != Token::Kind::kIdent || t.text != "sampler_state")
      Fail(t.line, "a sampler is initialised with sampler_state { ... }");
    Expect('{', "after sampler_state");
    while (!PeekPunct('}')) {
      // Checked before reading a state name, so an unclosed block is reported at sampler_state
      // rather than at the end of the text.
      if (lex_.Peek().kind == Token::Kind::kEnd) Fail(t.line, "sampler_state block without its closing '}'");
      const Token state_name = IdentExpect("a sampler state");
      const StateInfo* info = SamplerStateFind(state_name.text);
      // A name from the other state table gets a message saying where it belongs, instead of
      // "unknown".
      if (!info) {
        if (PassStateFind(state_name.text))
          Fail(state_name.line, "'" + state_name.text + "' belongs in a pass, not in a sampler_state block");
        Fail(state_name.line, "unknown sampler state '" + state_name.text + "'");
      }
      // The states read so far are passed in, so that a repeated state is refused.
      p->sampler.push_back(StateParse(*info, state_name, p->sampler, "the sampler_state of '" + p->name + "'"));
    }
    lex_.Next();
  }

  // --- techniques ---------------------------------------------------------

  void TechniqueParse() {
    Technique tech;
    // Consumes the 'technique' keyword; the technique is reported at that line.
    tech.line = lex_.Next().line;
    tech.name = IdentExpect("a technique name").text;
    for (const Technique& other : effect_.techniques)
      if (other.name == tech.name)
        Fail(tech.line, "technique '" + tech.name + "' is declared twice (first on line " +
                            std::to_string(other.line) + ")");
    if (PeekPunct('<')) Fail(tech.line, "annotations are not supported");
    Expect('{', "after technique " + tech.name);
    // At the end of the text the next token is not 'pass', so an unclosed technique is refused by
    // the check below.
    while (!PeekPunct('}')) {
      const Token t = lex_.Next();
      if (t.kind != Token::Kind::kIdent || t.text != "pass") Fail(t.line, "expected a pass in technique " + tech.name);
      tech.passes.push_back(PassParse(tech, t.line));
    }
    lex_.Next();
    if (tech.passes.empty()) Fail(tech.line, "technique '" + tech.name + "' has no pass");
    effect_.techniques.push_back(std::move(tech));
  }

  Pass PassParse(const Technique& tech, int line) {
    Pass pass;
    pass.line = line;
    // A pass name is required. Uniqueness is checked only within this technique, so passes of
    // different techniques may share names.
    if (lex_.Peek().kind != Token::Kind::kIdent) Fail(line, "a pass needs a name");
    pass.name = lex_.Next().text;
    for (const Pass& other : tech.passes)
      if (other.name == pass.name) Fail(line, "pass '" + pass.name + "' is declared twice in technique " + tech.name);
    if (PeekPunct('<')) Fail(line, "annotations are not supported");
    Expect('{', "after pass " + pass.name);
    while (!PeekPunct('}')) {
      // An unclosed pass is reported at the pass's own line.
      if (lex_.Peek().kind == Token::Kind::kEnd) Fail(line, "pass " + pass.name + " without its closing '}'");
      const Token state_name = IdentExpect("a state in pass " + pass.name);
      const StateInfo* info = PassStateFind(state_name.text);
      if (!info) {
        if (SamplerStateFind(state_name.text))
          Fail(state_name.line, "'" + state_name.text + "' belongs in a sampler_state block");
        Fail(state_name.line, "unsupported pass state '" + state_name.text + "'");
      }
      pass.states.push_back(StateParse(*info, state_name, pass.states, "pass " + pass.name));
    }
    lex_.Next();
    return pass;
  }

  // --- states -------------------------------------------------------------

  State StateParse(const StateInfo& info, const Token& name, const std::vector<State>& earlier,
                   const std::string& where) {
    State s;
    s.op = info.op;
    s.line = name.line;
    // Indexed states require [n]; other states keep index 0 and refuse a bracket.
    if (info.indexed) {
      Expect('[', "after " + name.text + ": it takes a register or stage index");
      s.index = UnsignedExpect("an index");
      Expect(']', "after the index");
    } else if (PeekPunct('[')) {
      Fail(name.line, "'" + name.text + "' takes no index");
    }
    // A state counts as repeated only with the same operation and index: one state at index 0 and
    // at index 1 is accepted, while the same state twice at index 0 is refused.
    for (const State& e : earlier)
      if (e.op == s.op && e.index == s.index) Fail(name.line, "'" + name.text + "' is set twice in " + where);
    Expect('=', "after " + name.text);
    s.value = ValueParse(info, name);
    Expect(';', "after the value of " + name.text);
    return s;
  }

  StateValue ValueParse(const StateInfo& info, const Token& state) {
    StateValue v;
    const Token& t = lex_.Peek();
    const int line = t.line;
    switch (info.arg) {
      case StateArg::kBool:
        // TRUE and FALSE are matched through SameName. Otherwise any whole number is taken, and a
        // nonzero one is stored as 1.
        if (t.kind == Token::Kind::kIdent && (SameName(t.text, "TRUE") || SameName(t.text, "FALSE"))) {
          v.kind = StateValue::Kind::kBool;
          v.number = SameName(lex_.Next().text, "TRUE") ? 1 : 0;
        } else {
          v.kind = StateValue::Kind::kBool;
          v.number = UnsignedExpect("TRUE or FALSE for " + state.text) != 0;
        }
        return v;
      case StateArg::kEnum:
        if (t.kind == Token::Kind::kIdent) {
          const Token name = lex_.Next();
          // An identifier must be one of the state's enum names; a plain number is stored
          // unchecked.
          if (!EnumValueFind(info.names, name.text, &v.number))
            Fail(line, "'" + name.text + "' is not a value of " + info.name);
          return v;
        }
        v.number = UnsignedExpect("a value for " + state.text);
        return v;
      case StateArg::kDword:
        v.number = UnsignedExpect("a number for " + state.text);
        return v;
      case StateArg::kVertexShader:
      case StateArg::kPixelShader:
        return ShaderParse(state, info.arg == StateArg::kVertexShader);
      case StateArg::kFloatConstant:
      case StateArg::kBoolConstant:
      case StateArg::kIntConstant:
      case StateArg::kSampler:
      case StateArg::kTexture:
        break;
    }
    // Constant, sampler and texture states take a reference to a parameter by name, which is
    // resolved and type-checked below.
    v.kind = StateValue::Kind::kReference;
    v.text = ReferenceParse(info, state);
    return v;
  }

  StateValue ShaderParse(const Token& state, bool vertex) {
    StateValue v;
    const Token t = lex_.Next();
    if (t.kind == Token::Kind::kIdent && t.text == "NULL") {
      v.kind = StateValue::Kind::kNull;
      return v;
    }
    if (t.kind == Token::Kind::kIdent && t.text == "compile")
      Fail(t.line, "compile is not supported; write the shader as asm { }");
    // A name in parentheses or angle brackets refers to a shader declared earlier with the same
    // vertex or pixel kind.
    if (t.kind == Token::Kind::kPunct && (t.text[0] == '(' || t.text[0] == '<')) {
      const Token name = IdentExpect("a shader name");
      Expect(t.text[0] == '(' ? ')' : '>', "after " + name.text);
      const NamedShader* shader = ShaderFind(name.text);
      if (!shader || shader->vertex != vertex)
        Fail(name.line, "'" + name.text + "' is not a " + (vertex ? "vertex" : "pixel") +
                            " shader declared before this line");
      // Returns a copy, so whatever a later stage writes into this pass's value reaches neither
      // the declaration nor other passes.
      return shader->value;
    }
    if (t.kind != Token::Kind::kIdent || t.text != "asm")
      Fail(t.line, "expected asm { }, (shader) or NULL for " + state.text);
    return AsmBlockParse();
  }

  // The block after "asm", its text as the source has it.
  StateValue AsmBlockParse() {
    // No Peek here: the block's text is taken straight from the source.
    Expect('{', "after asm");
    StateValue v;
    v.kind = StateValue::Kind::kShader;
    // AsmBlock reads from the raw position just after '{' and records in text_line the line where
    // the text starts.
    v.text = lex_.AsmBlock(&v.text_line);
    return v;
  }

  std::string ReferenceParse(const StateInfo& info, const Token& state) {
    const Token open = lex_.Next();
    // The delimiters must pair as <name> or (name); anything else leaves close at 0 and is
    // refused.
    const char close = open.kind == Token::Kind::kPunct && open.text[0] == '<'   ? '>'
                       : open.kind == Token::Kind::kPunct && open.text[0] == '(' ? ')'
                                                                                  : 0;
    if (!close) Fail(open.line, "expected <name> or (name) for " + state.text);
    const Token name = IdentExpect("a parameter name");
    Expect(close, "after " + name.text);
    // Only parameters declared earlier are found, since the effect holds just those parsed so far.
    const Parameter* p = effect_.ParameterFind(name.text);
    if (!p) Fail(name.line, "'" + name.text + "' is not a parameter declared before this line");
    const Type& t = p->type;
    bool fits = false;
    const char* wanted = "";
    switch (info.arg) {
      case StateArg::kFloatConstant:  // bool and int values arrive as 0.0/1.0 and whole floats
        fits = t.Numeric();
        wanted = "a numeric parameter";
        break;
      case StateArg::kBoolConstant:
        fits = t.Numeric() && t.type == ValueType::kBool;
        wanted = "a bool parameter";
        break;
      case StateArg::kIntConstant:
        // Matrices are refused for int constants, while float constants accept any numeric
        // parameter.
        fits = t.Numeric() && t.type == ValueType::kInt && !t.Matrix();
        wanted = "an int scalar or vector parameter";
        break;
      case StateArg::kSampler:
        fits = t.Sampler();
        wanted = "a sampler";
        break;
      case StateArg::kTexture:
        fits = t.Texture();
        wanted = "a texture";
        break;
      default:
        break;
    }
    if (!fits) Fail(name.line, state.text + " takes " + wanted + "; '" + name.text + "' is not one");
    return name.text;
  }

  Lexer lex_;
  Effect effect_;
  std::vector<NamedShader> shaders_;
};

}  // namespace

// Only a Refusal is caught. The first one ends the parse and fills the diagnostic; ok is set only
// after Run returns.
ParseResult EffectParse(const std::string& source) {
  ParseResult r;
  try {
    r.effect = Parser(source).Run();
    r.ok = true;
  } catch (const Refusal& e) {
    r.diagnostic = Diagnostic{e.line, e.message};
  }
  return r;
}

}  // namespace fxbuild
