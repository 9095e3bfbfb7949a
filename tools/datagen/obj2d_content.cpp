#include "obj2d_content.h"

#include <direct.h>

#include <string>
#include <vector>

#include "support/byte_writer.h"
#include "support/image_fixtures.h"
#include "support/kxa_writer.h"

namespace datagen {
namespace {

using kxtest::FileWrite;

constexpr char kFolder[] = "2D\\KXA_オブジェクト";

// An image of one colour. No pixel is pure black, which the texture loader
// would make transparent.
bool ImageWrite(const char* name, int w, int h, uint32_t rgb) {
  const std::vector<uint32_t> pixels(size_t(w) * h, 0xff000000u | rgb);
  return FileWrite((std::string(kFolder) + "\\" + name).c_str(), kxtest::BmpFile24(w, h, pixels));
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

// Version 2004000: a still square with two arms that swing at its sides. The
// centres become half of each image, so every part turns about its middle.
bool FigureWrite() {
  kxtest::KxaFile f;
  f.version = 2004000;
  f.textures = {{"square.bmp", 0, 0}, {"arm.bmp", 0, 0}};
  f.motions = {{1, "腕振り", 60}};
  f.parts = {Part("", 0, {Key(0, 0, 0, 0, 0)}),
             Part("", 1, {Key(0, -58, 0, -25, 1), Key(30, -58, 0, 25, 1)}),
             Part("", 1, {Key(0, 58, 0, 25, 1), Key(30, 58, 0, -25, 1)})};
  return ImageWrite("square.bmp", 64, 64, kObj2dRootColour) &&
         ImageWrite("arm.bmp", 48, 12, 0xf0c83c) &&
         FileWrite((std::string(kFolder) + "\\2004.KXA").c_str(), kxtest::KxaBytes(f));
}

// Version 2004050: a chain 親 <- 子 <- 孫. The parent turns about its own
// centre, so the pixel under the object's position keeps its colour; the
// child and the grandchild swing further out.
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
  return ImageWrite("oya.bmp", 64, 64, kObj2dParentColour) &&
         ImageWrite("ko.bmp", 40, 40, 0x3cdc3c) && ImageWrite("mago.bmp", 24, 24, 0x3c3cdc) &&
         FileWrite((std::string(kFolder) + "\\親子.KXA").c_str(), kxtest::KxaBytes(f));
}

}  // namespace

bool Obj2dContentWrite() {
  _mkdir("2D");
  _mkdir(kFolder);
  return FigureWrite() && ChainWrite();
}

}  // namespace datagen
