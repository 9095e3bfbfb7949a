/*
 * Pure arithmetic behind immediate 2D drawing and the frame layout: colour packing, base-screen
 * scaling, splitting quads into triangle lists, rotating rectangle corners, fade alpha,
 * screen-cull bounds and fixed-size layout viewports clipped to the window. The functions hold no
 * state and can be called in any order.
 */
#include "render/draw_rules.h"

#include <cmath>

namespace KXL {

uint32_t ColorPack(int r, int g, int b, int a) {
  // Masking each channel first keeps out-of-range input from reaching its neighbours: r 256 packs
  // as 0 and -1 as 255.
  return (static_cast<uint32_t>(a & 0xff) << 24) | (static_cast<uint32_t>(r & 0xff) << 16) |
         (static_cast<uint32_t>(g & 0xff) << 8) | static_cast<uint32_t>(b & 0xff);
}

ScreenVertex ScreenVertexMake(int x, int y, float scale_x, float scale_y, uint32_t color, float u,
                              float v) {
  return ScreenVertex{static_cast<float>(x) * scale_x, static_cast<float>(y) * scale_y, 0.0f, 1.0f,
                      color, u, v};
}

void QuadTriangles(const ScreenVertex quad[4], ScreenVertex out[6]) {
  out[0] = quad[0];
  out[1] = quad[1];
  out[2] = quad[2];
  out[3] = quad[0];
  out[4] = quad[2];
  out[5] = quad[3];
}

void RotatedCorners(int cx, int cy, double w, double h, double sx, double sy, double degrees,
                    int xy[8]) {
  const double hw = w * sx / 2.0;
  const double hh = h * sy / 2.0;
  const double offsets[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  // Degrees to radians: 90 gives pi/2, turning corner (-hw, -hh) into (hh, -hw).
  const double phi = degrees * 2.0 * 3.14159265358979323846 / 360.0;
  const double c = std::cos(phi);
  const double s = std::sin(phi);
  for (int i = 0; i < 4; ++i) {
    const double px = offsets[i][0];
    const double py = offsets[i][1];
    // trunc rounds toward zero on both sides of the centre, so -2.7 becomes -2 and 2.7 becomes 2.
    xy[2 * i] = cx + static_cast<int>(std::trunc(px * c - py * s));
    xy[2 * i + 1] = cy + static_cast<int>(std::trunc(px * s + py * c));
  }
}

// Level 0.5 gives 255 - 127 = 128; a level above 1 gives a negative alpha.
int FadeAlpha(float level) { return 255 - static_cast<int>(level * 255.0f); }

bool ScreenCullOutside(const Vec3& at, int width) {
  return at.z < -5.0f || at.z > 500.0f || at.x < -128.0f || at.x > static_cast<float>(width + 128) ||
         at.y < -64.0f;
}

bool ScreenCullBelow(const Vec3& above, int height) {
  return above.y > static_cast<float>(height + 64);
}

namespace {

// Direct3D refuses a viewport reaching outside the render target, which
// would leave the previous one in force: the rectangle keeps only its part
// inside the window.
void ViewportClip(LayoutViewport* v, int32_t window_width, int32_t window_height) {
  int32_t x0 = v->X < 0 ? 0 : v->X;
  int32_t y0 = v->Y < 0 ? 0 : v->Y;
  // Right and bottom edges are clamped to the window, left and top to 0.
  int32_t x1 = v->X + v->Width > window_width ? window_width : v->X + v->Width;
  int32_t y1 = v->Y + v->Height > window_height ? window_height : v->Y + v->Height;
  // A rectangle wholly outside collapses to zero size instead of a negative one: x 1500 and width
  // 100 in a 1280-wide window give width 0 at x 1500.
  if (x1 < x0) x1 = x0;
  if (y1 < y0) y1 = y0;
  *v = {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

bool LayoutViewportGet(int32_t kind, int32_t window_width, int32_t window_height,
                       int32_t screen_width, int32_t screen_height, float pan_x, float pan_y,
                       LayoutViewport* out) {
  // Kind 20 in a 1920 x 1080 window gives x 320 and y 180; in a 1024-wide window x is -128 and is
  // clipped to 0 with width 1024.
  if (kind == 20 || kind == 23) {
    *out = {(window_width - 1280) / 2, (window_height - 720) / 2, 1280, 720};
  } else if (kind == 24) {
    *out = {static_cast<int32_t>(static_cast<float>(screen_width - 640) * 0.5f + pan_x),
            static_cast<int32_t>(static_cast<float>(screen_height - 480) * 0.5f + pan_y), 640, 480};
  } else {
    return false;
  }
  ViewportClip(out, window_width, window_height);
  return true;
}

int32_t ScreenCoordScale(int32_t v, int32_t size, int32_t base) {
  // v 100, size 1280 and base 640 give 200; v 3, size 1 and base 2 give 1.5, truncated to 1.
  return static_cast<int32_t>(static_cast<float>(v * size) / static_cast<float>(base));
}

}  // namespace KXL
