// A stand-in for D3DXAssembleShader in the platform-free tests of the effect
// build: the first word of the text chooses the version token ("vs_2_0",
// "ps_3_0", ...), followed by one marker dword and the end token. A text
// holding "fail@N" fails with a message about line N of the block, one
// holding "fail" with a message without a line, and "junk" returns bytes
// that are no shader.
#pragma once

#include <sstream>
#include <string>

#include "fxbuild/compile.h"

namespace kxtest {

constexpr uint32_t kFakeMarker = 0x12345678;

inline fxbuild::AssembleResult FakeAssemble(const std::string& text) {
  fxbuild::AssembleResult r;
  const size_t fail = text.find("fail");
  if (fail != std::string::npos) {
    r.error = text.compare(fail, 5, "fail@") == 0 ? "Line " + text.substr(fail + 5, 1) + ": Error \"bad\"\n"
                                                  : "unknown problem\n";
    return r;
  }
  r.ok = true;
  std::istringstream words(text);
  std::string version;
  words >> version;
  if (text.find("junk") != std::string::npos || version.size() < 6) {
    r.code = {1, 2};
    return r;
  }
  const uint32_t kind = version.compare(0, 3, "ps_") == 0 ? 0xFFFF0000u : 0xFFFE0000u;
  const uint32_t token = kind | uint32_t(version[3] - '0') << 8 | uint32_t(version[5] - '0');
  for (uint32_t dword : {token, kFakeMarker, 0x0000FFFFu})
    for (int i = 0; i < 4; ++i) r.code.push_back(uint8_t(dword >> (8 * i)));
  return r;
}

}  // namespace kxtest
