// The frame clock: the base time of the main loop's passes, the pass's
// frame-skip flag and the high-resolution FrameTimer of KX. Every layer reads
// it (a load resets the base time, the updates ask whether they may run); the
// main loop drives it.
#pragma once

#include <cstdint>

namespace KXL {

// The millisecond clock reading of the last pass (or of FrameTimerReset).
extern double FrameBaseTime;
// Cleared by every pass; only FrameSkipSet sets it.
extern int32_t FrameSkip;

// Forgets which counter FrameTimer found, so that its next command probes the
// performance counter again (for a counter source that was swapped).
void FrameTimerProbeClear();

}  // namespace KXL
