// The texture loader: the reader by file extension.
#include "core/texture/texture_loader.h"


#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/display/device.h"
#include "core/system/file_bytes.h"
#include "core/system/com_release.h"
#include "kxlib/kx.h"

namespace KXL {
namespace {

// An empty one-level texture for an image of width x height, and its level 0
// locked for writing.
HRESULT LockedTextureCreate(IDirect3DDevice9* device, int32_t width, int32_t height, IDirect3DTexture9** out,
                            D3DSURFACE_DESC* desc, D3DLOCKED_RECT* locked) {
  *out = nullptr;
  if (!device) return D3DERR_INVALIDCALL;
  IDirect3DTexture9* texture = nullptr;
  // Each side is rounded by TextureSizeRound, so a 300 x 129 image asks for a 512 x 256 texture.
  // The code below works from the size read back through GetLevelDesc.
  HRESULT hr = device->CreateTexture(UINT(TextureSizeRound(width)), UINT(TextureSizeRound(height)), 1, 0,
                                     D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
  if (FAILED(hr)) return hr;
  // If either the description or the lock fails, the texture is released here. On success it is
  // handed back still locked, and the caller must call UnlockRect.
  if (FAILED(hr = texture->GetLevelDesc(0, desc)) || FAILED(hr = texture->LockRect(0, locked, nullptr, 0))) {
    texture->Release();
    return hr;
  }
  *out = texture;
  return S_OK;
}

void ImageInfoSet(D3DXIMAGE_INFO& info, int32_t width, int32_t height) {
  std::memset(&info, 0, sizeof info);
  info.Width = UINT(width);
  info.Height = UINT(height);
}

}  // namespace

HRESULT KxiTextureCreate(IDirect3DDevice9* device, const KxiImage& image, IDirect3DTexture9** out) {
  D3DSURFACE_DESC desc;
  D3DLOCKED_RECT locked;
  HRESULT hr = LockedTextureCreate(device, image.Width, image.Height, out, &desc, &locked);
  if (FAILED(hr)) return hr;
  // The stretch spans the whole texture, so a KXI image is scaled up to the rounded size rather
  // than padded.
  KxiStretch stretch(image, int32_t(desc.Width), int32_t(desc.Height));
  uint8_t* row = static_cast<uint8_t*>(locked.pBits);
  // Rows advance by Pitch, which can exceed Width x 4; each Row call writes desc.Width x 4 bytes.
  for (UINT y = 0; y < desc.Height; ++y, row += locked.Pitch) stretch.Row(int32_t(y), row);
  (*out)->UnlockRect(0);
  return S_OK;
}

HRESULT PsdTextureCreate(IDirect3DDevice9* device, const PsdImage& image, IDirect3DTexture9** out) {
  D3DSURFACE_DESC desc;
  D3DLOCKED_RECT locked;
  HRESULT hr = LockedTextureCreate(device, image.Width, image.Height, out, &desc, &locked);
  if (FAILED(hr)) return hr;
  // The copy area is the smaller of image and texture, which covers a texture smaller than the
  // image.
  const UINT width = std::min(UINT(image.Width), desc.Width);
  const UINT height = std::min(UINT(image.Height), desc.Height);
  const size_t row_bytes = size_t(desc.Width) * 4;
  std::vector<uint8_t> narrow;  // only when the texture is narrower than the image
  // PsdRow always writes a whole image row. When the texture is narrower, the row goes through
  // this buffer and only the first width texels are copied.
  if (width < UINT(image.Width)) narrow.resize(size_t(image.Width) * 4);
  uint8_t* row = static_cast<uint8_t*>(locked.pBits);
  for (UINT y = 0; y < desc.Height; ++y, row += locked.Pitch) {
    if (y >= height) {
      std::memset(row, 0, row_bytes);
      continue;
    }
    if (narrow.empty()) {
      PsdRow(image, int32_t(y), row);
    } else {
      PsdRow(image, int32_t(y), narrow.data());
      std::memcpy(row, narrow.data(), size_t(width) * 4);
    }
    // Zeroes the texels right of the image up to the texture width; row_bytes is desc.Width x 4,
    // not Pitch, so any padding beyond it is left untouched.
    std::memset(row + size_t(width) * 4, 0, row_bytes - size_t(width) * 4);
  }
  (*out)->UnlockRect(0);
  return S_OK;
}

std::unique_ptr<PsdImage> PsdLoad(const char* path) {
  std::vector<uint8_t> bytes;
  if (FileBytesRead(path, &bytes) != FileRead::Ok) return nullptr;
  auto image = std::make_unique<PsdImage>();
  if (PsdParse(bytes.data(), bytes.size(), image.get()) != ImageParse::Ok) return nullptr;
  return image;
}

void TextureLoad(IDirect3DDevice9* device, IDirect3DTexture9*& texture, const char* file,
                 D3DXIMAGE_INFO* info_out) {
  if (!file) return;
  // The held texture is released before the file is even read, so any failed load below loses it.
  ComRelease(texture);
  D3DXIMAGE_INFO scratch;
  // Without info_out, the loaders fill a local record instead, so every path below can write to
  // info.
  D3DXIMAGE_INFO& info = info_out ? *info_out : scratch;
  std::memset(&info, 0, sizeof info);
  const std::string ext = KX.FileExtGet(file);

  if (_stricmp(ext.c_str(), "kxi") == 0) {
    std::vector<uint8_t> bytes;
    const FileRead read = FileBytesRead(file, &bytes);
    // Other read failures of a KXI file are logged below.
    if (read == FileRead::NotOpened) return;  // a KXI file that cannot be opened is passed over silently
    KxiImage image;
    if (read != FileRead::Ok || KxiParse(bytes.data(), bytes.size(), &image) != ImageParse::Ok) {
      FileLoadErrorLog(file);
      return;
    }
    ImageInfoSet(info, image.Width, image.Height);
    // info already holds the image's size even when creating the texture then fails.
    if (FAILED(KxiTextureCreate(device, image, &texture))) {
      texture = nullptr;
      FileLoadErrorLog(file);
    }
    return;
  }

  if (_stricmp(ext.c_str(), "psd") == 0) {
    // A PSD this reader refuses is still offered to the utility library.
    if (std::unique_ptr<PsdImage> image = PsdLoad(file)) {
      ImageInfoSet(info, image->Width, image->Height);
      if (FAILED(PsdTextureCreate(device, *image, &texture))) {
        texture = nullptr;
        FileLoadErrorLog(file);
      }
      return;
    }
  }

  // Opaque black becomes transparent black through the colour key.
  HRESULT hr = D3DERR_INVALIDCALL;
  // Without a device, hr stays D3DERR_INVALIDCALL and the failure is logged. MipLevels 0 asks D3DX
  // for a full mip chain, unlike the one-level KXI and PSD textures.
  if (device)
    hr = D3DXCreateTextureFromFileExA(device, file, D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_A8R8G8B8,
                                      D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0xFF000000,
                                      &info, nullptr, &texture);
  // A success code with a null texture is still treated as a failure.
  if (FAILED(hr) || !texture) {
    texture = nullptr;
    FileLoadErrorLog(file);
  }
}

void TextureFileLoad(IDirect3DTexture9*& texture, const char* /*folder*/, const char* file, D3DXIMAGE_INFO* info) {
  // folder is ignored, so file resolves against the working directory.
  TextureLoad(Device, texture, file, info);
}

void TextureLoad(IDirect3DTexture9*& texture, const char* file, D3DXIMAGE_INFO* info) {
  TextureLoad(Device, texture, file, info);
}

}  // namespace KXL
