// PNG files of the project's pictures (the smoke runs' and `./kx run`'s):
// 8-bit RGB, each row with the filter that suits it best, compressed by
// zlib. Platform-free.
#pragma once

#include <cstdint>
#include <vector>

namespace kxpicture {

// The file's bytes for a `width` x `height` picture whose pixels are given
// top row first as 0xXXRRGGBB (the top byte is ignored). Empty when a side
// is 0 or the picture is too large for one file's compression.
std::vector<uint8_t> PngEncode(uint32_t width, uint32_t height, const uint32_t* pixels);

}  // namespace kxpicture
