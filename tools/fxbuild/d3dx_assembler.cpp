/*
 * Runs D3DXAssembleShader on one asm block and copies its bytecode and any message text into an
 * AssembleResult, releasing both buffers.
 */
#include "fxbuild/d3dx_assembler.h"

#include <d3dx9.h>

namespace fxbuild {

AssembleResult D3dxAssemble(const std::string& text) {
  AssembleResult r;
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* errors = nullptr;
  const HRESULT hr = D3DXAssembleShader(text.data(), UINT(text.size()), nullptr, nullptr, 0, &code, &errors);
  if (errors) {
    const char* p = static_cast<const char*>(errors->GetBufferPointer());
    // The message is cut at its first NUL or at the buffer's end, whichever comes first.
    r.error.assign(p, strnlen(p, errors->GetBufferSize()));
    errors->Release();
  }
  if (SUCCEEDED(hr) && code) {
    const uint8_t* p = static_cast<const uint8_t*>(code->GetBufferPointer());
    r.code.assign(p, p + code->GetBufferSize());
    r.ok = true;
  } else if (r.error.empty()) {
    r.error = "D3DXAssembleShader failed with no message";
  }
  if (code) code->Release();
  return r;
}

}  // namespace fxbuild
