// The arithmetic of the main loop's timing, the fade, the mouse coordinates and
// the window's aspect rule, apart from any window so it is tested natively.
#pragma once

#include <cstdint>

namespace KXL {

// Elapsed milliseconds since the frame clock's base; a base ahead of now (the
// 32-bit millisecond counter wrapped) counts as zero.
double FrameElapsed(double base_ms, uint32_t now_ms);

// elapsed x 0.06, and exactly 1.0 when that lies strictly between 0.8 and 1.2,
// so passes of 13.4 .. 19.9 ms count as one 60 Hz update.
float StepFactorFromElapsed(double elapsed_ms);

// The update credit after one pass: + step factor while V-sync is on, + 1
// otherwise.
float CreditAdvance(float credit, float step_factor, bool v_sync);

// One update's fade step: level += step, clamped to 0..1; reaching past either
// bound clamps the level and clears the step. A level sitting exactly on a
// bound keeps its step.
void FadeAdvance(float* level, float* step);

// One coordinate of a mouse message's lParam half: values above 10000 are
// positions left of or above the client area (the 16-bit value wrapped).
int32_t MouseCoordFromWord(uint16_t word);

// The outer window height that keeps a 16:9 client for an outer width w under
// the Windows version class winver (see KX.WinVer).
int32_t AspectOuterHeight(int32_t outer_width, int32_t winver);

// Windows version class from GetVersionEx's platform id and version.
int32_t WinVerFromVersion(uint32_t platform_id, uint32_t major, uint32_t minor);

}  // namespace KXL
