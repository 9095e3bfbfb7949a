#include "models/model_frames.h"

#include "models/model_edit.h"

namespace KXL {

void ModelFrameAdvance(ModelData* m, const FrameBlend& blend, float step, const FrameAdvanceHooks& hooks) {
  if (!m) return;
  // Past 2^24 a float no longer changes by 1, and the loop below would never
  // end; no real stall comes near 2^23 frames (39 hours).
  constexpr float kFractionMax = 8388608.0f;
  float fraction = m->FrameFraction + step;
  if (!(fraction < kFractionMax)) fraction = kFractionMax - 1.0f;
  m->FrameFraction = fraction;
  const int32_t motion = m->CurrentMotion;
  const bool has_motion = motion >= 0 && size_t(motion) < m->Motions.size();
  while (m->FrameFraction >= 1.0f) {
    m->FrameFraction -= 1.0f;
    m->Frame += 1;
    if (blend.Blending && *blend.Blending == 1) {
      *blend.Factor += *blend.Step;
      if (*blend.Factor > 1.0f) *blend.Factor = 1.0f;
    }
    ModelUvScroll(m);
    if (m->Frame < 0) m->Frame = 0;
    if (!has_motion) continue;
    const ModelMotion& current = m->Motions[motion];
    if (m->Frame >= current.Frames) {
      const int32_t frames = current.Frames;
      const int16_t next = current.Next;
      const uint8_t loop = current.Loop;
      bool chained = false;
      if (next != -1) {
        chained = hooks.MotionSet && hooks.MotionSet(m, next, hooks.Context);
        // A next motion that is the one playing plays again from the start:
        // while blending, a change to the motion already playing is refused,
        // and the frame would otherwise run past the end.
        if (!chained && next == m->CurrentMotion) {
          m->Frame = 0;
          m->Looped = 1;
          chained = true;
        }
      }
      if (!chained) {
        if (loop) {
          m->Frame = 0;
          m->Looped = 1;
        } else {
          m->Frame = frames;
        }
      }
    }
    if (hooks.KeyFind) hooks.KeyFind(m, hooks.Context);
  }
}

}  // namespace KXL
