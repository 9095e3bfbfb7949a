#pragma once

// The library's fixed files in the data folder's System folder.

// "tex_null.bmp": the default texture, a 32x32 white 24-bit BMP.
bool TexNullWrite(const char* path);
// "Toon.JPG": the toon ramp, 64x64, constant along u, in three flat grey bands
// from lit (top, v = 0) to dark (bottom). Encoded with D3DX, so it needs a
// Direct3D device (a display).
bool ToonRampWrite(const char* path);
// "shadow2d.png": the blob shadow, 64x64, black with an alpha channel: a disc
// of alpha kBlobShadowAlpha out to 0.6 of its radius that fades to 0 at its
// edge, transparent outside. Encoded with D3DX, so it needs a Direct3D
// device (a display).
constexpr unsigned kBlobShadowAlpha = 150;
bool BlobShadowWrite(const char* path);
