// Reads a texture back for comparison with the picture it was made from.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace kxtest {

// Level 0 of a 32-bit texture (A8R8G8B8 or X8R8G8B8) as ARGB values, row by
// row; empty for a null texture, another format or a failed lock. `width`
// and `height`, when given, receive the level's size.
inline std::vector<uint32_t> Texels(IDirect3DTexture9* texture, UINT* width = nullptr, UINT* height = nullptr) {
  std::vector<uint32_t> out;
  D3DSURFACE_DESC desc;
  if (!texture || FAILED(texture->GetLevelDesc(0, &desc)) ||
      (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8))
    return out;
  D3DLOCKED_RECT locked;
  if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return out;
  out.resize(static_cast<size_t>(desc.Width) * desc.Height);
  for (UINT y = 0; y < desc.Height; ++y)
    std::memcpy(&out[static_cast<size_t>(y) * desc.Width], static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch,
                desc.Width * 4);
  texture->UnlockRect(0);
  if (width) *width = desc.Width;
  if (height) *height = desc.Height;
  return out;
}

}  // namespace kxtest
