// PSD parsing (raw and PackBits) and the conversion of its rows to texels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/texture/psd_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KXL::PsdImage image;
  if (KXL::PsdParse(data, size, &image) != KXL::ImageParse::Ok) return 0;
  std::vector<uint8_t> row(size_t(image.Width) * 4);
  for (int32_t y = 0; y < image.Height; ++y) KXL::PsdRow(image, y, row.data());
  return 0;
}
