#include "core/base/frame_math.h"

namespace KXL {

double FrameElapsed(double base_ms, uint32_t now_ms) {
  const double now = now_ms;
  return base_ms > now ? 0.0 : now - base_ms;
}

float StepFactorFromElapsed(double elapsed_ms) {
  // In double, so that 20 ms gives 1.2 exactly and stays outside the snap.
  const double step = static_cast<float>(elapsed_ms) * 0.06;
  if (step > 0.8 && step < 1.2) return 1.0f;
  return static_cast<float>(step);
}

float CreditAdvance(float credit, float step_factor, bool v_sync) {
  return credit + (v_sync ? step_factor : 1.0f);
}

void FadeAdvance(float* level, float* step) {
  *level += *step;
  if (*level < 0.0f) {
    *level = 0.0f;
    *step = 0.0f;
  } else if (*level > 1.0f) {
    *level = 1.0f;
    *step = 0.0f;
  }
}

int32_t MouseCoordFromWord(uint16_t word) {
  // A position left of or above the client area arrives as a wrapped 16-bit
  // value; 65535 is -1.
  return word > 10000 ? static_cast<int32_t>(word) - 65536 : word;
}

int32_t AspectOuterHeight(int32_t outer_width, int32_t winver) {
  int32_t h = static_cast<int32_t>((outer_width + 6) * 0.5625 + 46);
  if (winver < 5) {
    h -= 8;
  } else if (winver == 5 || winver == 7) {
    h += 1;
  }
  return h;
}

int32_t WinVerFromVersion(uint32_t platform_id, uint32_t major, uint32_t minor) {
  enum { kWin32s = 0, kWindows9x = 1, kWindowsNt = 2 };
  switch (platform_id) {
    case kWin32s: return 1;
    case kWindows9x: return 2;
    case kWindowsNt:
      if (major >= 6) return minor == 0 ? 6 : 7;
      if (major == 5) return minor == 0 ? 4 : 5;
      return 3;
    default: return 0;
  }
}

}  // namespace KXL
