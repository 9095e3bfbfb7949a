// Texture loading from image files: the library's KXI and PSD readers, and
// the utility library's loader for every other format (BMP, JPEG, PNG, TGA,
// DDS, ...). The table itself is in kxlib/texture.h.
#pragma once

#include <windows.h>
#include <d3d9.h>
#include <d3dx9tex.h>

#include <memory>

#include "core/texture/kxi_reader.h"
#include "core/texture/psd_reader.h"

namespace KXL {

// Loads `file` (opened as given: a relative name resolves against the working
// directory) into `texture` on `device`, releasing the texture it held;
// `info` (may be null) is cleared and then filled by the loader. No texture
// results without a device or when the file cannot be read; except for a KXI
// file that cannot be opened, that writes "*** ERROR *** %s
// Loadできませんでした。". A null file name changes nothing.
void TextureLoad(IDirect3DDevice9* device, IDirect3DTexture9*& texture, const char* file, D3DXIMAGE_INFO* info);
// The same on the library's device (`folder` is not used).
void TextureFileLoad(IDirect3DTexture9*& texture, const char* folder, const char* file, D3DXIMAGE_INFO* info);
void TextureLoad(IDirect3DTexture9*& texture, const char* file, D3DXIMAGE_INFO* info);

// Reads a PSD file; null when it cannot be opened or the reader refuses it.
std::unique_ptr<PsdImage> PsdLoad(const char* path);

// One-level A8R8G8B8 managed textures of the rounded size
// (TextureSizeRound): a KXI image stretched over it by nearest pixels; a PSD
// image written at its own size in the top left corner, the rest transparent
// black.
HRESULT KxiTextureCreate(IDirect3DDevice9* device, const KxiImage& image, IDirect3DTexture9** out);
HRESULT PsdTextureCreate(IDirect3DDevice9* device, const PsdImage& image, IDirect3DTexture9** out);

}  // namespace KXL
