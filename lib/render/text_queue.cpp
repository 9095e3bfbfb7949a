/*
 * Fills a queued text's buffer from a format and picks a subtitle by number.
 */
#include "render/text_queue.h"

#include <cstdio>

#include "core/base/shift_jis.h"

namespace KXL {

void TextEntryFormat(TextEntry* entry, const char* format, va_list args) {
  const int n = std::vsnprintf(entry->Text, sizeof entry->Text, format ? format : "", args);
  if (n < 0) {
    entry->Text[0] = '\0';  // an encoding error leaves no text
  } else if (n >= static_cast<int>(sizeof entry->Text)) {
    // A result of 256 bytes or more was cut at 255 bytes, possibly inside a two-byte character.
    ShiftJisCutEnd(entry->Text);
  }
}

const char* SubtitleTextGet(const char* const* texts, int32_t count, int32_t number) {
  if (number < 0 || number >= count) return nullptr;
  return texts[number];
}

}  // namespace KXL
