/*
 * Builds a texture atlas of the printable characters for a bitmap font and keeps it in step with
 * the Direct3D device's life. InitDeviceObjects asks AtlasPlanChoose for an atlas size and font
 * scale, measuring through MeasureAt with a GdiFont. It then paints the glyphs with GlyphsPlace
 * into a GlyphCanvas and copies the pixels into a managed texture. RestoreDeviceObjects and
 * InvalidateDeviceObjects make and free the vertex buffer and two state blocks, and
 * DeleteDeviceObjects frees the texture. LibBitmapFont is the library-wide font, and
 * LibFontResource forwards the device's phases to it.
 */
#include "core/display/bitmap_font.h"

#include <cstring>

#include "core/display/device_resource.h"
#include "core/system/com_release.h"

namespace KXL {

// BitmapFontCreate replaces this font and BitmapFontFree deletes it; it is null while no font
// exists.
BitmapFont* LibBitmapFont = nullptr;

namespace {

// LibBitmapFont's part in the device's life, while there is one.
struct LibFontFollow : DeviceResource {
  // Each hook forwards to the matching BitmapFont phase and returns S_OK without doing anything
  // while LibBitmapFont is null, so the hooks may run before any font exists.
  HRESULT DeviceCreate(IDirect3DDevice9* device) override {
    return LibBitmapFont ? LibBitmapFont->InitDeviceObjects(device) : S_OK;
  }
  HRESULT DeviceRestore(IDirect3DDevice9*) override {
    return LibBitmapFont ? LibBitmapFont->RestoreDeviceObjects() : S_OK;
  }
  void DeviceInvalidate() override {
    if (LibBitmapFont) LibBitmapFont->InvalidateDeviceObjects();
  }
  void DeviceDestroy() override {
    if (LibBitmapFont) LibBitmapFont->DeleteDeviceObjects();
  }
};

}  // namespace

DeviceResource& LibFontResource() {
  // It is created on the first call and never deleted, so every call returns the same object.
  static LibFontFollow* const resource = new LibFontFollow();
  return *resource;
}

void BitmapFontCreate(const char* face, int32_t height, uint32_t flags) {
  // The old font's device objects are released before it is replaced; the new font has none until
  // InitDeviceObjects and RestoreDeviceObjects run on it.
  BitmapFontFree();
  LibBitmapFont = new BitmapFont(face, height, flags);
}

void BitmapFontFree() {
  if (!LibBitmapFont) return;
  // Destroy releases the device objects before the delete; the destructor calls Destroy as well.
  LibBitmapFont->Destroy();
  delete LibBitmapFont;
  LibBitmapFont = nullptr;
}

namespace {

// The GDI side of one atlas build: a memory DC and the font selected into it.
// Everything is freed on every way out.
class GdiFont {
 public:
  // Without a compatible DC, dc_ stays null and Make fails with E_FAIL.
  GdiFont() {
    dc_ = CreateCompatibleDC(nullptr);
    if (dc_) SetMapMode(dc_, MM_TEXT);
  }
  ~GdiFont() {
    FontFree();
    if (dc_) DeleteDC(dc_);
  }
  GdiFont(const GdiFont&) = delete;
  GdiFont& operator=(const GdiFont&) = delete;

  HDC Dc() const { return dc_; }

  // The point size scales with the DC's vertical DPI times `scale`. Height 12 at 96 dpi gives
  // MulDiv(12, 96, 72) = 16 pixels, and at scale 0.5 (dpi 48) it gives 8. The negative height asks
  // GDI for the character height rather than the cell height.
  HRESULT Make(const char* face, int32_t height, uint32_t flags, float scale) {
    FontFree();
    if (!dc_) return E_FAIL;
    const int dpi = static_cast<int>(GetDeviceCaps(dc_, LOGPIXELSY) * scale);
    const int logical = MulDiv(height, dpi, 72);
    // A zero height would silently give the default font size instead of a
    // smaller one: the font no longer shrinks, so it does not fit.
    if (logical <= 0) return D3DERR_MOREDATA;
    font_ = CreateFontA(-logical, 0, 0, 0, (flags & BitmapFont::kBold) ? FW_BOLD : FW_NORMAL,
                        (flags & BitmapFont::kItalic) ? TRUE : FALSE, FALSE, FALSE,
                        DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        ANTIALIASED_QUALITY, VARIABLE_PITCH, face);
    if (!font_) return E_FAIL;
    old_font_ = SelectObject(dc_, font_);
    return S_OK;
  }

 private:
  void FontFree() {
    // The old font is selected back first, since a font still selected into a DC should not be
    // deleted.
    if (old_font_) SelectObject(dc_, old_font_);
    old_font_ = nullptr;
    if (font_) DeleteObject(font_);
    font_ = nullptr;
  }

  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ old_font_ = nullptr;
};

// Lays the characters 32..126 out in rows on a width x height atlas with the
// font selected into `dc`. With `coords` the glyphs are also painted at their
// places and their texture coordinates stored.
HRESULT GlyphsPlace(HDC dc, uint32_t width, uint32_t height, float (*coords)[4],
                    int32_t* spacing_out) {
  // The padding comes from the height of "x": 16 pixels gives (16 * 3 + 9) / 10 = 5.
  SIZE size;
  if (!GetTextExtentPoint32A(dc, "x", 1, &size)) return E_FAIL;
  // ceil(0.3 x height), in integers so that no rounding of 0.3 moves it.
  const LONG spacing = (size.cy * 3 + 9) / 10;
  if (spacing_out) *spacing_out = spacing;
  // Each glyph has `spacing` pixels of padding on both sides, and x is the glyph's own left edge.
  LONG x = spacing, y = 0;
  const LONG w = static_cast<LONG>(width), h = static_cast<LONG>(height);
  for (int c = BitmapFont::kFirstChar; c <= BitmapFont::kLastChar; ++c) {
    const char ch = static_cast<char>(c);
    if (!GetTextExtentPoint32A(dc, &ch, 1, &size)) return E_FAIL;
    // A glyph that would reach past the right edge with its padding starts a new row, size.cy + 1
    // pixels lower.
    if (x + spacing + size.cx > w) {
      x = spacing;
      y += size.cy + 1;
    }
    // Running off the bottom reports D3DERR_MOREDATA, which AtlasPlanChoose reads as an atlas that
    // is too small.
    if (y + size.cy > h) return D3DERR_MOREDATA;
    if (coords) {
      ExtTextOutA(dc, x, y, ETO_OPAQUE, nullptr, &ch, 1, nullptr);
      float* g = coords[c - BitmapFont::kFirstChar];
      // Coordinates are fractions of the atlas and include the padding. With spacing 5 and width
      // 128, a first glyph 8 wide at x 5 spans u from 0 to 18/128.
      g[0] = static_cast<float>(x - spacing) / width;
      g[1] = static_cast<float>(y) / height;
      g[2] = static_cast<float>(x + size.cx + spacing) / width;
      g[3] = static_cast<float>(y + size.cy) / height;
    }
    // The next glyph starts past this glyph and both paddings: 5 + 8 + 10 = 23.
    x += size.cx + 2 * spacing;
  }
  return S_OK;
}

// Carries the GdiFont and the font settings through the void* context of AtlasPlanChoose to
// MeasureAt.
struct MeasureContext {
  GdiFont* gdi;
  const char* face;
  int32_t height;
  uint32_t flags;
};

// Remakes the font at `scale` and lays out a size x size atlas without painting anything.
HRESULT MeasureAt(void* context, float scale, uint32_t size) {
  auto* m = static_cast<MeasureContext*>(context);
  const HRESULT hr = m->gdi->Make(m->face, m->height, m->flags, scale);
  if (FAILED(hr)) return hr;
  return GlyphsPlace(m->gdi->Dc(), size, size, nullptr, nullptr);
}

// A 32-bit top-down DIB section selected into a DC for painting.
class GlyphCanvas {
 public:
  // The negative height makes the DIB top-down, so row y starts width texels into the bits, which
  // is how InitDeviceObjects reads it. If the DIB cannot be made, bits_ stays null.
  GlyphCanvas(HDC dc, uint32_t width, uint32_t height) : dc_(dc) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_) return;
    bits_ = static_cast<const uint32_t*>(bits);
    old_ = SelectObject(dc, bitmap_);
  }
  // The old bitmap goes back into the DC before the DIB is deleted.
  ~GlyphCanvas() {
    if (old_) SelectObject(dc_, old_);
    if (bitmap_) DeleteObject(bitmap_);
  }
  GlyphCanvas(const GlyphCanvas&) = delete;
  GlyphCanvas& operator=(const GlyphCanvas&) = delete;

  const uint32_t* Bits() const { return bits_; }

 private:
  HDC dc_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  const uint32_t* bits_ = nullptr;
};

}  // namespace

// Doubles the square size from 128 until the glyphs fit at scale 1. If that size passes max_width,
// it clamps to max_width and shrinks the font. For example, fitting at 512 with max_width 256
// tries scale 0.5, then 0.45, then 0.405, and so on, at most 64 times.
AtlasPlan AtlasPlanChoose(uint32_t max_width, AtlasMeasureFn measure, void* context) {
  // No device offers textures this large; stops the doubling for a font that
  // never fits.
  constexpr uint32_t kLargest = 1u << 16;
  constexpr int kScaleAttempts = 64;
  AtlasPlan plan{128, 1.0f, S_OK};
  HRESULT hr;
  while ((hr = measure(context, 1.0f, plan.size)) == D3DERR_MOREDATA && plan.size < kLargest)
    plan.size *= 2;
  // A measuring failure other than "too small" ends the plan with that code.
  if (FAILED(hr) && hr != D3DERR_MOREDATA) {
    plan.result = hr;
    return plan;
  }
  // A size within max_width ends the plan at scale 1 with the last measurement's result.
  if (plan.size <= max_width) {
    plan.result = hr;
    return plan;
  }
  const uint32_t wanted = plan.size;
  plan.size = max_width;
  plan.scale = static_cast<float>(max_width) / static_cast<float>(wanted);
  for (int attempt = 0; attempt < kScaleAttempts; ++attempt) {
    hr = measure(context, plan.scale, plan.size);
    if (hr != D3DERR_MOREDATA) {
      plan.result = hr;
      return plan;
    }
    plan.scale *= 0.9f;
  }
  plan.result = D3DERR_MOREDATA;
  return plan;
}

// A null face becomes an empty name. strncpy leaves no terminator on a long face, so the last byte
// is set by hand.
BitmapFont::BitmapFont(const char* face, int32_t height, uint32_t flags)
    : height_(height), flags_(flags) {
  std::strncpy(face_, face ? face : "", sizeof(face_) - 1);
  face_[sizeof(face_) - 1] = '\0';
}

BitmapFont::~BitmapFont() { Destroy(); }

// Returns the left, top, right and bottom texture coordinates for characters 32 to 126, and null
// outside that range.
const float* BitmapFont::GlyphCoords(int c) const {
  if (c < kFirstChar || c > kLastChar) return nullptr;
  return glyphs_[c - kFirstChar];
}

// The order matters. The plan is measured first without painting, the font is made at the chosen
// scale, and only then are the texture and canvas created at the planned size.
HRESULT BitmapFont::InitDeviceObjects(IDirect3DDevice9* device) {
  ComRelease(texture_);  // a second initialise replaces the atlas
  text_scale_ = 1.0f;
  device_ = device;
  if (!device_) return D3DERR_INVALIDCALL;

  D3DCAPS9 caps;
  HRESULT hr = device_->GetDeviceCaps(&caps);
  if (FAILED(hr)) return hr;

  // gdi is declared before canvas, so the canvas is destroyed first and gives the DC back its old
  // bitmap before the DC is deleted.
  GdiFont gdi;
  MeasureContext measure{&gdi, face_, height_, flags_};
  const AtlasPlan plan = AtlasPlanChoose(caps.MaxTextureWidth, MeasureAt, &measure);
  if (FAILED(plan.result)) return plan.result;
  tex_width_ = tex_height_ = plan.size;
  text_scale_ = plan.scale;
  // Make runs once more at the plan's scale, so the font selected for painting matches the plan.
  hr = gdi.Make(face_, height_, flags_, text_scale_);
  if (FAILED(hr)) return hr;

  // A4R4G4B4 uses 16 bits per texel. The managed pool lets the texture survive a device reset, so
  // only DeleteDeviceObjects or a new InitDeviceObjects frees it.
  hr = device_->CreateTexture(tex_width_, tex_height_, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                              &texture_, nullptr);
  if (FAILED(hr)) return hr;

  GlyphCanvas canvas(gdi.Dc(), tex_width_, tex_height_);
  if (!canvas.Bits()) return E_FAIL;
  // White glyphs are drawn on black, aligned top-left at the x and y that GlyphsPlace passes.
  SetTextColor(gdi.Dc(), RGB(255, 255, 255));
  SetBkColor(gdi.Dc(), RGB(0, 0, 0));
  SetTextAlign(gdi.Dc(), TA_TOP | TA_LEFT);
  hr = GlyphsPlace(gdi.Dc(), tex_width_, tex_height_, glyphs_, &spacing_);
  if (FAILED(hr)) return hr;
  // GdiFlush makes GDI finish drawing into the DIB before its bits are read.
  GdiFlush();

  D3DLOCKED_RECT locked;
  hr = texture_->LockRect(0, &locked, nullptr, 0);
  if (FAILED(hr)) return hr;
  const uint32_t* src = canvas.Bits();
  for (uint32_t y = 0; y < tex_height_; ++y) {
    // Destination rows step by locked.Pitch, which may exceed the row width; source rows are
    // tex_width_ texels apart.
    auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
    for (uint32_t x = 0; x < tex_width_; ++x) row[x] = GlyphTexel(src[y * tex_width_ + x]);
  }
  texture_->UnlockRect(0);
  return S_OK;
}

// Calls made between BeginStateBlock and EndStateBlock are recorded into *out, and depth testing
// follows the kDepthTest flag.
HRESULT BitmapFont::StateBlockRecord(IDirect3DStateBlock9** out) {
  HRESULT hr = device_->BeginStateBlock();
  if (FAILED(hr)) return hr;
  IDirect3DDevice9* d = device_;
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  // The alpha test drops pixels whose alpha is below 8.
  d->SetRenderState(D3DRS_ALPHAREF, 0x08);
  d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  d->SetRenderState(D3DRS_ZENABLE, (flags_ & kDepthTest) ? D3DZB_TRUE : D3DZB_FALSE);
  d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  d->SetRenderState(D3DRS_CLIPPING, TRUE);
  d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
  d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  d->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_FOGENABLE, FALSE);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                                                D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA);
  // Colour and alpha are the texture times the vertex diffuse, so the vertex colour tints and
  // fades the glyphs.
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  // Point sampling reads single texels without blending in their neighbours.
  d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  return d->EndStateBlock(out);
}

HRESULT BitmapFont::RestoreDeviceObjects() {
  // The vertex buffer and state blocks must not outlive a device reset. InvalidateDeviceObjects
  // frees them, and this method makes them again.
  InvalidateDeviceObjects();  // a second restore replaces, never leaks
  if (!device_) return D3DERR_INVALIDCALL;
  // The buffer is dynamic and write-only, sized by kVertexBufferBytes. On a failure here or below,
  // objects already made stay for the next InvalidateDeviceObjects to release.
  HRESULT hr = device_->CreateVertexBuffer(kVertexBufferBytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                           0, D3DPOOL_DEFAULT, &vertex_buffer_, nullptr);
  if (FAILED(hr)) return hr;
  // One block holds the caller's states while text is drawn, the other the
  // drawing states; both start as the same recording.
  hr = StateBlockRecord(&saved_state_);
  if (FAILED(hr)) return hr;
  return StateBlockRecord(&draw_state_);
}

HRESULT BitmapFont::InvalidateDeviceObjects() {
  ComRelease(vertex_buffer_);
  ComRelease(saved_state_);
  ComRelease(draw_state_);
  return S_OK;
}

// Clearing device_ makes a later RestoreDeviceObjects fail with D3DERR_INVALIDCALL until
// InitDeviceObjects runs again.
HRESULT BitmapFont::DeleteDeviceObjects() {
  ComRelease(texture_);
  device_ = nullptr;
  return S_OK;
}

// Undoes both phases in reverse order: the restored objects first, then the texture and the device
// pointer.
void BitmapFont::Destroy() {
  InvalidateDeviceObjects();
  DeleteDeviceObjects();
}

}  // namespace KXL
