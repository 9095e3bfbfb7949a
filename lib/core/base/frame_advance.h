// The frame clock of keyed animations (2D objects, bone meshes, multi-part
// motion objects): a frame number and a fraction that collects the step of
// each pass. Platform-free.
#pragma once

#include <cstdint>

namespace KXL {

// Adds `step` to `*fraction`; for each whole frame collected, advances
// `*frame` by one, calls `per_frame()` (which sees the frame before the wrap)
// and wraps the frame to 0 when it is negative or at `frame_count` or beyond.
// A fraction that can no longer count its frames one by one (a huge or
// non-finite step) starts the clock over at frame 0.
template <typename PerFrame>
void FrameClockAdvance(int32_t* frame, float* fraction, float step, int32_t frame_count,
                       PerFrame per_frame) {
  constexpr float kLimit = 16777216.0f;  // 2^24: from here on f - 1 == f
  *fraction = *fraction + step;
  if (!(*fraction < kLimit)) {
    *fraction = 0.0f;
    *frame = 0;
  }
  while (*fraction >= 1.0f) {
    *fraction -= 1.0f;
    *frame = *frame < INT32_MAX ? *frame + 1 : 0;
    per_frame();
    if (*frame < 0 || *frame >= frame_count) *frame = 0;
  }
}

}  // namespace KXL
