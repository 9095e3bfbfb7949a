// What a compiled Direct3D 9 shader reads, from its token stream: the
// sampler registers of its texture loads. Shader model 2 and 3 instruction
// tokens carry their own length, so every other instruction is skipped
// whole without knowing it.
#pragma once

#include <windows.h>
#include <d3d9types.h>

#include <set>

namespace kxtest {

// The sampler registers that `function` (a shader's tokens, from its version
// token to its end token) loads texels through: texld, texldp, texldb,
// texldd and texldl. Empty for a null function.
inline std::set<int> SamplersRead(const DWORD* function) {
  std::set<int> samplers;
  if (!function) return samplers;
  for (const DWORD* token = function + 1; (*token & D3DSI_OPCODE_MASK) != D3DSIO_END;) {
    const DWORD opcode = *token & D3DSI_OPCODE_MASK;
    if (opcode == D3DSIO_COMMENT) {
      token += 1 + ((*token & D3DSI_COMMENTSIZE_MASK) >> D3DSI_COMMENTSIZE_SHIFT);
      continue;
    }
    const DWORD length = (*token & D3DSI_INSTLENGTH_MASK) >> D3DSI_INSTLENGTH_SHIFT;
    // The sampler is the load's last source: destination, coordinates,
    // sampler (and texldd's two gradients after it).
    if ((opcode == D3DSIO_TEX || opcode == D3DSIO_TEXLDL || opcode == D3DSIO_TEXLDD) && length >= 3) {
      const DWORD source = token[3];
      const DWORD type = ((source & D3DSP_REGTYPE_MASK) >> D3DSP_REGTYPE_SHIFT) |
                         ((source & D3DSP_REGTYPE_MASK2) >> D3DSP_REGTYPE_SHIFT2);
      if (type == D3DSPR_SAMPLER) samplers.insert(int(source & D3DSP_REGNUM_MASK));
    }
    token += 1 + length;
  }
  return samplers;
}

}  // namespace kxtest
