// The one bounded reader of the text model formats: lines of a capped length
// and the numbers in them, read from bytes in memory. Nothing reads past the
// end of the bytes or of a line, and nothing needs a terminator, so a file
// with NUL bytes, no final line end or endless lines is read like any other.
// Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/shift_jis.h"

namespace KXL {

enum class LineEnds {
  // CR, LF, CR LF and LF CR each end a line and are not part of it: how a
  // text-mode read sees a file from any system.
  Any,
  // Only LF ends a line, and it stays part of the line like any CR before it:
  // a read without line-end translation.
  LfKept,
};

class LineReader {
 public:
  // Lines of at most `max_chars` characters (line end included for LfKept);
  // a longer line is returned in pieces of that length.
  LineReader(const void* data, size_t size, size_t max_chars, LineEnds ends)
      : data_(static_cast<const char*>(data)), size_(data ? size : 0), max_(max_chars),
        ends_(ends) {}

  // The next line; false at the end of the bytes. With LineEnds::Any a piece
  // that fills `max_chars` exactly and is followed by its line end takes that
  // line end with it, so a full-length line is one line, not two.
  bool Next(std::string_view* line);
  size_t Pos() const { return pos_; }

 private:
  bool IsEnd(size_t i) const { return data_[i] == '\r' || data_[i] == '\n'; }
  void EndSkip();

  const char* data_;
  size_t size_;
  size_t max_;
  LineEnds ends_;
  size_t pos_ = 0;
};

// Blanks as the C library's number conversions skip them.
inline bool TextBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The integer at the start of `text` read the way atoi reads it: leading
// blanks, an optional sign, digits, anything after ignored; 0 without digits.
// Values beyond the int32 range saturate.
int32_t TextInt(std::string_view text);

// The decimal at the start of `text` read the way atof reads ordinary
// decimals (blanks, sign, digits, a point, digits, an exponent); 0 without
// digits. `used` (optional) receives the characters read, 0 when there was
// no number. Values beyond the float range become infinite.
float TextFloat(std::string_view text, size_t* used = nullptr);

}  // namespace KXL
