// The growable array behind every list of the device enumeration tree and of
// the settings dialog. It holds either pointers (references, owned elsewhere)
// or copies of fixed-size entries. Storage starts at 16 entries on the first
// add and doubles whenever it is full. Platform-free, header only.
//
// Ownership: the list owns its block of entries, never what stored pointers
// point to. Copying is disabled because the block is owned.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace KXL {

// Result codes of the list operations; the values are the Windows HRESULTs
// E_FAIL and E_OUTOFMEMORY, so callers can pass them on as such.
constexpr int32_t kArrayListFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kArrayListOutOfMemory = static_cast<int32_t>(0x8007000Eu);

class ArrayList {
 public:
  enum ListKind : int32_t {
    kByValue = 0,      // entries are copies of EntrySize bytes
    kByReference = 1,  // entries are pointers (EntrySize is 4 on the target)
  };

  constexpr ArrayList() = default;
  constexpr ArrayList(ListKind kind, uint32_t entry_size)
      : Kind(kind), EntrySize(kind == kByReference ? sizeof(void*) : entry_size) {}
  ~ArrayList() { Free(); }
  ArrayList(const ArrayList&) = delete;
  ArrayList& operator=(const ArrayList&) = delete;

  // Frees any entries and sets the kind and entry size (a reference list
  // always stores pointer-sized entries).
  void Init(ListKind kind, uint32_t entry_size) {
    Free();
    Kind = kind;
    EntrySize = kind == kByReference ? static_cast<uint32_t>(sizeof(void*)) : entry_size;
  }

  // Frees the block; the list is empty and unallocated afterwards.
  void Free() {
    std::free(Data);
    Data = nullptr;
    Count = 0;
    Capacity = 0;
  }

  // Appends an entry: for a reference list `entry` is the pointer stored,
  // for a value list the address of EntrySize bytes to copy. Returns 0,
  // kArrayListFail when the entry size is 0, kArrayListOutOfMemory when the
  // block cannot grow (the list is then unchanged).
  int32_t Add(const void* entry) {
    if (EntrySize == 0) return kArrayListFail;
    if (Data == nullptr || Count + 1 > Capacity) {
      int32_t hr = Grow();
      if (hr != 0) return hr;
    }
    uint8_t* slot = static_cast<uint8_t*>(Data) + static_cast<size_t>(Count) * EntrySize;
    if (Kind == kByReference) {
      std::memcpy(slot, &entry, sizeof(void*));
    } else {
      std::memcpy(slot, entry, EntrySize);
    }
    ++Count;
    return 0;
  }

  // Entry i (i < Count; not checked): the stored pointer of a reference list,
  // the address of the entry of a value list.
  void* Get(uint32_t i) const {
    uint8_t* slot = static_cast<uint8_t*>(Data) + static_cast<size_t>(i) * EntrySize;
    if (Kind == kByReference) {
      void* stored;
      std::memcpy(&stored, slot, sizeof(void*));
      return stored;
    }
    return slot;
  }
  template <class T>
  T* GetAs(uint32_t i) const {
    return static_cast<T*>(Get(i));
  }
  // The value of entry i of a value list of T.
  template <class T>
  T ValueAt(uint32_t i) const {
    T value;
    std::memcpy(&value, Get(i), sizeof(T));
    return value;
  }

  // Reference list: true when the same pointer is stored. Value list: true
  // when an entry's bytes equal the EntrySize bytes at `entry`.
  bool Contains(const void* entry) const {
    for (uint32_t i = 0; i < Count; ++i) {
      if (Kind == kByReference) {
        if (Get(i) == entry) return true;
      } else if (std::memcmp(Get(i), entry, EntrySize) == 0) {
        return true;
      }
    }
    return false;
  }

  // Forgets the entries but keeps the block.
  void Clear() { Count = 0; }

  int32_t Kind = kByReference;
  void* Data = nullptr;
  uint32_t EntrySize = sizeof(void*);
  uint32_t Count = 0;
  uint32_t Capacity = 0;

 private:
  int32_t Grow() {
    // The block is indexed with 32-bit counts: a size that no longer fits is
    // an allocation failure rather than a silently wrapped (too small) block.
    uint64_t capacity = (Data == nullptr || Capacity == 0) ? 16u : uint64_t{Capacity} * 2u;
    uint64_t bytes = capacity * EntrySize;
    if (capacity > UINT32_MAX || bytes > UINT32_MAX) return kArrayListOutOfMemory;
    void* block = std::malloc(static_cast<size_t>(bytes));
    if (block == nullptr) return kArrayListOutOfMemory;
    if (Data != nullptr) {
      std::memcpy(block, Data, static_cast<size_t>(Count) * EntrySize);
      std::free(Data);
    }
    Data = block;
    Capacity = static_cast<uint32_t>(capacity);
    return 0;
  }
};

}  // namespace KXL
