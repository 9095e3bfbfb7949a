// The one cursor every file parser reads through. It never reads past the
// end: a read that does not fit fails, leaves the output untouched and marks
// the reader failed, so a parser may read a whole header and check `Ok()`
// once. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace KXL {

class ByteReader {
 public:
  ByteReader(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

  size_t Size() const { return size_; }
  size_t Pos() const { return pos_; }
  size_t Remaining() const { return size_ - pos_; }
  bool Ok() const { return ok_; }
  // Marks the reader failed, e.g. when a value read is out of range.
  void Fail() { ok_ = false; }
  // True when `n` more bytes are available.
  bool Has(size_t n) const { return ok_ && n <= size_ - pos_; }
  // Pointer to the next byte (valid for Remaining() bytes).
  const uint8_t* Here() const { return data_ + pos_; }

  bool Seek(size_t pos) {
    if (!ok_ || pos > size_) return ok_ = false;
    pos_ = pos;
    return true;
  }
  bool Skip(size_t n) {
    if (!Has(n)) return ok_ = false;
    pos_ += n;
    return true;
  }
  bool Bytes(void* out, size_t n) {
    if (!Has(n)) return ok_ = false;
    if (n) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  // Returns a view of the next `n` bytes without moving, or null when fewer
  // remain (the reader is not marked failed).
  const uint8_t* Peek(size_t n) const { return Has(n) ? data_ + pos_ : nullptr; }
  // Returns a view of the next `n` bytes and moves past them, or null.
  const uint8_t* Take(size_t n) {
    if (!Has(n)) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }

  // Little-endian reads.
  bool U8(uint8_t* v) { return Bytes(v, 1); }
  bool U16(uint16_t* v) { return Int(v, false); }
  bool U32(uint32_t* v) { return Int(v, false); }
  bool I16(int16_t* v) { return Int(v, false); }
  bool I32(int32_t* v) { return Int(v, false); }
  bool F32(float* v) {
    uint32_t bits;
    if (!U32(&bits)) return false;
    std::memcpy(v, &bits, 4);
    return true;
  }
  // Big-endian reads.
  bool U16BE(uint16_t* v) { return Int(v, true); }
  bool U32BE(uint32_t* v) { return Int(v, true); }
  bool I16BE(int16_t* v) { return Int(v, true); }
  bool I32BE(int32_t* v) { return Int(v, true); }

 private:
  template <typename T>
  bool Int(T* v, bool big_endian) {
    if (!Has(sizeof(T))) return ok_ = false;
    uint64_t x = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
      size_t k = big_endian ? i : sizeof(T) - 1 - i;
      x = (x << 8) | data_[pos_ + k];
    }
    pos_ += sizeof(T);
    *v = static_cast<T>(x);
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace KXL
