// The effect states the tool accepts: their names, operation numbers in the
// fx_2_0 state list and what may be assigned to them. Names compare without
// regard to case, as in effect source.
#pragma once

#include <cstdint>
#include <string>

namespace fxbuild {

enum class StateArg {
  kBool,           // TRUE / FALSE (or a number: non-zero is TRUE)
  kEnum,           // one of the state's names (without the D3D prefix) or a number
  kDword,          // a number
  kVertexShader,   // asm { vs_... } or NULL
  kPixelShader,    // asm { ps_... } or NULL
  kFloatConstant,  // <P>: P in float registers of the pass's shader
  kBoolConstant,   // <P>: P in bool registers
  kIntConstant,    // <P>: P in int registers
  kSampler,        // (S): a sampler parameter
  kTexture,        // <T>: a texture parameter
};

enum class ShaderStage { kNone, kVertex, kPixel };

struct EnumName {
  const char* name;
  uint32_t value;
};

struct StateInfo {
  const char* name;
  uint32_t op;
  StateArg arg;
  const EnumName* names;  // kEnum: null-terminated list
  bool indexed;           // written Name[n]
  ShaderStage stage;      // constants: whose registers
};

// A state allowed in a pass, or null.
const StateInfo* PassStateFind(const std::string& name);
// The pass state of operation `op`, or null.
const StateInfo* PassStateByOp(uint32_t op);
// A state allowed in a sampler_state block, or null.
const StateInfo* SamplerStateFind(const std::string& name);
// The value of `name` among `names` (case-insensitive); false when absent.
bool EnumValueFind(const EnumName* names, const std::string& name, uint32_t* value);
// Case-insensitive ASCII comparison.
bool SameName(const std::string& a, const char* b);

}  // namespace fxbuild
