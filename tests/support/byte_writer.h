// The one little-endian byte writer behind every file the project authors in
// code: the test fixtures of each format, the fuzz seeds and the data
// generator's files. Writers of a format build on it so that a test can make
// exactly the file it needs, valid or broken at any chosen byte.
// Platform-free; header-only so the generator and both test flavours share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kxtest {

using Bytes = std::vector<uint8_t>;

class ByteWriter {
 public:
  ByteWriter() = default;
  explicit ByteWriter(Bytes start) : b_(std::move(start)) {}

  ByteWriter& U8(uint32_t v) {
    b_.push_back(uint8_t(v));
    return *this;
  }
  ByteWriter& U16(uint32_t v) { return Le(v, 2); }
  ByteWriter& U32(uint32_t v) { return Le(v, 4); }
  ByteWriter& I16(int32_t v) { return Le(uint32_t(v), 2); }
  ByteWriter& I32(int32_t v) { return Le(uint32_t(v), 4); }
  ByteWriter& F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
  }
  ByteWriter& U16BE(uint32_t v) { return Be(v, 2); }
  ByteWriter& U32BE(uint32_t v) { return Be(v, 4); }

  ByteWriter& Raw(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    b_.insert(b_.end(), p, p + n);
    return *this;
  }
  ByteWriter& Raw(const Bytes& data) { return Raw(data.data(), data.size()); }
  // The characters of `s` with no length and no terminator.
  ByteWriter& Chars(const std::string& s) { return Raw(s.data(), s.size()); }
  ByteWriter& Fill(size_t n, uint8_t byte = 0) {
    b_.insert(b_.end(), n, byte);
    return *this;
  }
  // The library's string field: a 32-bit length, then the bytes (no
  // terminator). `declared` >= 0 writes that length instead of the real one.
  ByteWriter& Str(const std::string& s, int64_t declared = -1) {
    U32(declared >= 0 ? uint32_t(declared) : uint32_t(s.size()));
    return Chars(s);
  }
  // A fixed-size character field: `s` cut to `n` bytes, zero-padded.
  ByteWriter& Fixed(const std::string& s, size_t n) {
    const size_t k = s.size() < n ? s.size() : n;
    Raw(s.data(), k);
    return Fill(n - k);
  }

  // Overwrites 4 bytes already written at `pos` (a size or count known late).
  void PatchU32(size_t pos, uint32_t v) {
    for (int i = 0; i < 4; ++i) b_.at(pos + size_t(i)) = uint8_t(v >> (8 * i));
  }

  size_t Size() const { return b_.size(); }
  const Bytes& Data() const { return b_; }
  Bytes Take() { return std::move(b_); }

 private:
  ByteWriter& Le(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b_.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  ByteWriter& Be(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b_.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }

  Bytes b_;
};

// Writes the whole file; false when it cannot be written completely.
inline bool FileWrite(const char* path, const Bytes& bytes) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}
inline bool FileWrite(const std::string& path, const Bytes& bytes) { return FileWrite(path.c_str(), bytes); }

// The first `n` bytes of `bytes` (all of them when n is larger).
inline Bytes Prefix(const Bytes& bytes, size_t n) {
  return Bytes(bytes.begin(), bytes.begin() + long(n < bytes.size() ? n : bytes.size()));
}

}  // namespace kxtest
