// The overlay pass: the 2D layers over the 3D frame, the program's UserDraw,
// the queued screen text with the movie's subtitles, and the fade.
#include "core/system/lib_scene.h"
#include "render/overlay.h"

#include <cstdarg>
#include <cstring>

#include "core/display/device.h"
#include "core/display/device_resource.h"
#include "core/system/utilities.h"
#include "kxlib/hooks.h"
#include "kxlib/kx.h"
#include "render/draw_buffers_device.h"
#include "render/draw_rules.h"
#include "render/immediate_draw.h"
#include "render/overlay_2d.h"
#include "render/render_hooks.h"

namespace KXL {

namespace {

constexpr DWORD kTextFormat = DT_NOCLIP | DT_NOPREFIX;  // 0x900
constexpr float kSubtitleSize = 2.0f;
constexpr int32_t kSubtitleY = 640;

ID3DXFont* g_font = nullptr;
float g_font_size = 0.0f;
uint32_t g_font_makes = 0;

std::vector<TextEntry>& Queue() {
  static std::vector<TextEntry>* const queue = new std::vector<TextEntry>();
  return *queue;
}

// A base-screen position in back-buffer pixels for text.
POINT TextPosition(int32_t x, int32_t y) {
  if (KX.ScreenScaleOn != 1) return POINT{x, y};
  return POINT{ScreenCoordScale(x, KX.WindowWidthGet(), BaseScreenWidth),
               ScreenCoordScale(y, KX.WindowHeightGet(), BaseScreenHeight)};
}

void TextOut(const char* text, POINT at, D3DCOLOR colour) {
  RECT rect = {at.x, at.y, 0, 0};
  g_font->DrawTextA(nullptr, text, -1, &rect, kTextFormat, colour);
}

// One line per subtitle track that has keys (null: the track shows nothing
// now), centred at the bottom in the subtitle size.
void SubtitlesDraw(const std::vector<const char*>& lines) {
  for (const char* text : lines) {
    if (g_font_size != kSubtitleSize) KX.TextFontCreate(kSubtitleSize);
    if (!g_font) return;
    if (!text) continue;
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    TextOut(text, TextPosition(640 - 8 * length, kSubtitleY), D3DCOLOR_ARGB(255, 255, 255, 255));
  }
}

void FadeDraw() {
  const int c = FadeAlpha(Light.FadeLevel);
  if (c <= 0) return;
  KX.TextureStageSet(-1);
  KX.QuadDraw(0, 0, 0, 0, 0, c, 0.01f, 0.01f, BaseScreenWidth, 0, 0, 0, 0, c, 0.99f, 0.01f,
              BaseScreenWidth, BaseScreenHeight, 0, 0, 0, c, 0.99f, 0.99f, 0, BaseScreenHeight, 0,
              0, 0, c, 0.01f, 0.99f);
}

}  // namespace

void ScreenTextFontRelease() {
  if (g_font) g_font->Release();
  g_font = nullptr;
}

namespace {

// The utility library's font holds default-pool objects: it goes before every
// reset and with the device, and the next text of a frame makes it again.
struct ScreenTextFontFollow : DeviceResource {
  void DeviceInvalidate() override { ScreenTextFontRelease(); }
  void DeviceDestroy() override { ScreenTextFontRelease(); }
};

}  // namespace

DeviceResource& ScreenTextFontResource() {
  static ScreenTextFontFollow* const resource = new ScreenTextFontFollow();
  return *resource;
}

ID3DXFont* ScreenTextFontGet() { return g_font; }
float ScreenTextFontSize() { return g_font_size; }
uint32_t ScreenTextFontMakes() { return g_font_makes; }
const std::vector<TextEntry>& ScreenTextQueue() { return Queue(); }

void TextApi::TextDraw(int x, int y, const char* format, ...) {
  if (!KX.UpdateAllowed()) return;
  TextEntry entry;
  va_list args;
  va_start(args, format);
  TextEntryFormat(&entry, format, args);
  va_end(args);
  entry.x = x;
  entry.y = y;
  entry.r = TextColor[0];
  entry.g = TextColor[1];
  entry.b = TextColor[2];
  entry.a = TextColor[3];
  entry.Size = KX.TextScale;
  Queue().push_back(entry);
}

void TextApi::TextFontCreate(float size) {
  g_font_size = size;
  if (KX.ScreenScaleOn == 1) {
    KX.ScreenScaleX = static_cast<float>(KX.WindowWidthGet()) / static_cast<float>(BaseScreenWidth);
    KX.ScreenScaleY = static_cast<float>(KX.WindowHeightGet()) / static_cast<float>(BaseScreenHeight);
  } else {
    KX.ScreenScaleX = KX.ScreenScaleY = 1.0f;
  }
  ScreenTextFontRelease();
  if (!Device) return;
  ++g_font_makes;
  const INT height = static_cast<INT>(KX.ScreenScaleX * 21.0f * size);
  // When the utility library refuses the font, g_font stays null and the text
  // of the frame is skipped.
  if (FAILED(D3DXCreateFontA(Device, height, 0, FW_NORMAL, 1, FALSE, SHIFTJIS_CHARSET,
                             OUT_TT_PRECIS, PROOF_QUALITY, FIXED_PITCH | FF_MODERN, "ＭＳ 明朝",
                             &g_font))) {
    g_font = nullptr;
  }
}

void TextQueueDraw() {
  ImmediateFlush();  // text lies over what was drawn before it
  // The utility library's font fails badly on a lost device (its glyph
  // textures cannot be made): nothing of it is made or drawn then, and the
  // frame's text is dropped, as the frame itself will not be presented.
  std::vector<const char*> subtitle_lines;
  const auto subtitles_get = RenderHooksGet().SubtitlesGet;
  const bool subtitles = subtitles_get && subtitles_get(&subtitle_lines);
  const bool font_work = !g_font || !Queue().empty() || subtitles;
  if (font_work && Device && Device->TestCooperativeLevel() != D3D_OK) {
    Queue().clear();
    return;
  }
  if (!g_font) KX.TextFontCreate(g_font_size);
  for (const TextEntry& entry : Queue()) {
    if (entry.Size != g_font_size) KX.TextFontCreate(entry.Size);
    if (g_font_size <= 0.0f || !g_font) continue;
    TextOut(entry.Text, TextPosition(entry.x, entry.y),
            D3DCOLOR_ARGB(entry.a & 0xff, entry.r & 0xff, entry.g & 0xff, entry.b & 0xff));
  }
  if (subtitles) SubtitlesDraw(subtitle_lines);
  Queue().clear();
}

void OverlayDraw() {
  if (!Device) return;
  ImmediateFlush();
  Device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_NONE);
  Device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_NONE);
  RendererGet().polygon_count += KxbPolygonDraw();
  Obj2DrawAllLayer();
  if (const auto movie_images = RenderHooksGet().MovieImagesDraw) movie_images();
  EffectSpriteDraw();
  ParticlesDrawLayer();
  ImmediateFlush();  // the layers set textures and blend states of their own
  KX.TextureStageSet(-1);
  UserDraw();
  TextQueueDraw();
  FadeDraw();
  ImmediateFlush();
}

}  // namespace KXL
