// Shift-JIS, the encoding of the library's texts: where a two-byte character
// starts, and how a text cut to a length bound keeps whole characters.
// Platform-free: the rule is the encoding's, not the system code page's.
#pragma once

#include <cstdint>

namespace KXL {

// True for a byte that starts a two-byte Shift-JIS character.
inline bool ShiftJisLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Ends the zero-terminated `text` before a last lead byte that has no trail
// byte (as a text cut to a length bound may end), so that the text never
// ends in half a character.
// Trail bytes may look like lead bytes, so the text is walked from its start.
void ShiftJisCutEnd(char* text);

}  // namespace KXL
