#include "system_files.h"

#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "byte_out.h"

namespace {

using datagen::FileWrite;
using datagen::Put16;
using datagen::Put32;

// Grey level of ramp row y of 64: lit, half-lit, shadow.
uint8_t ToonLevel(int y) {
  if (y < 22) return 0xff;
  if (y < 43) return 0xa0;
  return 0x60;
}

template <typename T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

bool TexNullWrite(const char* path) {
  constexpr uint32_t kSize = 32;
  constexpr uint32_t kStride = kSize * 3;  // already a multiple of 4
  constexpr uint32_t kPixels = kStride * kSize;
  std::vector<uint8_t> file;
  file.push_back('B');
  file.push_back('M');
  Put32(file, 14 + 40 + kPixels);
  Put32(file, 0);
  Put32(file, 14 + 40);
  Put32(file, 40);
  Put32(file, kSize);
  Put32(file, kSize);
  Put16(file, 1);
  Put16(file, 24);
  Put32(file, 0);  // BI_RGB
  Put32(file, kPixels);
  Put32(file, 2835);  // 72 DPI
  Put32(file, 2835);
  Put32(file, 0);
  Put32(file, 0);
  file.insert(file.end(), kPixels, 0xff);
  return FileWrite(path, file);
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
  SafeRelease(texture);
  SafeRelease(device);
  SafeRelease(d3d);
  if (window) DestroyWindow(window);
  return ok;
}
