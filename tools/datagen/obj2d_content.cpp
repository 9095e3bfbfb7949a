#include "obj2d_content.h"

#include <direct.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "datagen/image_out.h"
#include "datagen/mesh_builder.h"
#include "support/byte_writer.h"
#include "support/kxa_writer.h"

namespace datagen {
namespace {

using kxtest::FileWrite;

constexpr char kFolder[] = "2D\\KXA_オブジェクト";

// Pictures are drawn as shapes: a pixel's distance inside the shape's edge
// decides whether it is outline, bevel or flat colour. Outside every shape
// the picture is pure black, which the texture loader makes transparent.
bool PictureWrite(const char* name, uint32_t w, uint32_t h, const PixelFn& pixel) {
  return Bmp24Write((std::string(kFolder) + "\\" + name).c_str(), w, h, pixel);
}

uint32_t Tint(uint32_t rgb, float factor) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const float c = float((rgb >> shift) & 0xff) * factor;
    out |= uint32_t(std::min(255.0f, std::max(1.0f, c))) << shift;
  }
  return out;
}

// A shape's pixel: `inside` is how far (pixels) the point lies inside the
// edge, (nx, ny) the edge's outward direction there. A dark outline, then a
// bevel lit from the upper left, then the flat colour.
uint32_t ShapePixel(uint32_t colour, float inside, float nx, float ny) {
  if (inside < 0) return 0;
  if (inside < 1.5f) return Tint(colour, 0.3f);
  if (inside < 5) return Tint(colour, 1.0f - 0.35f * (nx + ny));
  return colour;
}

// A gear of `teeth` square teeth filling a size x size picture, turning
// about its middle: flat at its hub, so the middle keeps its colour however
// it turns.
uint32_t GearPixel(uint32_t colour, uint32_t size, int teeth, uint32_t x, uint32_t y) {
  const float c = float(size) / 2 - 0.5f, dx = float(x) - c, dy = float(y) - c;
  const float r = std::sqrt(dx * dx + dy * dy), outer = float(size) / 2 - 1;
  const float phase = std::atan2(dy, dx) * float(teeth) / (2 * kPi), root = outer * 0.74f;
  const float turn = phase - std::floor(phase);  // teeth over the first 55 % of each step
  float inside = root - r;
  if (turn < 0.55f && r > root - 2) {
    // On a tooth: inside its top and both flanks.
    const float flank = std::min(turn, 0.55f - turn) * 2 * kPi * r / float(teeth);
    inside = std::max(inside, std::min(outer - r, flank));
  }
  if (r > 1 && std::fabs(r - outer * 0.3f) < 1.0f) return Tint(colour, 0.55f);  // the hub's rim
  return ShapePixel(colour, inside, r > 0 ? dx / r : 0, r > 0 ? dy / r : 0);
}

// How far (x, y) lies inside a rounded rectangle, and the edge's outward
// direction there.
float RoundedInside(float x, float y, float x0, float y0, float x1, float y1, float radius, float* nx, float* ny) {
  const float cx = std::min(std::max(x, x0 + radius), x1 - radius), cy = std::min(std::max(y, y0 + radius), y1 - radius);
  const float dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy);
  if (d > 0) {
    *nx = dx / d;
    *ny = dy / d;
    return radius - d;
  }
  // Within the straight part: the nearest side.
  const float to[4] = {x - x0, x1 - x, y - y0, y1 - y};
  const int side = int(std::min_element(to, to + 4) - to);
  *nx = side == 0 ? -1.0f : side == 1 ? 1.0f : 0.0f;
  *ny = side == 2 ? -1.0f : side == 3 ? 1.0f : 0.0f;
  return radius + to[side];
}

// The figure's body: a rounded box with a face in its upper half; below the
// face it is flat, so its middle keeps the root colour.
uint32_t RobotPixel(uint32_t x, uint32_t y) {
  const float px = float(x) + 0.5f, py = float(y) + 0.5f;
  for (float eye_x : {22.0f, 42.0f}) {
    const float dx = px - eye_x, dy = py - 20, d = std::sqrt(dx * dx + dy * dy);
    if (d < 2.5f) return 0x102040u;
    if (d < 5.5f) return 0xf4f4f4u;
    if (d < 6.5f) return 0x102040u;
  }
  if (py >= 27 && py < 30 && px >= 24 && px < 40) return 0x102040u;  // the mouth
  if (px >= 30 && px < 34 && py < 6) return Tint(kObj2dRootColour, 0.3f);  // the antenna
  float nx = 0, ny = 0;
  const float inside = RoundedInside(px, py, 4, 6, 60, 60, 10, &nx, &ny);
  return ShapePixel(kObj2dRootColour, inside, nx, ny);
}

// An arm on the left half of a 64 x 16 picture: it hangs from the picture's
// middle (the shoulder, which the part turns about), the hand at its far end.
// `mirrored` puts it on the right half instead.
uint32_t ArmPixel(bool mirrored, uint32_t x, uint32_t y) {
  const float px = mirrored ? 63.5f - float(x) : float(x) + 0.5f, py = float(y) + 0.5f;
  const uint32_t colour = 0xf0c83cu;
  const float hx = px - 8, hy = py - 8, hand = std::sqrt(hx * hx + hy * hy);
  if (hand < 7.5f) return ShapePixel(colour, 7.5f - hand, hx / (hand + 1e-6f), hy / (hand + 1e-6f));
  float nx = 0, ny = 0;
  const float inside = RoundedInside(px, py, 8, 3, 34, 13, 5, &nx, &ny);
  return ShapePixel(colour, inside, mirrored ? -nx : nx, ny);
}

kxtest::KxaKey Key(int32_t frame, float x, float y, float angle, int32_t texture) {
  kxtest::KxaKey k;
  k.frame = frame;
  k.x = x;
  k.y = y;
  k.angle = angle;
  k.texture = texture;
  return k;
}

kxtest::KxaPart Part(const char* name, int32_t parent, std::vector<kxtest::KxaKey> keys) {
  kxtest::KxaPart p;
  p.name = name;
  p.parent = parent;
  p.lists.push_back({std::move(keys), {}});
  return p;
}

// Version 2004000: a little robot whose arms swing at its shoulders. The
// centres become half of each picture, so every part turns about its
// middle: the arms' pictures have the shoulder there.
bool FigureWrite() {
  kxtest::KxaFile f;
  f.version = 2004000;
  f.textures = {{"robot.bmp", 0, 0}, {"arm_l.bmp", 0, 0}, {"arm_r.bmp", 0, 0}};
  f.motions = {{1, "腕振り", 60}};
  f.parts = {Part("", 0, {Key(0, 0, 0, 0, 0)}),
             Part("", 1, {Key(0, -26, 4, -25, 1), Key(30, -26, 4, 25, 1)}),
             Part("", 1, {Key(0, 26, 4, 25, 2), Key(30, 26, 4, -25, 2)})};
  return PictureWrite("robot.bmp", 64, 64, RobotPixel) &&
         PictureWrite("arm_l.bmp", 64, 16, [](uint32_t x, uint32_t y) { return ArmPixel(false, x, y); }) &&
         PictureWrite("arm_r.bmp", 64, 16, [](uint32_t x, uint32_t y) { return ArmPixel(true, x, y); }) &&
         FileWrite((std::string(kFolder) + "\\2004.KXA").c_str(), kxtest::KxaBytes(f));
}

// Version 2004050: a chain of gears 親 <- 子 <- 孫. The parent turns about
// its own centre, so the pixel under the object's position keeps its
// colour; the child and the grandchild swing further out.
bool ChainWrite() {
  kxtest::KxaFile f;
  f.version = 2004050;
  f.textures = {{"oya.bmp", 32, 32}, {"ko.bmp", 20, 20}, {"mago.bmp", 12, 12}};
  f.motions = {{1, "回転", 60}};
  kxtest::KxaKey grand_small = Key(0, 48, 0, 0, 2), grand_large = Key(30, 48, 0, 90, 2);
  grand_large.scale_x = grand_large.scale_y = 1.5f;
  f.parts = {Part("親", 0, {Key(0, 0, 0, 0, 0), Key(20, 0, 0, 120, 0), Key(40, 0, 0, 240, 0)}),
             Part("子", 1, {Key(0, 72, 0, 0, 1), Key(30, 72, 0, -90, 1)}),
             Part("孫", 2, {grand_small, grand_large})};
  const auto gear = [](const char* name, uint32_t colour, uint32_t size, int teeth) {
    return PictureWrite(name, size, size, [=](uint32_t x, uint32_t y) { return GearPixel(colour, size, teeth, x, y); });
  };
  return gear("oya.bmp", kObj2dParentColour, 64, 9) && gear("ko.bmp", 0x3cdc3c, 40, 7) &&
         gear("mago.bmp", 0x3c3cdc, 24, 5) &&
         FileWrite((std::string(kFolder) + "\\親子.KXA").c_str(), kxtest::KxaBytes(f));
}

}  // namespace

bool Obj2dContentWrite() {
  _mkdir("2D");
  _mkdir(kFolder);
  return FigureWrite() && ChainWrite();
}

}  // namespace datagen
