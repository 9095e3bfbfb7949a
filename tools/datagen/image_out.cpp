/*
 * Writes pictures that are supplied as a per-pixel callback. Bmp24Write fills a row-major buffer
 * and hands it to the fixtures' BMP encoder. JpegWrite and PngAlphaWrite both go through
 * D3dxWrite, which creates a hidden window, a Direct3D 9 device and a managed texture, fills the
 * texture and has D3DX save it. The two D3DX paths differ only in texture format and alpha mask:
 * JPEG forces every pixel opaque, while PNG keeps the callback's own alpha.
 */
#include "image_out.h"

#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <vector>

#include "core/system/com_release.h"
#include "support/byte_writer.h"
#include "support/image_fixtures.h"

namespace datagen {

using KXL::ComRelease;

bool Bmp24Write(const char* path, uint32_t width, uint32_t height, const PixelFn& pixel) {
  std::vector<uint32_t> pixels(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) pixels[size_t(y) * width + x] = pixel(x, y);
  return kxtest::FileWrite(path, kxtest::BmpFile24(int(width), int(height), pixels));
}

namespace {

// Encodes the picture with D3DX (which needs a Direct3D device, so a
// display) from a texture of `texture_format`; `alpha_mask` is ORed into
// every pixel.
bool D3dxWrite(const char* path, uint32_t width, uint32_t height, const PixelFn& pixel, D3DFORMAT texture_format,
               uint32_t alpha_mask, D3DXIMAGE_FILEFORMAT file_format) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "KxDatagen";
  // The result is not checked. When the class is already registered from an earlier call,
  // CreateWindowA still finds it.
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
    // In windowed mode, D3DFMT_UNKNOWN takes the desktop's current format, so no back-buffer
    // format has to be chosen.
    params.BackBufferFormat = D3DFMT_UNKNOWN;
    params.hDeviceWindow = window;
    if (SUCCEEDED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device)) &&
        SUCCEEDED(device->CreateTexture(width, height, 1, 0, texture_format, D3DPOOL_MANAGED, &texture, nullptr))) {
      D3DLOCKED_RECT locked;
      if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
        for (UINT y = 0; y < height; ++y) {
          // Rows advance by the lock's Pitch, which can be wider than width * 4 bytes.
          auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
          for (UINT x = 0; x < width; ++x) row[x] = alpha_mask | pixel(x, y);
        }
        texture->UnlockRect(0);
        ok = SUCCEEDED(D3DXSaveTextureToFileA(path, file_format, texture, nullptr));
      }
    }
  }
  // Reached on every path, whether or not a step failed, releasing in the reverse order of
  // creation.
  ComRelease(texture);
  ComRelease(device);
  ComRelease(d3d);
  // The window is destroyed only after the device that was created on it has been released.
  if (window) DestroyWindow(window);
  return ok;
}

}  // namespace

bool JpegWrite(const char* path, uint32_t width, uint32_t height, const PixelFn& pixel) {
  // X8R8G8B8 stores no alpha; the mask still makes every callback value opaque.
  return D3dxWrite(path, width, height, pixel, D3DFMT_X8R8G8B8, 0xff000000u, D3DXIFF_JPG);
}

bool PngAlphaWrite(const char* path, uint32_t width, uint32_t height, const PixelFn& pixel) {
  return D3dxWrite(path, width, height, pixel, D3DFMT_A8R8G8B8, 0, D3DXIFF_PNG);
}

}  // namespace datagen
