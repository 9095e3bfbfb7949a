// The library's one way of reading a file into memory for its readers
// (textures, sounds, and every later file format): one size cap, and one log
// line for a file that does not load.
#pragma once

#include <cstdint>
#include <vector>

namespace KXL {

// Files larger than this are not read into memory: no file the library reads
// comes near it, and a 32-bit process could not hold much more.
constexpr int64_t kFileBytesMax = 512LL * 1024 * 1024;

enum class FileRead {
  Ok,         // the whole file is in the vector
  NotOpened,  // no such file, or it cannot be opened for reading
  Failed,     // opened, but larger than kFileBytesMax, out of memory or a read error
};

// Reads the file at `path` (null: NotOpened) into `out`, which is emptied
// first. A file that shrinks while it is read keeps what was read: every
// reader is bounds-checked.
FileRead FileBytesRead(const char* path, std::vector<uint8_t>* out);

// "*** ERROR *** <file> Loadできませんでした。" in the log window: the line of
// a file that does not load.
void FileLoadErrorLog(const char* file);

}  // namespace KXL
