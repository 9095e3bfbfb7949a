/*
 * Writes shadow_sample's two KXP models, each into its own folder with a 64 x 64 BMP texture
 * beside it. The texture's pixels come from the model's texel function called with size 64. The
 * ground goes first, and && skips the pupu model if the ground fails.
 */
#include "datagen/shadow_content.h"

#include <direct.h>

#include <cstdint>
#include <string>

#include "datagen/image_out.h"
#include "datagen/shadow_models.h"
#include "support/byte_writer.h"

namespace datagen {
namespace {

constexpr uint32_t kTextureSize = 64;

bool ModelWrite(const std::string& folder, const char* file, const kxtest::KxpModel& model,
                const char* texture, uint32_t (*texel)(uint32_t, uint32_t, uint32_t)) {
  _mkdir(folder.c_str());
  return kxtest::FileWrite((folder + "\\" + file).c_str(), kxtest::KxpFile(model)) &&
         Bmp24Write((folder + "\\" + texture).c_str(), kTextureSize, kTextureSize,
                    [texel](uint32_t x, uint32_t y) { return texel(kTextureSize, x, y); });
}

}  // namespace

bool ShadowContentWrite() {
  // _mkdir makes one level only, so this parent must exist before ModelWrite makes "背景" inside it.
  _mkdir("Morvix_2005");
  return ModelWrite("Morvix_2005\\背景", "背景.KXP", GroundModel(), kGroundTexture, GroundTexel) &&
         ModelWrite("Ambertide", "pupu.KXP", PupuModel(), kPupuTexture, PupuTexel);
}

}  // namespace datagen
