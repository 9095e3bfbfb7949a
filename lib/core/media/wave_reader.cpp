#include "core/media/wave_reader.h"

#include <cstring>

#include "core/base/byte_reader.h"

namespace KXL {
namespace {

// Four printable ASCII bytes: what every RIFF chunk id looks like, and what a
// pad byte (0) followed by the start of the next id does not.
bool LooksLikeChunkId(const uint8_t* id) {
  if (!id) return false;
  for (int i = 0; i < 4; ++i) {
    if (id[i] < 0x20 || id[i] > 0x7E) return false;
  }
  return true;
}

}  // namespace

WaveStatus WaveParse(const void* bytes, size_t size, WaveFile* out) {
  ByteReader r(bytes, size);
  const uint8_t* riff = r.Take(4);
  r.Skip(4);  // the RIFF size is not trusted: the walk is bounded by `size`
  const uint8_t* wave = r.Take(4);
  if (!r.Ok() || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(wave, "WAVE", 4) != 0) {
    return WaveStatus::NotWave;
  }

  WaveFile found{};
  bool have_format = false;
  while (r.Has(8)) {
    const uint8_t* id = r.Take(4);
    uint32_t chunk_size = 0;
    r.U32(&chunk_size);

    if (std::memcmp(id, "data", 4) == 0) {
      const uint8_t* data = r.Take(chunk_size);
      if (!data) return WaveStatus::Truncated;
      if (!have_format) return WaveStatus::NoFormat;
      found.Data = data;
      found.DataSize = chunk_size;
      *out = found;
      return WaveStatus::Ok;
    }

    const uint8_t* body = r.Take(chunk_size);
    if (!body) return WaveStatus::NoData;  // the walk stops at the end of the bytes
    if (std::memcmp(id, "fmt", 3) == 0 && chunk_size >= 16) {
      ByteReader fmt(body, chunk_size);
      fmt.U16(&found.FormatTag);
      fmt.U16(&found.Channels);
      fmt.U32(&found.SamplesPerSec);
      fmt.U32(&found.AvgBytesPerSec);
      fmt.U16(&found.BlockAlign);
      fmt.U16(&found.BitsPerSample);
      have_format = true;
    }

    // The RIFF rule pads odd chunks to an even size, but some writers leave
    // the pad byte out; follow whichever position holds a chunk id.
    if ((chunk_size & 1) && !LooksLikeChunkId(r.Peek(4))) {
      const uint8_t* padded = r.Peek(5);
      if (padded && LooksLikeChunkId(padded + 1)) r.Skip(1);
    }
  }
  return WaveStatus::NoData;
}

}  // namespace KXL
