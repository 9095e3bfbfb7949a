// The constant table (the "CTAB" comment) that tells D3DX's effect runtime
// which shader registers hold which effect parameter. Assembled shaders have
// none, so the tool writes one from the pass's register bindings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fxbuild/effect.h"

namespace fxbuild {

using Bytes = std::vector<uint8_t>;  // the same type as kxtest::Bytes

// D3DXREGISTER_SET values.
enum class RegisterSet : uint16_t { kBool = 0, kInt4 = 1, kFloat4 = 2, kSampler = 3 };

// The version token of a shader: vs_M_m or ps_M_m.
struct ShaderVersion {
  bool pixel = false;
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t token = 0;

  std::string Target() const;  // "vs_2_0", "ps_3_0", ...
};

// Reads the version token at the start of shader bytecode; false when the
// bytes do not start with one.
bool ShaderVersionRead(const Bytes& code, ShaderVersion* version);

// One parameter bound to consecutive registers of one register set.
struct ConstantBinding {
  std::string name;
  RegisterSet set = RegisterSet::kFloat4;
  uint32_t index = 0;  // first register
  uint32_t count = 0;  // registers, all elements together
  Type type;           // the parameter's type; `cls` is the register layout
};

// The binding of parameter `p` at register `index` of `set`. A matrix takes
// one register per column (its registers hold columns) unless declared
// row_major, then one per row; a scalar or vector takes one float or int
// register per element; a bool takes one bool register per component.
ConstantBinding ConstantBindingMake(const Parameter& p, RegisterSet set, uint32_t index);

// `code` with a constant table for `bindings` inserted right after its
// version token, where D3DX looks for it first. False, with *error set, when
// `code` is not shader bytecode or the table would not fit in a comment.
bool ConstantTableInsert(const Bytes& code, const std::vector<ConstantBinding>& bindings, Bytes* out,
                         std::string* error);

}  // namespace fxbuild
