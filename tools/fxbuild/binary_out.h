// Helpers of the binary writers on the project's little-endian byte writer.
#pragma once

#include <cstdint>
#include <string>

#include "support/byte_writer.h"

namespace fxbuild {

using Bytes = kxtest::Bytes;
using kxtest::ByteWriter;

// Zero bytes up to the next multiple of 4: every fx_2_0 and shader record
// is dword-aligned.
inline void PadTo4(ByteWriter& w) { w.Fill((4 - w.Size() % 4) % 4); }

// The little-endian dword at `pos` (the caller checks that 4 bytes exist).
inline uint32_t DwordAt(const Bytes& b, size_t pos) {
  return uint32_t(b[pos]) | uint32_t(b[pos + 1]) << 8 | uint32_t(b[pos + 2]) << 16 | uint32_t(b[pos + 3]) << 24;
}

// NUL-terminated strings packed one after another, each found by its offset
// from `base` (where the pool will sit in the enclosing record).
class StringPool {
 public:
  explicit StringPool(uint32_t base) : base_(base) {}
  uint32_t Add(const std::string& s) {
    const uint32_t offset = base_ + uint32_t(w_.Size());
    w_.Chars(s).U8(0);
    return offset;
  }
  const Bytes& Data() const { return w_.Data(); }

 private:
  uint32_t base_;
  ByteWriter w_;
};

}  // namespace fxbuild
