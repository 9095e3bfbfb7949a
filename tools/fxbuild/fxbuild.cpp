// kx_fxbuild: compiles an effect source whose shaders are asm blocks into
// the fx_2_0 binary that D3DXCreateEffect loads.
//   kx_fxbuild SOURCE.fx OUTPUT.fxo
// A refused source prints "SOURCE.fx:line: message" and exits 1 with no
// output file (an older one is removed), so the build stops there.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "fxbuild/compile.h"
#include "fxbuild/d3dx_assembler.h"
#include "support/byte_writer.h"
#include "support/result_file.h"

namespace {

int Build(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kx_fxbuild SOURCE.fx OUTPUT.fxo\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(argv[2]);
  const fxbuild::CompileResult result = fxbuild::EffectCompile(source, fxbuild::D3dxAssemble);
  if (!result.ok) {
    std::fprintf(stderr, "%s\n", fxbuild::DiagnosticFormat(argv[1], result.diagnostic).c_str());
    return 1;
  }
  if (!kxtest::FileWrite(argv[2], result.binary)) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return kxtest::ResultFileRun([&] { return Build(argc, argv); });
}
