// The list of 2D objects: two parallel lists of owned records, `Obj2Data` and
// `Obj2State`, indexed by the object id. Deleting is deferred: a state marked
// for deletion goes at the next DeleteFlush, which shifts the later objects
// down and renumbers them. Platform-free.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "anim2d/obj2_records.h"

namespace KXL {

class Obj2List {
 public:
  // Releases what a state holds on the device (its textures). Called once for
  // every state the list removes, also by the destructor; may be null.
  using StateRelease = void (*)(Obj2State* state);

  explicit Obj2List(StateRelease release = nullptr) : release_(release) {}
  ~Obj2List() { Clear(); }
  Obj2List(const Obj2List&) = delete;
  Obj2List& operator=(const Obj2List&) = delete;

  // Appends a new object with the default data and a cleared state; returns
  // its id (the former count). Always appends: ids stay dense.
  int32_t Create();
  int32_t Count() const { return int32_t(data_.size()); }
  // Null when `id` is negative or not below Count. The record stays valid
  // until the object is removed; its id until an earlier object is removed.
  Obj2Data* Get(int32_t id);
  const Obj2Data* Get(int32_t id) const;
  Obj2State* StateGet(int32_t id);
  const Obj2State* StateGet(int32_t id) const;

  // Removes every object whose state is marked for deletion, in one pass; the
  // later objects move down and their ids follow their new index.
  void DeleteFlush();
  // Removes every object.
  void Clear();

 private:
  void Release(Obj2State* state) const {
    if (release_) release_(state);
  }

  std::vector<std::unique_ptr<Obj2Data>> data_;
  std::vector<std::unique_ptr<Obj2State>> states_;
  StateRelease release_;
};

// Sets the position; false (nothing set) for a null record.
bool Obj2_PosSet(Obj2Data* obj, float x, float y);
bool Obj2_PosSetInt(Obj2Data* obj, int32_t x, int32_t y);

// Stores the folder and file given to a load and their join into the record;
// false when either does not fit its field (nothing is then stored).
bool Obj2_SourceSet(Obj2Data* obj, const char* folder, const char* file);

}  // namespace KXL
