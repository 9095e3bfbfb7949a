// Frame-clock state of the main loop, shared with the code that reads it
// (the animation update reads the step factor) and with the tests.
#pragma once

#include <cstdint>

namespace KXL {

// This pass's elapsed milliseconds x 0.06, exactly 1.0 near 60 Hz; written by
// every active pass of MainLoop whether V-sync is on or off.
extern float FrameStepFactor;
// Whole units are pending UserUpdate calls; never reset, survives pauses.
extern float UpdateCredit;
// The millisecond clock reading of the last pass (or of FrameTimerReset).
extern double FrameBaseTime;
// Cleared by every pass; only FrameSkipSet sets it.
extern int32_t FrameSkip;

// Forgets which counter FrameTimer found, so that its next command probes the
// performance counter again (for a counter source that was swapped).
void FrameTimerProbeClear();

}  // namespace KXL
