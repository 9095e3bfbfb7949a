#include "ground_content.h"

#include <direct.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "image_out.h"
#include "support/byte_writer.h"
#include "support/image_fixtures.h"
#include "support/x_writer.h"

namespace datagen {
namespace {

constexpr int kTile = 256;       // the pictures' size
constexpr int kBlockW = 64;      // a block, four to a row
constexpr int kBlockH = 32;      // eight rows, every other one shifted half a block
constexpr float kJoint = 2.5f;   // half the joint's width
constexpr float kSlope = 6.0f;   // the bevel from the joint up to the top

constexpr int kQuads = 20;        // a side
constexpr double kHalfSide = 50;  // units
constexpr double kRepeat = 10;    // units per picture

int Wrap(int v, int n) { return ((v % n) + n) % n; }

// The block holding pixel (x, y), and the pixel's distance to its nearest
// edge.
void BlockAt(int x, int y, int* column, int* row, float* edge) {
  y = Wrap(y, kTile);
  *row = y / kBlockH;
  const int shifted = Wrap(x + (*row % 2) * (kBlockW / 2), kTile);
  *column = shifted / kBlockW;
  const float fx = float(shifted % kBlockW) + 0.5f;
  const float fy = float(y % kBlockH) + 0.5f;
  *edge = std::min(std::min(fx, float(kBlockW) - fx), std::min(fy, float(kBlockH) - fy));
}

// A grey-brown of its own for each block.
uint32_t BlockColour(int column, int row) {
  const uint32_t hash = uint32_t(column * 73 + row * 151) % 97;
  const uint32_t base = 120 + hash % 60;
  return (base + 18) << 16 | (base + 6) << 8 | (base - 10);
}

uint32_t PictureTexel(uint32_t x, uint32_t y) {
  int column, row;
  float edge;
  BlockAt(int(x), int(y), &column, &row, &edge);
  if (edge < kJoint) return 0x463c32;  // the joint
  const uint32_t c = BlockColour(column, row);
  // A little grain on the stone.
  const int grain = int((x * 7 + y * 13) % 11) - 5;
  auto channel = [grain](uint32_t v) { return uint32_t(std::clamp(int(v) + grain, 0, 255)); };
  return channel(c >> 16 & 0xff) << 16 | channel(c >> 8 & 0xff) << 8 | channel(c & 0xff);
}

// Height of the relief at pixel (x, y): 1 on the middle of a block, sloping
// to 0 in the joints.
float GroundHeight(int x, int y) {
  int column, row;
  float edge;
  BlockAt(x, y, &column, &row, &edge);
  return std::clamp((edge - kJoint) / kSlope, 0.0f, 1.0f);
}

// The relief's normal, n x 0.5 + 0.5 in r, g, b: x along the picture's u, y
// along v, z out of the ground.
uint32_t NormalTexel(int x, int y) {
  const float dx = GroundHeight(x + 1, y) - GroundHeight(x - 1, y);
  const float dy = GroundHeight(x, y + 1) - GroundHeight(x, y - 1);
  const float strength = 3.0f;
  float nx = -dx * strength, ny = -dy * strength, nz = 1.0f;
  const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
  nx /= length;
  ny /= length;
  nz /= length;
  auto byte = [](float v) { return uint32_t(std::lround((v * 0.5f + 0.5f) * 255.0f)); };
  return 0xff000000u | byte(nx) << 16 | byte(ny) << 8 | byte(nz);
}

// The square facing up (+y), each quad as two triangles wound clockwise seen
// from above, with one plain material and no texture file: the effect gets
// its pictures from the library.
kxtest::XMeshFile GroundMesh() {
  kxtest::XMeshFile mesh;
  const int n = kQuads + 1;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double x = -kHalfSide + 2 * kHalfSide * i / kQuads;
      const double z = -kHalfSide + 2 * kHalfSide * j / kQuads;
      mesh.positions.push_back({x, 0, z});
      mesh.normals.push_back({0, 1, 0});
      mesh.uvs.push_back({(x + kHalfSide) / kRepeat, (kHalfSide - z) / kRepeat});
    }
  for (int j = 0; j < kQuads; ++j)
    for (int i = 0; i < kQuads; ++i) {
      const int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
      mesh.faces.push_back({a, c, d});
      mesh.faces.push_back({a, d, b});
    }
  mesh.materials = std::vector<kxtest::XMaterialEntry>{{{1, 1, 1, 1}, ""}};
  return mesh;
}

}  // namespace

bool GroundContentWrite() {
  _mkdir("BumpGround");
  std::vector<uint32_t> normals(size_t(kTile) * kTile);
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) normals[size_t(y) * kTile + x] = NormalTexel(x, y);
  return kxtest::FileWrite("BumpGround\\BumpGround.x", kxtest::XBytes(GroundMesh())) &&
         kxtest::FileWrite("BumpGround\\BumpGroundNormal.tga", kxtest::TgaFile24(kTile, kTile, normals)) &&
         JpegWrite("BumpGround\\BumpGround.jpg", kTile, kTile, PictureTexel);
}

}  // namespace datagen
