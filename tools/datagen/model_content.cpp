/*
 * Writes the humanoid sample models as KXP files, each followed by one or more 128 x 128 BMP
 * textures whose pixels HumanoidTexel computes from four band colours. ModelWrite makes the
 * model's folder and writes the model; TextureWrite fills a row-major pixel array and writes it.
 * Each public function chains its writes with &&, so it stops at the first failed write and
 * returns false.
 */
#include "model_content.h"

#include <direct.h>

#include <cstdint>
#include <string>
#include <vector>

#include "humanoid.h"
#include "support/byte_writer.h"
#include "support/image_fixtures.h"
#include "support/kxp_writer.h"

namespace datagen {
namespace {

constexpr uint32_t kTextureSize = 128;

bool TextureWrite(const std::string& path, const uint32_t band_colours[4]) {
  std::vector<uint32_t> pixels(size_t(kTextureSize) * kTextureSize);
  for (uint32_t y = 0; y < kTextureSize; ++y) {
    for (uint32_t x = 0; x < kTextureSize; ++x) {
      // Row-major index: for example, (x 5, y 2) lands at 2 * 128 + 5 = 261. The top byte is set
      // to 0xff above the 24-bit colour.
      pixels[size_t(y) * kTextureSize + x] = 0xff000000u | HumanoidTexel(band_colours, kTextureSize, x, y);
    }
  }
  return kxtest::FileWrite(path.c_str(), kxtest::BmpFile24(int(kTextureSize), int(kTextureSize), pixels));
}

bool ModelWrite(const std::string& folder, const std::string& file, const HumanoidStyle& style) {
  _mkdir(folder.c_str());
  return kxtest::FileWrite((folder + "\\" + file).c_str(), kxtest::KxpFile(HumanoidModel(style)));
}

}  // namespace

bool WomanContentWrite() {
  // Clothes, legs, skin, hair.
  const uint32_t colours[4] = {0xc83c5a, 0x3c468c, 0xf0c8aa, 0x784b28};
  // The model is written first because its ModelWrite makes the folder the texture goes into.
  return ModelWrite("Morvix_2006", "woman.KXP", WomanStyle()) && TextureWrite("Morvix_2006\\woman.bmp", colours);
}

bool KelvanContentWrite() {
  const uint32_t body[4] = {0x3c8c5a, 0x5a50a0, 0x96c878, 0xc85a28};
  const uint32_t head[4] = {0x3c8c5a, 0x5a50a0, 0xa0d28c, 0xdc7832};
  return ModelWrite("Morvix_2005", "ケルバン.KXP", KelvanStyle()) &&
         TextureWrite("Morvix_2005\\kelvan.bmp", body) && TextureWrite("Morvix_2005\\kelvan_head.bmp", head);
}

}  // namespace datagen
