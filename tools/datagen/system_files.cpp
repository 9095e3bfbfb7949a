#include "system_files.h"

#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/system/com_release.h"
#include "support/byte_writer.h"

namespace {

using KXL::ComRelease;
using kxtest::ByteWriter;
using kxtest::FileWrite;

// Grey level of ramp row y of 64: lit, half-lit, shadow.
uint8_t ToonLevel(int y) {
  if (y < 22) return 0xff;
  if (y < 43) return 0xa0;
  return 0x60;
}

}  // namespace

bool TexNullWrite(const char* path) {
  constexpr uint32_t kSize = 32;
  constexpr uint32_t kStride = kSize * 3;  // already a multiple of 4
  constexpr uint32_t kPixels = kStride * kSize;
  ByteWriter file;
  file.Chars("BM").U32(14 + 40 + kPixels).U32(0).U32(14 + 40);
  file.U32(40).U32(kSize).U32(kSize).U16(1).U16(24);
  file.U32(0);  // BI_RGB
  file.U32(kPixels);
  file.U32(2835).U32(2835);  // 72 DPI
  file.U32(0).U32(0);
  file.Fill(kPixels, 0xff);
  return FileWrite(path, file.Data());
}

bool ToonRampWrite(const char* path) {
  constexpr UINT kSize = 64;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "KxDatagen";
  RegisterClassA(&wc);
  HWND window = CreateWindowA("KxDatagen", "", WS_POPUP, 0, 0, kSize, kSize, nullptr, nullptr,
                              wc.hInstance, nullptr);
  IDirect3D9* d3d = window ? Direct3DCreate9(D3D_SDK_VERSION) : nullptr;
  IDirect3DDevice9* device = nullptr;
  IDirect3DTexture9* texture = nullptr;
  bool ok = false;
  if (d3d) {
    D3DPRESENT_PARAMETERS params = {};
    params.Windowed = TRUE;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.BackBufferFormat = D3DFMT_UNKNOWN;
    params.hDeviceWindow = window;
    if (SUCCEEDED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device)) &&
        SUCCEEDED(device->CreateTexture(kSize, kSize, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                                        &texture, nullptr))) {
      D3DLOCKED_RECT locked;
      if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
        for (UINT y = 0; y < kSize; ++y) {
          auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
          const uint32_t g = ToonLevel(static_cast<int>(y));
          for (UINT x = 0; x < kSize; ++x) row[x] = 0xff000000u | (g << 16) | (g << 8) | g;
        }
        texture->UnlockRect(0);
        ok = SUCCEEDED(D3DXSaveTextureToFileA(path, D3DXIFF_JPG, texture, nullptr));
      }
    }
  }
  ComRelease(texture);
  ComRelease(device);
  ComRelease(d3d);
  if (window) DestroyWindow(window);
  return ok;
}
