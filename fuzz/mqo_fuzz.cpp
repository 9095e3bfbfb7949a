// Metasequoia parsing: every result keeps the imported model's promises, with the
// default limits and with small ones.
#include <cstddef>
#include <cstdint>

#include "models/import/mqo_reader.h"
#include "support/import_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kxtest::ImportFuzzOne(KXL::MqoParse, data, size);
}
