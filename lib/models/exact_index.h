// A hash index over an array of float records (Vec3, ModelColor, ModelUv)
// that finds the first entry equal to a value by exact float comparison, as
// `==` does: -0.0 equals 0.0 and a NaN equals nothing. It turns the linear
// searches of the weld and of the distinct-normal table into constant-time
// look-ups with the same answers. Internal to lib/models.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace KXL {

template <typename T>
class ExactIndex {
  static constexpr size_t kFloats = sizeof(T) / sizeof(float);
  static_assert(sizeof(T) == kFloats * sizeof(float), "records of floats only");

 public:
  // Indexes `entries` (read again at each look-up, so it may grow); room for
  // about `expected` records before the first rehash.
  ExactIndex(const std::vector<T>* entries, size_t expected) : entries_(entries) {
    Rehash(expected * 2 + 16);
  }

  // The index of the first recorded entry equal to `key`, or -1.
  int32_t Find(const T& key) const {
    float k[kFloats];
    std::memcpy(k, &key, sizeof key);
    if (HasNaN(k)) return -1;
    for (size_t s = Hash(k) & mask_;; s = (s + 1) & mask_) {
      const int32_t index = slots_[s];
      if (index < 0) return -1;
      if (Equal(k, (*entries_)[size_t(index)])) return index;
    }
  }

  // Records entry `index`, equal to `key` and not found before. A key with a
  // NaN is never recorded: nothing can equal it.
  void Add(const T& key, int32_t index) {
    float k[kFloats];
    std::memcpy(k, &key, sizeof key);
    if (HasNaN(k)) return;
    if ((count_ + 1) * 2 > slots_.size()) Rehash(slots_.size() * 2);
    Place(Hash(k), index);
    ++count_;
  }

 private:
  static bool HasNaN(const float* k) {
    for (size_t i = 0; i < kFloats; ++i)
      if (k[i] != k[i]) return true;
    return false;
  }
  static bool Equal(const float* k, const T& entry) {
    float e[kFloats];
    std::memcpy(e, &entry, sizeof entry);
    for (size_t i = 0; i < kFloats; ++i)
      if (!(k[i] == e[i])) return false;
    return true;
  }
  // Equal values hash alike: adding +0.0 turns -0.0 into +0.0.
  static size_t Hash(const float* k) {
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < kFloats; ++i) {
      const float f = k[i] + 0.0f;
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      h = (h ^ bits) * 0x9E3779B1u;
      h ^= h >> 15;
    }
    return h;
  }
  void Place(size_t hash, int32_t index) {
    size_t s = hash & mask_;
    while (slots_[s] >= 0) s = (s + 1) & mask_;
    slots_[s] = index;
  }
  void Rehash(size_t wanted) {
    size_t size = 16;
    while (size < wanted) size *= 2;
    std::vector<int32_t> old;
    old.swap(slots_);
    slots_.assign(size, -1);
    mask_ = size - 1;
    for (int32_t index : old) {
      if (index < 0) continue;
      float k[kFloats];
      std::memcpy(k, &(*entries_)[size_t(index)], sizeof(T));
      Place(Hash(k), index);
    }
  }

  const std::vector<T>* entries_;
  std::vector<int32_t> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

}  // namespace KXL
