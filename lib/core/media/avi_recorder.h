// Frame capture into an AVI stream. Dormant: the presentation calls it only in
// a capture mode that no operation selects, and nothing creates a recorder;
// whoever does owns the stream and the frame buffer.
#pragma once

#include <windows.h>
#include <vfw.h>

#include <cstdint>

namespace KXL {

struct AviRecorder {
  static constexpr LONG kFrameBytes = 1280 * 720 * 3;  // one 24-bit 1280 x 720 frame

  uint8_t* FrameBuffer = nullptr;  // kFrameBytes of pixel data
  int32_t StreamReady = 0;         // non-zero once `Stream` accepts samples
  PAVISTREAM Stream = nullptr;
  int32_t FrameCounter = 0;        // sample position of the next frame

  // Writes the frame buffer as one key-frame sample at the frame counter and
  // advances the counter. False without a ready stream and a buffer, or when
  // the write fails (the counter still advances, as a frame slot was used).
  bool AviFrameWrite();
};

}  // namespace KXL
