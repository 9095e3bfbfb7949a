// The clock of a ready model, advanced once per main-loop pass: the step
// collects in the frame fraction and every whole frame moves the current
// motion on by one, blends, scrolls the textures, ends, loops, holds or
// chains the motion, and searches the keys. Platform-free; the motion change
// and the key search are the skeletal animation's, handed in.
#pragma once

#include <cstdint>

#include "models/model_records.h"

namespace KXL {

struct FrameAdvanceHooks {
  // Starts motion n at once; false when it was not changed.
  bool (*MotionSet)(ModelData* model, int32_t n, void* context) = nullptr;
  // Current keys and key fractions for the model's frame.
  void (*KeyFind)(ModelData* model, void* context) = nullptr;
  void* Context = nullptr;
};

// The blend state that the whole frames move on (a motion change inside
// the advance may change it).
struct FrameBlend {
  const uint8_t* Blending;  // 1: Factor grows by Step per whole frame, up to 1
  float* Factor;
  const float* Step;
};

// Adds `step` to the model's frame fraction, then for every whole frame in
// it: frame + 1; the blend factor grows; ModelUvScroll; a negative frame
// becomes 0; at the end of the motion that was current when the call began,
// its next motion starts (a next motion that cannot start because it is the
// one playing restarts it as a loop would; any other falls back to the loop
// byte),
// else a looping motion goes back to frame 0 and sets Looped, else the frame
// holds at the frame count; then the key search. A model whose current
// motion does not exist still collects frames and scrolls its textures, with
// no motion logic. The fraction is kept below 2^23 frames so that every
// whole frame still moves it.
void ModelFrameAdvance(ModelData* model, const FrameBlend& blend, float step, const FrameAdvanceHooks& hooks);

}  // namespace KXL
