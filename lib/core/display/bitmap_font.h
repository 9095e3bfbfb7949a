// The device layer's bitmap font: the printable ASCII characters of a GDI
// font rasterised into one texture, plus a vertex buffer and two state blocks
// for drawing text from it. The library's font (LibBitmapFont) follows the
// device through its device resource (LibFontResource): its device objects
// are initialised after creation, restored after creation and every reset,
// invalidated before every reset and at release, deleted at release.
//
// Ownership: the font owns its texture (managed pool, survives resets), its
// vertex buffer and state blocks (default pool, released by Invalidate). It
// keeps the device pointer without a reference of its own. Not copyable.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>

namespace KXL {

class BitmapFont {
 public:
  enum Flags : uint32_t { kBold = 1, kItalic = 2, kDepthTest = 4 };
  static constexpr int kFirstChar = 32;
  static constexpr int kLastChar = 126;

  // All device objects null; the face name is cut to 79 characters.
  BitmapFont(const char* face, int32_t height, uint32_t flags);
  ~BitmapFont();  // Destroy
  BitmapFont(const BitmapFont&) = delete;
  BitmapFont& operator=(const BitmapFont&) = delete;

  // Builds the glyph atlas texture on `device`; 0 or a failure code (the
  // device layer then treats the device creation as failed).
  HRESULT InitDeviceObjects(IDirect3DDevice9* device);
  // Creates the vertex buffer and the two state blocks; 0 or a failure code.
  HRESULT RestoreDeviceObjects();
  // Releases the vertex buffer and the state blocks; returns 0.
  HRESULT InvalidateDeviceObjects();
  // Releases the texture and forgets the device; returns 0.
  HRESULT DeleteDeviceObjects();
  // Invalidate, then delete. Safe to call any number of times.
  void Destroy();

  const char* FaceName() const { return face_; }
  int32_t Height() const { return height_; }
  uint32_t FontFlags() const { return flags_; }
  IDirect3DDevice9* DeviceGet() const { return device_; }
  IDirect3DTexture9* Texture() const { return texture_; }
  IDirect3DVertexBuffer9* VertexBuffer() const { return vertex_buffer_; }
  IDirect3DStateBlock9* SavedStateBlock() const { return saved_state_; }
  IDirect3DStateBlock9* DrawStateBlock() const { return draw_state_; }
  uint32_t TextureWidth() const { return tex_width_; }
  uint32_t TextureHeight() const { return tex_height_; }
  float TextScale() const { return text_scale_; }
  int32_t Spacing() const { return spacing_; }
  // Texture coordinates left, top, right, bottom of character c (32..126);
  // null for any other character.
  const float* GlyphCoords(int c) const;

  // Size of the vertex buffer made by RestoreDeviceObjects.
  static constexpr UINT kVertexBufferBytes = 9600;

 private:
  char face_[80];
  int32_t height_;
  uint32_t flags_;
  IDirect3DDevice9* device_ = nullptr;
  IDirect3DTexture9* texture_ = nullptr;
  IDirect3DVertexBuffer9* vertex_buffer_ = nullptr;
  uint32_t tex_width_ = 0, tex_height_ = 0;
  float text_scale_ = 1.0f;
  float glyphs_[96][4] = {};
  int32_t spacing_ = 0;
  HRESULT StateBlockRecord(IDirect3DStateBlock9** out);
  IDirect3DStateBlock9* saved_state_ = nullptr;
  IDirect3DStateBlock9* draw_state_ = nullptr;
};

// The font LibInit creates ("Arial", 12, bold); null before LibInit and after
// BitmapFontFree.
extern BitmapFont* LibBitmapFont;
// The device resource of LibBitmapFont; it does nothing while there is none.
class DeviceResource;
DeviceResource& LibFontResource();
// Creates LibBitmapFont (replacing, and destroying, any earlier one).
void BitmapFontCreate(const char* face, int32_t height, uint32_t flags);
// Destroys and frees LibBitmapFont; safe when there is none (the close
// sequence and the Scene destructor both call it).
void BitmapFontFree();

// --- atlas sizing and texel conversion, kept apart for testing ---

// Result of choosing the atlas: its square size, the text scale the font is
// made at, and 0 or the failure code (D3DERR_MOREDATA when the glyphs fit at
// no scale tried).
struct AtlasPlan {
  uint32_t size;
  float scale;
  HRESULT result;
};
// Measures the glyphs of the font made at `scale` into a square atlas of
// `size`: 0 when they fit, D3DERR_MOREDATA when not, any other failure code
// to stop.
using AtlasMeasureFn = HRESULT (*)(void* context, float scale, uint32_t size);
// Starts at 128 and doubles while the glyphs do not fit. A size above
// `max_width` is capped to it with the scale lowered to max_width / wanted,
// then lowered by a further factor 0.9 per attempt while they still do not
// fit; the attempts are bounded, so a font that never fits ends in
// D3DERR_MOREDATA instead of shrinking forever.
AtlasPlan AtlasPlanChoose(uint32_t max_width, AtlasMeasureFn measure, void* context);

// Converts one pixel of the white-on-black glyph rendering (its low colour
// byte) to an A4R4G4B4 texel: alpha = byte >> 4, colour all ones when the
// alpha is not 0, else the whole texel is 0.
inline uint16_t GlyphTexel(uint32_t pixel) {
  const uint16_t alpha = static_cast<uint16_t>((pixel & 0xff) >> 4);
  return alpha ? static_cast<uint16_t>(alpha * 4096 + 4095) : 0;
}

}  // namespace KXL
