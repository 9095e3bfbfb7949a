// The effect build on arbitrary source text, with a stand-in assembler: it
// must refuse or compile without a fault, and what it writes must read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fxbuild/compile.h"
#include "tools/fake_assembler.h"
#include "tools/fxo_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  const fxbuild::CompileResult r = fxbuild::EffectCompile(source, kxtest::FakeAssemble);
  if (r.ok && !kxtest::FxoRead(r.binary).ok) __builtin_trap();
  return 0;
}
