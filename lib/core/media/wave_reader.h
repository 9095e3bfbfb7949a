// RIFF/WAVE reader: turns the bytes of a WAVE file into the format fields and
// the sample bytes that the sound loader hands to DirectSound. Platform-free;
// the caller reads the file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KXL {

// What a WAVE file holds. `Data` points into the parsed bytes (no copy), so it
// is valid exactly as long as they are.
struct WaveFile {
  uint16_t FormatTag;  // as the file says; the sound loader plays every file as PCM
  uint16_t Channels;
  uint32_t SamplesPerSec;
  uint32_t AvgBytesPerSec;
  uint16_t BlockAlign;
  uint16_t BitsPerSample;
  const uint8_t* Data;
  uint32_t DataSize;
};

enum class WaveStatus {
  Ok,
  NotWave,    // no "RIFF" ... "WAVE" header
  NoData,     // the chunks end (or run past the end of the bytes) before a data chunk
  NoFormat,   // the data chunk comes before any usable fmt chunk
  Truncated,  // the data chunk claims more bytes than follow it
};

// Walks the chunks from offset 12 up to the first "data" chunk. A chunk whose
// id starts with "fmt" (fourth byte not compared) and holds at least the 16
// bytes of a PCM format block supplies the format fields; a later one
// overrides an earlier one, a shorter one is skipped. Other chunks are skipped
// by their size. After an odd-sized chunk the walk goes on right after it when
// a chunk id follows there (files written without the RIFF pad byte), else
// past the pad byte. Never reads outside [bytes, bytes + size). On any result
// but Ok, `*out` is left unchanged.
WaveStatus WaveParse(const void* bytes, size_t size, WaveFile* out);

}  // namespace KXL
