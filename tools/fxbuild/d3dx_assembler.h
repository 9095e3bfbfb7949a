// The assembler of the effect build: D3DXAssembleShader.
#pragma once

#include <string>

#include "fxbuild/compile.h"

namespace fxbuild {

// Assembles one asm block with D3DX (no macros, no includes, no flags).
AssembleResult D3dxAssemble(const std::string& text);

}  // namespace fxbuild
