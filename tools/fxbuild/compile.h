// Effect source -> fx_2_0 binary: parse, assemble each pass's shaders, turn
// the pass's register bindings into the shaders' constant tables, write.
// Platform-free: the assembler is passed in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fxbuild/effect.h"

namespace fxbuild {

struct AssembleResult {
  bool ok = false;
  std::vector<uint8_t> code;  // shader bytecode when ok
  std::string error;          // the assembler's messages otherwise
};

// Assembles the text of one asm { } block (D3DXAssembleShader on Windows).
using Assembler = std::function<AssembleResult(const std::string& text)>;

struct CompileResult {
  bool ok = false;
  std::vector<uint8_t> binary;  // the .fxo when ok
  Diagnostic diagnostic;        // the first refusal otherwise
};

// Compiles a whole effect source. Besides the parser's refusals it refuses a
// constant binding without a shader of its stage in the pass, bindings that
// overlap each other or a `def` of the shader, registers beyond the shader
// model's, and shaders that do not assemble or are of the wrong kind
// (assembler messages are reported on the source line they concern).
CompileResult EffectCompile(const std::string& source, const Assembler& assemble);

}  // namespace fxbuild
