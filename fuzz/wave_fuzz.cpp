// Any bytes: the WAVE walk stays inside them, and a parsed data block lies
// wholly inside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/media/wave_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KXL::WaveFile wave{};
  if (KXL::WaveParse(data, size, &wave) == KXL::WaveStatus::Ok) {
    if (wave.DataSize > 0 &&
        (wave.Data < data || wave.Data + wave.DataSize > data + size)) {
      std::abort();
    }
  }
  return 0;
}
