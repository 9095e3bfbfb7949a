/*
 * Writes draw2d_sample's three pictures into a given folder: a BMP of block letters "KX", a BMP
 * checker and a JPEG of four flat quadrants, in the header's colours. The results are combined
 * only at the end, so every file is attempted even when an earlier one fails.
 */
#include "sample_files.h"

#include <cstdint>
#include <string>

#include "image_out.h"

namespace {

// Block letters "KX" on the logo's 8-pixel grid, rows 1..6 of 8.
bool LogoInk(uint32_t x, uint32_t y) {
  const uint32_t cx = x / 8, cy = y / 8;
  if (cy < 1 || cy > 6) return false;
  if (cx == 1) return true;                                       // K's stem
  // Column 2 has ink on rows 3 and 4, and column 3 on rows 2 and 5, so the arms spread out from
  // the middle of the stem.
  if (cx == 2 || cx == 3) return cx - 1 == (cy < 4 ? 4 - cy : cy - 3);  // K's arms
  if (cx >= 4 && cx <= 6) {                                       // X
    const uint32_t d = cx - 4;
    return d * 2 == cy - 1 || d * 2 == 6 - cy || (cx == 5 && (cy == 3 || cy == 4));
  }
  return false;
}

}  // namespace

bool Draw2dFilesWrite(const char* dir) {
  const std::string folder = std::string(dir) + "/";
  const bool logo = datagen::Bmp24Write((folder + "KX.bmp").c_str(), 64, 64, [](uint32_t x, uint32_t y) {
    if (y < 4) return 0u;  // the colour key: shows what lies beneath
    return LogoInk(x, y) ? kLogoInk : kLogoGround;
  });
  const bool moyou = datagen::Bmp24Write((folder + "moyou1.bmp").c_str(), 64, 64, [](uint32_t x, uint32_t y) {
    return ((x / 16) + (y / 16)) % 2 ? kMoyouB : kMoyouA;
  });
  const bool tex = datagen::JpegWrite((folder + "tex.jpg").c_str(), 128, 128, [](uint32_t x, uint32_t y) {
    // The quadrant index is (y / 64) * 2 + x / 64: for example, (100, 10) gives 1, the top right.
    return kQuadrants[(y / 64) * 2 + x / 64];
  });
  return logo && moyou && tex;
}
