// The growable array behind every list of the device enumeration tree and of
// the settings dialog: entries of one type T, copied in (a list of pointers
// holds references owned elsewhere). Storage starts at 16 entries on the
// first add and doubles whenever it is full. Platform-free, header only.
//
// Ownership: the list owns its block of entries, never what stored pointers
// point to. Copying is disabled because the block is owned.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace KXL {

// Result code of a refused add; the value is the Windows HRESULT
// E_OUTOFMEMORY, so callers can pass it on as such.
constexpr int32_t kArrayListOutOfMemory = static_cast<int32_t>(0x8007000Eu);

template <class T>
class ArrayList {
  static_assert(std::is_trivially_copyable<T>::value, "entries are copied as bytes");

 public:
  constexpr ArrayList() = default;
  ~ArrayList() { Free(); }
  ArrayList(const ArrayList&) = delete;
  ArrayList& operator=(const ArrayList&) = delete;

  // Frees the block; the list is empty and unallocated afterwards.
  void Free() {
    std::free(Data);
    Data = nullptr;
    Count = 0;
    Capacity = 0;
  }

  // Appends a copy of `entry`. Returns 0, or kArrayListOutOfMemory when the
  // block cannot grow (the list is then unchanged).
  int32_t Add(const T& entry) {
    if (Data == nullptr || Count + 1 > Capacity) {
      const int32_t hr = Grow();
      if (hr != 0) return hr;
    }
    std::memcpy(static_cast<void*>(Data + Count), &entry, sizeof(T));
    ++Count;
    return 0;
  }

  // Entry i (i < Count; not checked).
  T& At(uint32_t i) { return Data[i]; }
  const T& At(uint32_t i) const { return Data[i]; }

  // True when an entry's bytes equal those of `entry` (for a list of
  // pointers: the same pointer).
  bool Contains(const T& entry) const {
    for (uint32_t i = 0; i < Count; ++i) {
      if (std::memcmp(static_cast<const void*>(Data + i), &entry, sizeof(T)) == 0) return true;
    }
    return false;
  }

  // Forgets the entries but keeps the block.
  void Clear() { Count = 0; }

  T* Data = nullptr;
  uint32_t Count = 0;
  uint32_t Capacity = 0;

 private:
  int32_t Grow() {
    // The block is indexed with 32-bit counts: a size that no longer fits is
    // an allocation failure rather than a silently wrapped (too small) block.
    const uint64_t capacity = (Data == nullptr || Capacity == 0) ? 16u : uint64_t{Capacity} * 2u;
    const uint64_t bytes = capacity * sizeof(T);
    if (capacity > UINT32_MAX || bytes > UINT32_MAX) return kArrayListOutOfMemory;
    T* block = static_cast<T*>(std::malloc(static_cast<size_t>(bytes)));
    if (block == nullptr) return kArrayListOutOfMemory;
    if (Data != nullptr) {
      std::memcpy(static_cast<void*>(block), Data, static_cast<size_t>(Count) * sizeof(T));
      std::free(Data);
    }
    Data = block;
    Capacity = static_cast<uint32_t>(capacity);
    return 0;
  }
};

}  // namespace KXL
