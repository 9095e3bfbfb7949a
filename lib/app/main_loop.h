// The main loop's per-pass clock values, shared with the code that reads
// them (the animation update reads the step factor) and with the tests. The
// frame clock it drives is core/system/frame_clock.h.
#pragma once

#include <cstdint>

#include "core/system/frame_clock.h"

namespace KXL {

// This pass's elapsed milliseconds x 0.06, exactly 1.0 near 60 Hz; written by
// every active pass of MainLoop whether V-sync is on or off.
extern float FrameStepFactor;
// Whole units are pending UserUpdate calls; never reset, survives pauses.
extern float UpdateCredit;

}  // namespace KXL
