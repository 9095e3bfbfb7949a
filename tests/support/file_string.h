// The string field of the library's file formats (an int32 length, then that
// many bytes, no terminator) as the format writers take it: the text and,
// when set, a length to write instead of the real one, so a test can make a
// file that lies about any length. Platform-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "support/byte_writer.h"

namespace kxtest {

struct FileString {
  std::string text;
  std::optional<int32_t> length;

  FileString() = default;
  FileString(const char* t) : text(t) {}  // NOLINT: written like a plain string
  FileString(std::string t) : text(std::move(t)) {}  // NOLINT

  int32_t Declared() const { return length.value_or(int32_t(text.size())); }
};

inline ByteWriter& StrWrite(ByteWriter& w, const FileString& s) {
  return w.I32(s.Declared()).Chars(s.text);
}

}  // namespace kxtest
