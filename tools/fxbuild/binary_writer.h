// Effect -> the fx_2_0 effect binary that D3DXCreateEffect loads.
#pragma once

#include <cstdint>
#include <vector>

#include "fxbuild/effect.h"

namespace fxbuild {

// The binary of `effect`. Its shader states must carry their bytecode
// (StateValue::code) and its passes must hold no shader-constant states:
// those become constant tables inside the shaders (see compile.h), because
// D3DX's runtime uploads only the first register of a pass-state binding on
// some implementations. Parameters keep their declaration order, techniques
// and passes theirs.
std::vector<uint8_t> EffectBinaryWrite(const Effect& effect);

}  // namespace fxbuild
