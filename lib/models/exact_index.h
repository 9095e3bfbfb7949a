// A hash index of float records (Vec3, ModelColor, ModelUv) that finds the
// index recorded for a value by exact float comparison, as `==` does: -0.0
// equals 0.0 and a NaN equals nothing. It turns the linear searches of the
// weld and of the distinct-normal table into constant-time look-ups with the
// same answers. Each slot holds its key, so a look-up touches one place in
// memory. Internal to lib/models.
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
  // Room for about `expected` keys before the table first grows.
  explicit ExactIndex(size_t expected = 0) {
    size_t size = kInitialSlots;
    while (size < expected * 2) size *= 2;
    slots_.resize(size);
  }

  // The hash of `key`, for the forms below that take it precomputed.
  static uint32_t HashOf(const T& key) {
    float k[kFloats];
    std::memcpy(k, &key, sizeof key);
    return Hash(k);
  }
  // Starts loading the slot where a key of `hash` is looked for, so that a
  // look-up a few steps later does not wait for memory.
  void Prefetch(uint32_t hash) const { __builtin_prefetch(&slots_[hash & Mask()]); }

  // The index recorded for a value equal to `key`, or -1.
  int32_t Find(const T& key) const { return Find(key, HashOf(key)); }
  int32_t Find(const T& key, uint32_t hash) const {
    float k[kFloats];
    std::memcpy(k, &key, sizeof key);
    for (size_t s = hash & Mask();; s = (s + 1) & Mask()) {
      const Slot& slot = slots_[s];
      if (slot.index < 0) return -1;
      if (Equal(k, slot.key)) return slot.index;
    }
  }

  // False when `key` holds a NaN, which nothing equals, not even itself.
  static bool Comparable(const T& key) {
    float k[kFloats];
    std::memcpy(k, &key, sizeof key);
    bool comparable = true;
    for (size_t i = 0; i < kFloats; ++i) comparable &= k[i] == k[i];
    return comparable;
  }

  // Records `index` for `key`, which Find did not know. A key with a NaN is
  // never recorded: nothing can equal it.
  void Add(const T& key, int32_t index) { Add(key, index, HashOf(key)); }
  void Add(const T& key, int32_t index, uint32_t hash) {
    if (!Comparable(key)) return;
    float k[kFloats];
    std::memcpy(k, &key, sizeof key);
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    Place(k, index, hash);
    ++count_;
  }

 private:
  static constexpr size_t kInitialSlots = 1024;

  struct Slot {
    float key[kFloats];
    int32_t index = -1;
  };

  size_t Mask() const { return slots_.size() - 1; }

  // Every component compared, without a branch per component: which of them
  // differ is what a branch predictor cannot guess.
  static bool Equal(const float* a, const float* b) {
    bool equal = true;
    for (size_t i = 0; i < kFloats; ++i) equal &= a[i] == b[i];
    return equal;
  }
  // Equal values hash alike: adding +0.0 turns -0.0 into +0.0.
  static uint32_t Hash(const float* k) {
    static constexpr uint32_t kMultipliers[4] = {0x9E3779B1u, 0x85EBCA77u, 0xC2B2AE3Du, 0x27D4EB2Fu};
    uint32_t h = 0;
    for (size_t i = 0; i < kFloats; ++i) {
      const float f = k[i] + 0.0f;
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      h = h + bits * kMultipliers[i % 4];
      h = (h << 13) | (h >> 19);
    }
    // Floats of small whole numbers keep their low bits zero: fold the high
    // bits down.
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return h;
  }
  void Place(const float* k, int32_t index, uint32_t hash) {
    size_t s = hash & Mask();
    while (slots_[s].index >= 0) s = (s + 1) & Mask();
    std::memcpy(slots_[s].key, k, sizeof slots_[s].key);
    slots_[s].index = index;
  }
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.index >= 0) Place(slot.key, slot.index, Hash(slot.key));
    }
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

}  // namespace KXL
