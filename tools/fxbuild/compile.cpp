/*
 * Compiles an effect source to an fx_2_0 binary. EffectCompile parses the source, then
 * PassCompiler rebuilds each pass: states that bind parameters to constant registers are taken out
 * and grouped by shader stage, and all other states are kept in order. For each stage, StageFinish
 * assembles the shader's asm text with the Assembler passed in and checks the bytecode's kind and
 * register limits. It also checks for clashes with `def` lines, then embeds the bindings as a
 * constant table. Any problem throws a Refusal, which EffectCompile turns into the result's
 * Diagnostic; only a fully compiled effect reaches EffectBinaryWrite.
 */
#include "fxbuild/compile.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "fxbuild/binary_writer.h"
#include "fxbuild/constant_table.h"
#include "fxbuild/lexer.h"
#include "fxbuild/parser.h"
#include "fxbuild/state_table.h"

namespace fxbuild {
namespace {

char RegisterLetter(RegisterSet set) {
  return set == RegisterSet::kBool ? 'b' : set == RegisterSet::kInt4 ? 'i' : 'c';
}

// For example, set kFloat4, index 4, count 4 gives "c4..c7"; a count of 0 or 1 gives just "c4".
std::string RangeText(RegisterSet set, uint32_t index, uint32_t count) {
  const std::string first = RegisterLetter(set) + std::to_string(index);
  return count <= 1 ? first : first + ".." + RegisterLetter(set) + std::to_string(index + count - 1);
}

const char* SetName(RegisterSet set) {
  return set == RegisterSet::kBool ? "bool" : set == RegisterSet::kInt4 ? "int" : "float";
}

// Constant registers of each set that the shader model has.
uint32_t RegisterLimit(const ShaderVersion& v, RegisterSet set) {
  // Float registers: vs_1 has 96 and vs_2 and later 256; ps_1 has 8, ps_2 has 32 and ps_3 224.
  // Bool and int registers: none below model 2 or in ps_2_0, otherwise 16.
  if (set == RegisterSet::kFloat4) {
    if (!v.pixel) return v.major >= 2 ? 256 : 96;
    return v.major >= 3 ? 224 : v.major == 2 ? 32 : 8;
  }
  if (v.major < 2 || (v.pixel && v.major == 2 && v.minor == 0)) return 0;
  return 16;
}

struct DefinedRegister {
  RegisterSet set;
  uint32_t index;
  // The source line of the `def`, used in refusal messages.
  int line;
};

// The registers that `def`, `defb` and `defi` lines of an asm block fill.
std::vector<DefinedRegister> DefinedRegisters(const std::string& text, int first_line) {
  std::vector<DefinedRegister> out;
  std::istringstream lines(text);
  std::string line;
  // n counts from 0 within the block, so first_line + n is the source line.
  for (int n = 0; std::getline(lines, line); ++n) {
    // Everything from the first ';' or '/' on is dropped as a comment.
    line = line.substr(0, line.find_first_of(";/"));
    std::istringstream words(line);
    std::string op, reg;
    words >> op >> reg;
    for (char& c : op) c = char(std::tolower(static_cast<unsigned char>(c)));
    RegisterSet set;
    if (op == "def")
      set = RegisterSet::kFloat4;
    else if (op == "defb")
      set = RegisterSet::kBool;
    else if (op == "defi")
      set = RegisterSet::kInt4;
    else
      continue;
    // The register must start with its set's letter (c, b or i); strtoul stops at the first
    // non-digit, so "c12," reads as 12.
    if (reg.size() < 2 || std::tolower(static_cast<unsigned char>(reg[0])) != RegisterLetter(set)) continue;
    out.push_back({set, uint32_t(std::strtoul(reg.c_str() + 1, nullptr, 10)), first_line + n});
  }
  return out;
}

// The line an assembler message is about, counted in the asm block: Wine
// writes "Line N: ...", Microsoft's assemblers "(N,M): ...". 0 when none.
int AssemblerLine(const std::string& message, std::string* rest) {
  // Looks for "Line " first and falls back to the first '('. E.g. "(3,7): error X": digits start
  // at 1, n = 3, then ",7): " is skipped, so rest is "error X".
  size_t at = message.find("Line ");
  size_t digits = at == std::string::npos ? std::string::npos : at + 5;
  if (digits == std::string::npos) {
    at = message.find('(');
    digits = at == std::string::npos ? std::string::npos : at + 1;
  }
  if (digits == std::string::npos || digits >= message.size() || !std::isdigit(static_cast<unsigned char>(message[digits])))
    return 0;
  char* end = nullptr;
  const long n = std::strtol(message.c_str() + digits, &end, 10);
  size_t after = size_t(end - message.c_str());
  while (after < message.size() && (message[after] == ')' || message[after] == ':' || message[after] == ' ' ||
                                    message[after] == ',' || std::isdigit(static_cast<unsigned char>(message[after]))))
    ++after;
  *rest = message.substr(after);
  // Values outside 1..999999 count as no line.
  return n > 0 && n < 1000000 ? int(n) : 0;
}

std::string FirstLine(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  // An empty or all-blank message still gives the refusal some text.
  if (start == std::string::npos) return "no message";
  const size_t end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The constant bindings and the shader of one stage (vertex or pixel) of a pass.
struct Stage {
  const char* kind;       // "vertex" / "pixel"
  bool pixel;
  State* shader = nullptr;  // its VertexShader / PixelShader state
  std::vector<ConstantBinding> bindings;
  // Parallel to bindings: lines[i] is where bindings[i] was declared.
  std::vector<int> lines;   // the state line of each binding
};

class PassCompiler {
 public:
  PassCompiler(const Effect& effect, const Assembler& assemble) : effect_(effect), assemble_(assemble) {}

  // The pass as the writer takes it: shader states carry bytecode with their
  // constant tables, and the constant states are gone.
  Pass Compile(const Pass& source) {
    // Copied, not moved: the source pass is read again below while its states are sorted.
    Pass pass = source;
    pass.states.clear();
    Stage vs{"vertex", false}, ps{"pixel", true};
    for (const State& s : source.states) {
      const StateInfo* info = PassStateByOp(s.op);
      if (Constant(info->arg)) {
        Bind(info->stage == ShaderStage::kVertex ? vs : ps, *info, s, source.name);
        continue;
      }
      pass.states.push_back(s);
    }
    // Shader pointers are taken only once pass.states is complete, since a later push_back could
    // reallocate and leave them dangling. If a stage has several shader states, the last one is
    // kept.
    for (State& s : pass.states) {
      if (s.value.kind != StateValue::Kind::kShader) continue;
      (PassStateByOp(s.op)->arg == StateArg::kVertexShader ? vs : ps).shader = &s;
    }
    // The vertex stage is finished first, so its refusals take precedence over the pixel stage's.
    StageFinish(vs, source.name);
    StageFinish(ps, source.name);
    return pass;
  }

 private:
  static bool Constant(StateArg arg) {
    return arg == StateArg::kFloatConstant || arg == StateArg::kBoolConstant || arg == StateArg::kIntConstant;
  }

  void Bind(Stage& stage, const StateInfo& info, const State& s, const std::string& pass) {
    const RegisterSet set = info.arg == StateArg::kBoolConstant  ? RegisterSet::kBool
                            : info.arg == StateArg::kIntConstant ? RegisterSet::kInt4
                                                                 : RegisterSet::kFloat4;
    // The state's text names the parameter; s.index is the first register of the binding.
    const ConstantBinding b = ConstantBindingMake(*effect_.ParameterFind(s.value.text), set, s.index);
    for (const ConstantBinding& other : stage.bindings) {
      // The constant table names each parameter once.
      if (other.name == b.name)
        throw Refusal{s.line, "'" + b.name + "' is bound twice in the " + stage.kind + " shader of pass " + pass};
      // Half-open ranges intersect. E.g. c4..c7 (index 4, count 4) and c6..c7 (index 6, count 2):
      // 6 < 8 and 4 < 8, so they are refused.
      if (other.set == b.set && b.index < other.index + other.count && other.index < b.index + b.count)
        throw Refusal{s.line, "'" + b.name + "' (" + RangeText(b.set, b.index, b.count) + ") overlaps '" + other.name +
                                  "' (" + RangeText(other.set, other.index, other.count) + ") in the " + stage.kind +
                                  " shader of pass " + pass};
    }
    stage.bindings.push_back(b);
    stage.lines.push_back(s.line);
  }

  void StageFinish(Stage& stage, const std::string& pass) {
    // A stage without a shader is accepted only when nothing is bound to it; the refusal points at
    // the first binding's line.
    if (!stage.shader) {
      if (!stage.bindings.empty())
        throw Refusal{stage.lines[0], "'" + stage.bindings[0].name + "' is bound to " + stage.kind +
                                          " shader registers but pass " + pass + " has no " + stage.kind +
                                          " shader asm block"};
      return;
    }
    StateValue& v = stage.shader->value;
    AssembleResult assembled = assemble_(v.text);
    // AssemblyRefuse always throws, so code below sees valid assembler output.
    if (!assembled.ok) AssemblyRefuse(v, assembled.error);
    ShaderVersion version;
    if (!ShaderVersionRead(assembled.code, &version))
      throw Refusal{v.text_line, "the assembler's output is not shader bytecode"};
    if (version.pixel != stage.pixel)
      throw Refusal{v.text_line, std::string(stage.pixel ? "PixelShader takes a ps_ shader" : "VertexShader takes a vs_ shader") +
                                     "; this block is " + version.Target()};
    BindingsCheck(stage, version, DefinedRegisters(v.text, v.text_line));
    // With no bindings, the bytecode is stored as assembled, without a constant table.
    if (stage.bindings.empty()) {
      v.code = std::move(assembled.code);
      return;
    }
    std::string error;
    if (!ConstantTableInsert(assembled.code, stage.bindings, &v.code, &error)) throw Refusal{v.text_line, error};
  }

  static void BindingsCheck(const Stage& stage, const ShaderVersion& version, const std::vector<DefinedRegister>& defs) {
    for (size_t i = 0; i < stage.bindings.size(); ++i) {
      const ConstantBinding& b = stage.bindings[i];
      const uint32_t limit = RegisterLimit(version, b.set);
      // Summed in 64 bits so a huge index cannot wrap past the limit. For a ps_2_0 bool binding
      // the limit is 0, so any binding is refused.
      if (uint64_t(b.index) + b.count > limit)
        throw Refusal{stage.lines[i], "'" + b.name + "' needs " + RangeText(b.set, b.index, b.count) + " but " +
                                          version.Target() + " has " + std::to_string(limit) + " " +
                                          SetName(b.set) + " constant registers"};
      // A `def` that fills any register inside the binding's range would collide with the
      // parameter's value.
      for (const DefinedRegister& d : defs)
        if (d.set == b.set && d.index >= b.index && d.index < b.index + b.count)
          throw Refusal{stage.lines[i], "'" + b.name + "' (" + RangeText(b.set, b.index, b.count) +
                                            ") overlaps the def of " + RangeText(d.set, d.index, 1) + " on line " +
                                            std::to_string(d.line)};
    }
  }

  [[noreturn]] static void AssemblyRefuse(const StateValue& v, const std::string& error) {
    const std::string first = FirstLine(error);
    std::string rest;
    const int line = AssemblerLine(first, &rest);
    if (line > 0) throw Refusal{v.text_line + line - 1, "shader assembly failed: " + FirstLine(rest)};
    throw Refusal{v.text_line, "shader assembly failed: " + first};
  }

  const Effect& effect_;
  const Assembler& assemble_;
};

}  // namespace

CompileResult EffectCompile(const std::string& source, const Assembler& assemble) {
  CompileResult r;
  ParseResult parsed = EffectParse(source);
  if (!parsed.ok) {
    r.diagnostic = parsed.diagnostic;
    return r;
  }
  Effect effect = std::move(parsed.effect);
  try {
    PassCompiler compiler(effect, assemble);
    // Each pass is replaced in place; the compiler reads only the parameters of this same effect,
    // which this loop does not change.
    for (Technique& t : effect.techniques)
      for (Pass& p : t.passes) p = compiler.Compile(p);
  } catch (const Refusal& e) {
    r.diagnostic = Diagnostic{e.line, e.message};
    return r;
  }
  r.binary = EffectBinaryWrite(effect);
  r.ok = true;
  return r;
}

}  // namespace fxbuild
