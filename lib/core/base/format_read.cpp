/*
 * The file readers share these helpers. A reader checks the header first, then reads through the
 * cursor's checked reads, and the loader turns the cursor's result into texts. The name and path
 * helpers store only whole strings.
 */
#include "core/base/format_read.h"

#include <cstdio>
#include <cstring>

namespace KXL {

// Like Loaded, the Truncated and UnreadVersion results fall to the default and show no box.
const char* FormatMessageText(const FormatTexts& texts, FormatRead r) {
  switch (r) {
    case FormatRead::WrongKind:
    case FormatRead::Malformed:
      return texts.WrongKind;
    case FormatRead::TooOld:
      return texts.TooOld;
    case FormatRead::TooNew:
      return texts.TooNew;
    default:
      return nullptr;
  }
}

// Only a cut or a refused file gets a log line.
const char* FormatLogText(FormatRead r) {
  switch (r) {
    case FormatRead::Truncated:
      return kFileTruncatedLog;
    case FormatRead::Malformed:
      return kFileMalformedLog;
    default:
      return nullptr;
  }
}

bool FormatCursor::Count(int32_t* n, int32_t max) {
  int32_t v;
  if (!I32(&v)) return false;
  if (v < 0 || v > max) return Refuse();
  *n = v;
  return true;
}

bool FormatCursor::NameBytes(int32_t length, char* out) {
  char text[256];
  // Reading into a local buffer first keeps `out` unchanged when the bytes run out. The length is
  // at most 255, so the terminator fits at text[255].
  if (!Live() || !r_.Bytes(text, size_t(length))) return false;
  text[length] = '\0';
  std::memcpy(out, text, size_t(length) + 1);
  return true;
}

bool FormatCursor::Name(char* out, int32_t* length_out) {
  int32_t length;
  if (!I32(&length)) return false;
  if (length < 0 || length > 255) return Refuse();
  if (length_out) *length_out = length;
  return NameBytes(length, out);
}

bool FormatCursor::NameOrEmpty(char* out) {
  int32_t length;
  if (!I32(&length)) return false;
  if (length > 255) return Refuse();
  if (length <= 0) {
    out[0] = '\0';
    return true;
  }
  return NameBytes(length, out);
}

size_t FormatCursor::Fitting(int64_t count, size_t size) const {
  if (count <= 0 || !Live()) return 0;
  // For example, 10 elements of 8 bytes with 50 bytes left give a room of 6, so 6 is returned.
  const size_t room = r_.Remaining() / size;
  return uint64_t(count) < room ? size_t(count) : room;
}

FormatRead FormatHeaderRead(FormatCursor* in, const char* magic, size_t magic_size, int32_t oldest,
                            int32_t newest, int32_t* version) {
  uint8_t head[4] = {};
  for (size_t i = 0; i < magic_size; ++i) {
    // A file too short for the magic counts as WrongKind, not Truncated.
    if (!in->U8(&head[i])) return FormatRead::WrongKind;
  }
  if (std::memcmp(head, magic, std::strlen(magic)) != 0) return FormatRead::WrongKind;
  int32_t v;
  // A cut-off version counts as Malformed, so the loader does not go on.
  if (!in->I32(&v)) return FormatRead::Malformed;
  if (v < oldest) return FormatRead::TooOld;
  if (v > newest) return FormatRead::TooNew;
  *version = v;
  return FormatRead::Loaded;
}

bool TextCopy(char* out, size_t size, const char* text) {
  const size_t n = std::strlen(text);
  if (n >= size) {
    if (size) out[0] = '\0';
    return false;
  }
  std::memcpy(out, text, n + 1);
  return true;
}

namespace {

bool JoinChecked(char* out, size_t size, int written) {
  // snprintf returns the length it would have written. A value at or past `size` means the text
  // was cut, so `out` is cleared.
  if (written < 0 || size_t(written) >= size) {
    if (size) out[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace

bool PathJoin(char* out, size_t size, const char* a, const char* b) {
  return JoinChecked(out, size, std::snprintf(out, size, "%s\\%s", a, b));
}

bool PathJoin(char* out, size_t size, const char* a, const char* b, const char* c) {
  return JoinChecked(out, size, std::snprintf(out, size, "%s\\%s\\%s", a, b, c));
}

bool SourceNamesSet(char* folder, char* file, char* path, const char* folder_name,
                    const char* file_name) {
  // All three parts are built in locals first, so a failure on any part leaves every output as it
  // was.
  char f[256], n[256], p[512];
  if (!TextCopy(f, sizeof f, folder_name) || !TextCopy(n, sizeof n, file_name) ||
      !PathJoin(p, sizeof p, folder_name, file_name)) {
    return false;
  }
  std::memcpy(folder, f, sizeof f);
  std::memcpy(file, n, sizeof n);
  std::memcpy(path, p, sizeof p);
  return true;
}

}  // namespace KXL
