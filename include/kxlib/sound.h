// The sound-effect operations of KX (DirectSound; sound slots 0..99).
#pragma once

#include <cstdint>

namespace KXL {

// The sound family of `KX`.
struct SoundApi {
  // Starts DirectSound for the main window. Without a sound device the
  // library runs silent: loads succeed without loading, plays return false.
  void SoundInit();
  // Releases the buffers, DirectSound and the loaded sounds; safe to repeat.
  void SoundTerm();
  // Loads a WAVE file into a slot, replacing what it held. False for a slot
  // outside 0..99 or a file that does not load (the slot is then empty).
  bool SoundLoad(int32_t slot, const char* file);
  // Plays a loaded slot once; false when the slot is empty or out of range,
  // or DirectSound refuses the play.
  bool SoundPlay(int32_t slot);
};

}  // namespace KXL
