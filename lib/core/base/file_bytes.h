// Reading a whole file into memory, for the readers that parse bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace KXL {

// The whole file into `out`; false when it cannot be opened or read, or is
// larger than `max_size` bytes. `opened` (optional) tells whether the file
// could at least be opened.
bool FileBytesRead(const char* path, std::vector<uint8_t>* out, long max_size,
                   bool* opened = nullptr);

}  // namespace KXL
