/*
 * Loads a whole file into a byte vector. It measures the file by seeking to its end and refuses
 * sizes outside 0..max_size before allocating.
 */
#include "core/base/file_bytes.h"

#include <cstdio>
#include <new>

namespace KXL {

bool FileBytesRead(const char* path, std::vector<uint8_t>* out, long max_size, bool* opened) {
  if (opened) *opened = false;
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  if (opened) *opened = true;
  bool ok = false;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size >= 0 && size <= max_size && std::fseek(f, 0, SEEK_SET) == 0) {
      try {
        out->resize(size_t(size));
        ok = std::fread(out->data(), 1, out->size(), f) == out->size();
      } catch (const std::bad_alloc&) {
        ok = false;
      }
    }
  }
  std::fclose(f);
  return ok;
}

}  // namespace KXL
