// What the library's file readers share (the 2D animation formats KXA, KXB
// and KXE, models, movies): their result, the texts a loader shows for it,
// and the cursor they read through. Platform-free: the caller reads the file,
// shows the texts and loads the textures; the readers only turn bytes into
// records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/byte_reader.h"

namespace KXL {

// What a reader made of a file. Only Loaded, Truncated and UnreadVersion let
// the loader go on; on every other result the target record is unchanged.
enum class FormatRead {
  Loaded,         // every section read
  Truncated,      // the bytes end inside a section: the record keeps what was
                  // read before the end, every count matching its array
  UnreadVersion,  // a version between the readable ones: no reader ran and
                  // the record is unchanged
  WrongKind,      // the file does not start with the format's magic
  TooOld,         // version below the oldest readable one
  TooNew,         // version above the newest readable one
  Malformed,      // a count, length or index beyond what the format allows:
                  // the file is refused
};

// True for the results after which a loader goes on as after a good read.
inline bool FormatAccepted(FormatRead r) {
  return r == FormatRead::Loaded || r == FormatRead::Truncated || r == FormatRead::UnreadVersion;
}

// The message-box texts of one format, each a printf format with one %s for
// the path.
struct FormatTexts {
  const char* WrongKind;
  const char* TooOld;
  const char* TooNew;
};

// Log line of a loader that cannot open its file (one %s: the path).
inline constexpr char kFileOpenFailedLog[] = "%s を開くことができませんでした。";
// Log line of a file that ends early and was used as far as it went.
inline constexpr char kFileTruncatedLog[] = "%s は途中で終わっています。読み込めた所までを使います。";
// Log line of a refused file, beside the wrong-kind message box.
inline constexpr char kFileMalformedLog[] = "%s は壊れているので読み込みませんでした。";

// The message-box text for `r`, or null when no box is shown. A refused file
// gets the wrong-kind text: to the user it is not a file of this format.
const char* FormatMessageText(const FormatTexts& texts, FormatRead r);
// The log line for `r`, or null when nothing is logged.
const char* FormatLogText(FormatRead r);

// A ByteReader with a second way to stop: a value beyond what the format
// allows refuses the file, while running out of bytes only truncates it. Every
// read returns false once either has happened, so a reader is a plain
// sequence of reads that stops at the first false.
class FormatCursor {
 public:
  FormatCursor(const void* data, size_t size) : r_(data, size) {}

  bool U8(uint8_t* v) { return Live() && r_.U8(v); }
  bool U16(uint16_t* v) { return Live() && r_.U16(v); }
  bool I16(int16_t* v) { return Live() && r_.I16(v); }
  bool I32(int32_t* v) { return Live() && r_.I32(v); }
  bool U32(uint32_t* v) { return Live() && r_.U32(v); }
  bool F32(float* v) { return Live() && r_.F32(v); }
  bool F32s(float* v, int n) {
    for (int i = 0; i < n; ++i)
      if (!F32(v + i)) return false;
    return true;
  }
  bool Skip(size_t n) { return Live() && r_.Skip(n); }

  // An int32 count in 0..max; anything else refuses the file.
  bool Count(int32_t* n, int32_t max);
  // The string field: int32 length 0..255, then that many bytes, stored with
  // a terminator into `out` (256 bytes). Another length refuses the file; a
  // string cut short leaves `out` unchanged. `length` (optional) receives the
  // length field, which embedded zero bytes make differ from strlen.
  bool Name(char* out, int32_t* length = nullptr);
  // The same, but a length of 0 or below stands for an empty string with no
  // bytes (the old texture-entry rule).
  bool NameOrEmpty(char* out);

  // How many of `count` elements of `size` bytes can still be present: the
  // bound for every allocation, so a lying count in a short file cannot make
  // a huge one. The reader detects the shortfall when it reads past the end.
  size_t Fitting(int64_t count, size_t size) const;

  // Refuses the file; returns false so a reader can `return Refuse();`.
  bool Refuse() {
    refused_ = true;
    return false;
  }
  bool Live() const { return !refused_ && r_.Ok(); }
  FormatRead Result() const {
    return refused_ ? FormatRead::Malformed : r_.Ok() ? FormatRead::Loaded : FormatRead::Truncated;
  }

 private:
  bool NameBytes(int32_t length, char* out);

  ByteReader r_;
  bool refused_ = false;
};

// Magic and version at the start of a file: WrongKind when the first bytes are
// not `magic` (`magic_size` bytes are taken, only the letters of `magic` are
// compared), Malformed when the version is cut off, TooOld / TooNew outside
// oldest..newest, else Loaded with `*version` set and the cursor after it.
FormatRead FormatHeaderRead(FormatCursor* in, const char* magic, size_t magic_size, int32_t oldest,
                            int32_t newest, int32_t* version);

// Copies `text` with its terminator into `out` of `size` bytes. False (and
// `out` empty) when it does not fit.
bool TextCopy(char* out, size_t size, const char* text);
// Joins the parts with '\' into `out` of `size` bytes ("%s\%s", "%s\%s\%s").
// False (and `out` empty) when the result does not fit: a path that would be
// cut is never used.
bool PathJoin(char* out, size_t size, const char* a, const char* b);
bool PathJoin(char* out, size_t size, const char* a, const char* b, const char* c);

// The names a loader records: `folder` and `file` (256 bytes each) and their
// join with '\' into `path` (512 bytes). False, with nothing stored, when
// either name does not fit.
bool SourceNamesSet(char* folder, char* file, char* path, const char* folder_name,
                    const char* file_name);

// Truncation toward zero as the x86 conversion does it: NaN and values outside
// the int32 range give INT32_MIN, without the undefined behaviour of a cast.
inline int32_t TruncateToInt(float v) {
  if (v > -2147483904.0f && v < 2147483648.0f) return static_cast<int32_t>(v);
  return INT32_MIN;
}

}  // namespace KXL
