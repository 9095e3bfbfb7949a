// The screen-text queue's records, apart from the device: TextDraw fills an
// entry, the frame draws the queue and empties it. Platform-free.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace KXL {

// One queued screen text.
struct TextEntry {
  char Text[256];  // zero-terminated, at most 255 bytes
  int32_t x, y;    // top-left corner on the base screen
  int32_t r, g, b, a;
  float Size;      // text size factor, 1 = normal
};

// Formats `format` with `args` into the entry's text, cut to 255 bytes and
// never inside a Shift-JIS character (formatted into a buffer of the entry's
// own, so a long result can neither overrun nor leave a text without its
// terminator).
void TextEntryFormat(TextEntry* entry, const char* format, va_list args);

// The subtitle of a movie's subtitle key: the text of number `number`, or
// null when the number names none (outside 0..count-1).
const char* SubtitleTextGet(const char* const* texts, int32_t count, int32_t number);

}  // namespace KXL
