/*
 * Reads a whole file into a byte vector under one size cap, and writes the log line for a file
 * that does not load.
 */
#include "core/system/file_bytes.h"

#include <cstdio>
#include <new>

#include "kxlib/kx.h"

namespace KXL {

FileRead FileBytesRead(const char* path, std::vector<uint8_t>* out) {
  out->clear();
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return FileRead::NotOpened;
  FileRead result = FileRead::Failed;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size >= 0 && size <= kFileBytesMax && std::fseek(f, 0, SEEK_SET) == 0) {
      try {
        out->resize(size_t(size));
        // Trims to what fread returned, so a file that shrank keeps only the bytes read.
        out->resize(std::fread(out->data(), 1, out->size(), f));
        if (!std::ferror(f)) result = FileRead::Ok;
      } catch (const std::bad_alloc&) {
      }
    }
  }
  std::fclose(f);
  // No partial bytes are left behind after a failure.
  if (result != FileRead::Ok) out->clear();
  return result;
}

void FileLoadErrorLog(const char* file) { KX.LogPrint("*** ERROR *** %s Loadできませんでした。", file); }

}  // namespace KXL
