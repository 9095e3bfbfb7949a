// KXI parsing and the stretch over the rounded texture size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/texture/kxi_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KXL::KxiImage image;
  if (KXL::KxiParse(data, size, &image) != KXL::ImageParse::Ok) return 0;
  // The texture a loader would make, capped so one input stays fast.
  const int32_t w = KXL::TextureSizeRound(image.Width), h = KXL::TextureSizeRound(image.Height);
  if (int64_t(w) * h > 1 << 20) return 0;
  KXL::KxiStretch stretch(image, w, h);
  std::vector<uint8_t> row(size_t(w) * 4);
  for (int32_t y = 0; y < h; ++y) stretch.Row(y, row.data());
  return 0;
}
