// Texture making from a 2048 x 2048 picture: the library's KXI and PSD
// readers (bytes in memory -> parsed -> A8R8G8B8 texture) beside the utility
// library making the same texture from a BMP of the same pixels: the two
// sides decode different formats, as every row's name says.
#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <cstdio>

#include "support/d3d_fixture.h"
#include "support/image_fixtures.h"
#include "bench.h"
#include "core/display/device.h"
#include "core/texture/texture_loader.h"

namespace {

constexpr int kSide = 2048;

void TextureBench() {
  const kxtest::D3DFixture bench_device(64, 64);  // installed as the library's device
  if (!bench_device.Ok()) {
    std::printf("(no Direct3D device: texture rows skipped)\n");
    return;
  }
  const auto picture = kxtest::TestPicture(kSide, kSide, true);
  const kxtest::Bytes kxi = kxtest::KxiFile(kSide, kSide, picture);
  kxtest::PsdSpec spec;
  spec.width = spec.height = kSide;
  spec.channels = 4;
  const kxtest::Bytes psd_raw = kxtest::PsdFile(spec, kxtest::PsdPlanes(picture, 4));
  spec.compression = 1;
  const kxtest::Bytes psd_packed = kxtest::PsdFile(spec, kxtest::PsdPlanes(picture, 4));
  const kxtest::Bytes bmp = kxtest::BmpFile24(kSide, kSide, picture);

  // The utility library's side, decoding the BMP: the same size, one level,
  // the same format, pool, filters and colour key as the library's loader.
  const auto d3dx = [&] {
    IDirect3DTexture9* texture = nullptr;
    if (SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(KXL::Device, bmp.data(), UINT(bmp.size()), kSide, kSide, 1, 0,
                                                      D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_POINT,
                                                      D3DX_FILTER_POINT, 0xFF000000, nullptr, nullptr, &texture)))
      texture->Release();
  };
  kxbench::RowPair(
      "KXI 2048^2 -> texture (vs BMP)",
      [&] {
        KXL::KxiImage image;
        IDirect3DTexture9* texture = nullptr;
        if (KXL::KxiParse(kxi.data(), kxi.size(), &image) == KXL::ImageParse::Ok &&
            SUCCEEDED(KXL::KxiTextureCreate(KXL::Device, image, &texture)))
          texture->Release();
      },
      d3dx, 2, 5);
  for (const auto& [name, bytes] : {std::pair{"PSD raw 2048^2 -> texture (vs BMP)", &psd_raw},
                                    std::pair{"PSD PackBits 2048^2 -> texture (vs BMP)", &psd_packed}}) {
    kxbench::RowPair(
        name,
        [&] {
          KXL::PsdImage image;
          IDirect3DTexture9* texture = nullptr;
          if (KXL::PsdParse(bytes->data(), bytes->size(), &image) == KXL::ImageParse::Ok &&
              SUCCEEDED(KXL::PsdTextureCreate(KXL::Device, image, &texture)))
            texture->Release();
        },
        d3dx, 2, 5);
  }
}

const kxbench::Register kRegister("texture", TextureBench);

}  // namespace
