#include "image_out.h"

#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <vector>

#include "byte_out.h"

namespace datagen {

namespace {

template <typename T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

bool Bmp24Write(const char* path, uint32_t width, uint32_t height, const PixelFn& pixel) {
  const uint32_t stride = (width * 3 + 3) & ~3u;
  const uint32_t size = stride * height;
  std::vector<uint8_t> file;
  file.push_back('B');
  file.push_back('M');
  Put32(file, 14 + 40 + size);
  Put32(file, 0);
  Put32(file, 14 + 40);
  Put32(file, 40);
  Put32(file, width);
  Put32(file, height);
  Put16(file, 1);
  Put16(file, 24);
  Put32(file, 0);  // BI_RGB
  Put32(file, size);
  Put32(file, 2835);  // 72 DPI
  Put32(file, 2835);
  Put32(file, 0);
  Put32(file, 0);
  for (uint32_t row = 0; row < height; ++row) {
    const uint32_t y = height - 1 - row;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t c = pixel(x, y);
      file.push_back(c & 0xff);
      file.push_back((c >> 8) & 0xff);
      file.push_back((c >> 16) & 0xff);
    }
    file.insert(file.end(), stride - width * 3, 0);
  }
  return FileWrite(path, file);
}

bool JpegWrite(const char* path, uint32_t width, uint32_t height, const PixelFn& pixel) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "KxDatagen";
  RegisterClassA(&wc);
  HWND window = CreateWindowA("KxDatagen", "", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, wc.hInstance, nullptr);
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
        SUCCEEDED(device->CreateTexture(width, height, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                                        &texture, nullptr))) {
      D3DLOCKED_RECT locked;
      if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
        for (UINT y = 0; y < height; ++y) {
          auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
          for (UINT x = 0; x < width; ++x) row[x] = 0xff000000u | pixel(x, y);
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

}  // namespace datagen
