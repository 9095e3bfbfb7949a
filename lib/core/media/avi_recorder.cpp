/*
 * Writes each frame handed to it as one key-frame sample of an AVI stream that the caller owns, in
 * call order.
 */
#include "core/media/avi_recorder.h"

namespace KXL {

bool AviRecorder::AviFrameWrite() {
  if (!StreamReady || !FrameBuffer || !Stream) return false;
  const HRESULT hr = AVIStreamWrite(Stream, FrameCounter, 1, FrameBuffer, kFrameBytes,
                                    AVIIF_KEYFRAME, nullptr, nullptr);
  FrameCounter += 1;
  return SUCCEEDED(hr);
}

}  // namespace KXL
