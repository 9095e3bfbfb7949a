// The arithmetic of immediate drawing and of the frame, apart from the device:
// colour packing, base-screen scaling, quad and rotated-texture corners, the
// fade's alpha, the frame's screen-cull bounds and the layout viewport.
// Platform-free.
#pragma once

#include <cstdint>

#include "kxlib/draw.h"
#include "kxlib/math.h"

namespace KXL {

// ARGB from ints of which the low 8 bits count.
uint32_t ColorPack(int r, int g, int b, int a);

// A 2D vertex at base-screen (x, y) times the screen scale (no half-pixel
// offset), z 0, rhw 1.
ScreenVertex ScreenVertexMake(int x, int y, float scale_x, float scale_y, uint32_t color, float u,
                              float v);

// The two triangles (0, 1, 2) and (0, 2, 3) of a quad's fan, as a list.
void QuadTriangles(const ScreenVertex quad[4], ScreenVertex out[6]);

// Corners (in fan order) of a w x h rectangle scaled by (sx, sy), turned by
// `degrees` (clockwise with y downward) about its centre (cx, cy): each
// corner offset (px, py) becomes (cx + trunc(px cos - py sin), cy +
// trunc(px sin + py cos)). xy receives x1, y1, ..., x4, y4.
void RotatedCorners(int cx, int cy, double w, double h, double sx, double sy, double degrees,
                    int xy[8]);

// Alpha of the black fade quad for a fade level (1 = clear, 0 = black):
// 255 - trunc(level x 255); the quad is drawn only when it is above 0.
int FadeAlpha(float level);

// The frame's screen cull of an object whose position projects to `at`
// (pixels, and the clip-space depth in z): hidden beyond the depth range
// -5..500, left of -128, right of width + 128 or above -64; bounds are
// visible. ScreenCullBelow is the second test, of the point 5 units above the
// object: hidden when its y lies below height + 64.
bool ScreenCullOutside(const Vec3& at, int width);
bool ScreenCullBelow(const Vec3& above, int height);

struct LayoutViewport {
  int32_t X, Y, Width, Height;
};
// The viewport of a screen-layout kind: 20 and 23 centre 1280 x 720 in the
// window, 24 places 640 x 480 on the monitor moved by the pan; false for any
// other kind (the viewport is left alone). A rectangle reaching outside the
// window keeps only its part inside it.
bool LayoutViewportGet(int32_t kind, int32_t window_width, int32_t window_height,
                       int32_t screen_width, int32_t screen_height, float pan_x, float pan_y,
                       LayoutViewport* out);

// A base-screen coordinate scaled to a back-buffer size: trunc(v x size /
// base), the product in integers and the division in floating point.
int32_t ScreenCoordScale(int32_t v, int32_t size, int32_t base);

}  // namespace KXL
