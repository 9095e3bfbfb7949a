// Sound effects: WAVE files in numbered slots, played through DirectSound.
//
// One DirectSound device at normal cooperative level with a primary buffer,
// and a ring of eight secondary buffers: index 0 for looping plays, 1 to 7
// for one-shot plays, each play copying the whole sample into a fresh buffer
// at the next ring index (a sound still playing there is cut off). The
// DirectSound objects are owned by this module from `SoundInit` to
// `SoundTerm`; the slots own their `WaveData` records.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <cstdint>

namespace KXL {

// One loaded sound. `Format` comes first so the record can be handed to
// DirectSound as the buffer format; its tag is always PCM and its extra size
// 0, whatever the file says.
struct WaveData {
  WAVEFORMATEX Format;
  uint32_t DataSize;
  uint8_t* Data;  // owned; null while DataSize is 0 or nothing is loaded

  WaveData();
  ~WaveData();
  WaveData(const WaveData&) = delete;
  WaveData& operator=(const WaveData&) = delete;

  // Reads the whole file and fills the record. False, with the record
  // unchanged, when the file cannot be read (logged) or is not a WAVE file
  // with a format block and complete sample data.
  bool WaveLoad(const char* file);
};

// The DirectSound device state created by `SoundInit`.
class SoundSystem {
 public:
  int32_t Ready = 0;  // 1 once the primary buffer exists
  HWND Window = nullptr;

  // Creates DirectSound (leaving it null when that fails) and the primary
  // buffer.
  void Init(HWND window);
  // Plays `wave` in a fresh secondary buffer: index 0 when `loop` is
  // non-zero, else the next one-shot index (2, 3, ..., 7, 1, 2, ...).
  // Returns the failing call's error, or the result of Play. A record whose
  // size no buffer can take is refused (DSERR_INVALIDPARAM) with the ring
  // untouched.
  HRESULT Play(const WaveData& wave, int32_t pan, int32_t volume, int32_t loop);
  // Releases the secondary buffers, the primary buffer and DirectSound.
  void Release();
};

constexpr int32_t kSoundSlotCount = 100;
constexpr int32_t kSoundBufferCount = 8;
constexpr int32_t kModelSoundModels = 256;

// The file's size from the file system, -1 when it cannot be queried.
int64_t FileSizeGet(const char* path);

// Loads a WAVE file into the per-model table at (model id, index). False for
// a model id outside 0..255 or an index outside 0..99, or when the file does
// not load; true without loading anything when DirectSound is absent. The
// slot's flag stays 0: these sounds are never played. May run on the loader
// thread.
bool ModelSoundSlotLoad(int32_t model_id, int32_t index, const char* file);

// --- inspection and test seams (not used by the library itself) ---
using DirectSoundCreateFn = HRESULT(WINAPI*)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN);
// Replaces DirectSoundCreate for the next SoundInit; null restores it.
void SoundCreatorSet(DirectSoundCreateFn fn);
IDirectSound* SoundDeviceGet();
IDirectSoundBuffer* SoundPrimaryBufferGet();
IDirectSoundBuffer* SoundBufferGet(int32_t index);  // null outside 0..7
int32_t SoundOneShotIndexGet();                       // the last one-shot index used
SoundSystem* SoundSystemGet();
// The record of a slot and its loaded flag; null / 0 outside the table.
const WaveData* SoundSlotGet(int32_t slot, int32_t* loaded);
const WaveData* ModelSoundSlotGet(int32_t model_id, int32_t index, int32_t* flag);

}  // namespace KXL
