/*
 * Plays wave files through DirectSound from file-level state. SoundInit makes the one SoundSystem,
 * whose Init opens the device and primary buffer. SoundLoad reads a file through
 * WaveData::WaveLoad into a numbered slot. SoundPlay hands a loaded slot's samples to
 * SoundSystem::Play, which builds a fresh secondary buffer for every play in a ring. SoundTerm
 * releases the buffers and device and frees every slot record. ModelSoundSlotLoad fills per-model
 * slots, and the remaining functions expose this state or replace DirectSoundCreate for tests.
 */
#include "core/media/sound.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "kxlib/kx.h"

#include "core/display/app_window.h"
#include "core/media/wave_reader.h"
#include "core/system/com_release.h"
#include "core/system/file_bytes.h"

namespace KXL {

namespace {

IDirectSound* g_direct_sound = nullptr;
IDirectSoundBuffer* g_primary = nullptr;
IDirectSoundBuffer* g_buffers[kSoundBufferCount] = {};
// The next one-shot takes this index plus one; index 0 of g_buffers is kept for the looping sound.
int32_t g_one_shot_index = 1;
SoundSystem* g_sound_system = nullptr;
DirectSoundCreateFn g_creator = nullptr;

struct SoundSlot {
  WaveData* wave;
  int32_t loaded;  // 1: playable
};
SoundSlot g_slots[kSoundSlotCount] = {};
SoundSlot g_model_slots[kModelSoundModels][kSoundSlotCount] = {};

// What SoundPlay passes; no operation changes them.
int32_t g_pan = 0;
int32_t g_volume = 0;
int32_t g_loop = 0;

// Stopped before it is released, so a playing sound ends with its buffer, and the reference held
// in the array is nulled.
void ReleaseBuffer(IDirectSoundBuffer*& buffer) {
  if (!buffer) return;
  buffer->Stop();
  buffer->Release();
  buffer = nullptr;
}

void FreeSlot(SoundSlot& slot) {
  delete slot.wave;
  slot.wave = nullptr;
  slot.loaded = 0;
}

// Replaces the slot's record by a fresh load of `file`; the slot keeps no
// record when the load fails, so it can never play stale or garbage samples.
bool SlotLoad(SoundSlot& slot, const char* file) {
  FreeSlot(slot);
  // Allocated with nothrow, so an allocation failure comes back as a plain false, like a failed
  // load.
  WaveData* wave = new (std::nothrow) WaveData();
  if (!wave) return false;
  if (!wave->WaveLoad(file)) {
    delete wave;
    return false;
  }
  slot.wave = wave;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- WaveData

WaveData::WaveData() : Format{}, DataSize(0), Data(nullptr) {}

WaveData::~WaveData() { delete[] Data; }

// Fills this record only after the file is read and parsed and the samples are copied; any failure
// logs the file and leaves the previous format and samples untouched.
bool WaveData::WaveLoad(const char* file) {
  if (!file) return false;
  std::vector<uint8_t> bytes;
  if (FileBytesRead(file, &bytes) != FileRead::Ok) {
    FileLoadErrorLog(file);
    return false;
  }

  WaveFile parsed{};
  const bool ok = WaveParse(bytes.data(), bytes.size(), &parsed) == WaveStatus::Ok;
  uint8_t* samples = nullptr;
  // A data chunk of zero bytes is accepted with Data null; Play later refuses it as below the
  // minimum buffer size.
  if (ok && parsed.DataSize > 0) {
    samples = new (std::nothrow) uint8_t[parsed.DataSize];
    if (samples) std::memcpy(samples, parsed.Data, parsed.DataSize);
  }
  if (!ok || (parsed.DataSize > 0 && !samples)) {
    FileLoadErrorLog(file);
    return false;
  }

  // The tag is always PCM; the other fields come from the parsed header, with no extra format
  // bytes.
  Format.wFormatTag = WAVE_FORMAT_PCM;
  Format.nChannels = parsed.Channels;
  Format.nSamplesPerSec = parsed.SamplesPerSec;
  Format.nAvgBytesPerSec = parsed.AvgBytesPerSec;
  Format.nBlockAlign = parsed.BlockAlign;
  Format.wBitsPerSample = parsed.BitsPerSample;
  Format.cbSize = 0;
  DataSize = parsed.DataSize;
  // The old samples are freed only now, so a reload replaces them in one step.
  delete[] Data;
  Data = samples;
  return true;
}

// Returns -1 for a null path, a missing file or a directory; otherwise it joins the two 32-bit
// halves, e.g. high 1 and low 16 give 4294967312.
int64_t FileSizeGet(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!path || !GetFileAttributesExA(path, GetFileExInfoStandard, &info)) return -1;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  return (int64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

// ------------------------------------------------------------- SoundSystem

void SoundSystem::Init(HWND window) {
  // Ready stays 0 when the device or the primary buffer cannot be made; Play checks only the
  // device, so sounds still play without a primary buffer.
  Window = window;
  DirectSoundCreateFn create = g_creator ? g_creator : DirectSoundCreate;
  if (FAILED(create(nullptr, &g_direct_sound, nullptr))) {
    g_direct_sound = nullptr;
    return;
  }
  g_direct_sound->SetCooperativeLevel(window, DSSCL_NORMAL);

  DSBUFFERDESC desc{};
  static_assert(sizeof(desc) == 36, "DirectSound buffer description of 36 bytes");
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_STATIC | DSBCAPS_GLOBALFOCUS;
  if (SUCCEEDED(g_direct_sound->CreateSoundBuffer(&desc, &g_primary, nullptr))) {
    Ready = 1;
  } else {
    g_primary = nullptr;
  }
}

HRESULT SoundSystem::Play(const WaveData& wave, int32_t pan, int32_t volume, int32_t loop) {
  if (!g_direct_sound) return DSERR_UNINITIALIZED;
  // DirectSound refuses buffers outside its size range; refused here before
  // the ring moves, so the sound playing at the next index goes on.
  if (wave.DataSize < DSBSIZE_MIN || wave.DataSize > DSBSIZE_MAX || !wave.Data) {
    return DSERR_INVALIDPARAM;
  }
  int32_t index = 0;
  // Looping sounds always reuse buffer 0, so a new loop replaces the old one. One-shots advance
  // first and wrap from kSoundBufferCount back to 1: starting at 1 they use 2, 3, up to
  // kSoundBufferCount - 1, then 1, each replacing the oldest one-shot.
  if (!loop) {
    g_one_shot_index += 1;
    if (g_one_shot_index >= kSoundBufferCount) g_one_shot_index = 1;
    index = g_one_shot_index;
  }
  IDirectSoundBuffer*& buffer = g_buffers[index];
  ReleaseBuffer(buffer);

  // Copied because the buffer description takes a non-const format pointer.
  WAVEFORMATEX format = wave.Format;
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
                 DSBCAPS_LOCSOFTWARE | DSBCAPS_GLOBALFOCUS;
  desc.dwBufferBytes = wave.DataSize;
  desc.lpwfxFormat = &format;
  HRESULT hr = g_direct_sound->CreateSoundBuffer(&desc, &buffer, nullptr);
  if (FAILED(hr)) {
    buffer = nullptr;
    return hr;
  }

  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD bytes1 = 0, bytes2 = 0;
  // Locking the whole buffer from offset 0 usually gives one part; both copies still clamp to the
  // returned sizes, so neither part is overrun.
  hr = buffer->Lock(0, wave.DataSize, &part1, &bytes1, &part2, &bytes2, 0);
  if (FAILED(hr)) {
    ReleaseBuffer(buffer);
    return hr;
  }
  const DWORD first = bytes1 < wave.DataSize ? bytes1 : wave.DataSize;
  std::memcpy(part1, wave.Data, first);
  if (part2 && first < wave.DataSize) {
    const DWORD rest = wave.DataSize - first;
    std::memcpy(part2, wave.Data + first, rest < bytes2 ? rest : bytes2);
  }
  buffer->Unlock(part1, bytes1, part2, bytes2);

  buffer->SetPan(pan);
  buffer->SetVolume(volume);
  // Stopped and rewound before playing, so playback starts from the first sample.
  buffer->Stop();
  buffer->SetCurrentPosition(0);
  return buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
}

void SoundSystem::Release() {
  // The secondary buffers go before the primary buffer and the device that made them.
  for (IDirectSoundBuffer*& buffer : g_buffers) ReleaseBuffer(buffer);
  ComRelease(g_primary);
  ComRelease(g_direct_sound);
}

// ------------------------------------------------------------- API of KX

void SoundApi::SoundInit() {
  if (g_sound_system) SoundTerm();
  g_one_shot_index = 1;
  g_sound_system = new SoundSystem();
  g_sound_system->Init(MainWindow);
}

void SoundApi::SoundTerm() {
  if (!g_sound_system) return;
  g_sound_system->Release();
  g_sound_system->Ready = 0;
  delete g_sound_system;
  g_sound_system = nullptr;
  // The records are of no use without the device; free them with it.
  for (SoundSlot& slot : g_slots) FreeSlot(slot);
  for (auto& model : g_model_slots) {
    for (SoundSlot& slot : model) FreeSlot(slot);
  }
}

bool SoundApi::SoundLoad(int32_t slot, const char* file) {
  // The unsigned cast sends negative slots to the same bound check; -1 becomes 4294967295.
  if (static_cast<uint32_t>(slot) >= kSoundSlotCount) return false;
  if (!g_direct_sound) return true;  // no sound device: loading is skipped
  SoundSlot& s = g_slots[slot];
  if (!SlotLoad(s, file)) return false;
  s.loaded = 1;
  return true;
}

bool SoundApi::SoundPlay(int32_t slot) {
  if (static_cast<uint32_t>(slot) >= kSoundSlotCount) return false;
  const SoundSlot& s = g_slots[slot];
  if (s.loaded != 1 || !s.wave || !g_sound_system) return false;
  // With g_loop at 0, every play from here takes the next one-shot ring buffer.
  return SUCCEEDED(g_sound_system->Play(*s.wave, g_pan, g_volume, g_loop));
}

bool ModelSoundSlotLoad(int32_t model_id, int32_t index, const char* file) {
  if (static_cast<uint32_t>(model_id) >= kModelSoundModels) return false;
  if (static_cast<uint32_t>(index) >= kSoundSlotCount) return false;
  if (!g_direct_sound) return true;
  SoundSlot& s = g_model_slots[model_id][index];
  const bool loaded = SlotLoad(s, file);
  s.loaded = 0;
  return loaded;
}

// ------------------------------------------------------ inspection, seams

void SoundCreatorSet(DirectSoundCreateFn fn) { g_creator = fn; }
IDirectSound* SoundDeviceGet() { return g_direct_sound; }
IDirectSoundBuffer* SoundPrimaryBufferGet() { return g_primary; }
IDirectSoundBuffer* SoundBufferGet(int32_t index) {
  return static_cast<uint32_t>(index) < kSoundBufferCount ? g_buffers[index] : nullptr;
}
int32_t SoundOneShotIndexGet() { return g_one_shot_index; }
SoundSystem* SoundSystemGet() { return g_sound_system; }

const WaveData* SoundSlotGet(int32_t slot, int32_t* loaded) {
  if (static_cast<uint32_t>(slot) >= kSoundSlotCount) {
    if (loaded) *loaded = 0;
    return nullptr;
  }
  if (loaded) *loaded = g_slots[slot].loaded;
  return g_slots[slot].wave;
}

const WaveData* ModelSoundSlotGet(int32_t model_id, int32_t index, int32_t* flag) {
  if (static_cast<uint32_t>(model_id) >= kModelSoundModels ||
      static_cast<uint32_t>(index) >= kSoundSlotCount) {
    if (flag) *flag = 0;
    return nullptr;
  }
  if (flag) *flag = g_model_slots[model_id][index].loaded;
  return g_model_slots[model_id][index].wave;
}

}  // namespace KXL
