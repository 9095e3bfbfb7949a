/*
 * Walks a Shift-JIS text from its start and drops a trailing lead byte that has no trail byte.
 */
#include "core/base/shift_jis.h"

namespace KXL {

void ShiftJisCutEnd(char* text) {
  for (char* p = text; *p;) {
    if (!ShiftJisLead(static_cast<uint8_t>(*p))) {
      ++p;
    } else if (p[1] == '\0') {
      *p = '\0';
      return;
    } else {
      p += 2;
    }
  }
}

}  // namespace KXL
