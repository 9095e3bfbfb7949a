/*
 * Keeps each object's data and state in two vectors that stay the same length and share the id as
 * index. Removal happens only in DeleteFlush and Clear, and both pass each removed state to the
 * release callback. Beside the list are setters for single records, which return false for a null
 * record.
 */
#include "anim2d/obj2_list.h"

#include "core/base/format_read.h"
#include "kxlib/object2d.h"

namespace KXL {

int32_t Obj2List::Create() {
  const int32_t id = Count();
  auto data = std::make_unique<Obj2Data>();
  data->Id = id;
  auto state = std::make_unique<Obj2State>();
  // Both reservations happen before either push, so a failed allocation throws with both lists
  // still the same length, and the pushes that follow do not reallocate.
  data_.reserve(data_.size() + 1);
  states_.reserve(states_.size() + 1);
  data_.push_back(std::move(data));
  states_.push_back(std::move(state));
  return id;
}

Obj2Data* Obj2List::Get(int32_t id) {
  return id >= 0 && id < Count() ? data_[size_t(id)].get() : nullptr;
}

const Obj2Data* Obj2List::Get(int32_t id) const {
  return id >= 0 && id < Count() ? data_[size_t(id)].get() : nullptr;
}

Obj2State* Obj2List::StateGet(int32_t id) {
  return id >= 0 && id < Count() ? states_[size_t(id)].get() : nullptr;
}

const Obj2State* Obj2List::StateGet(int32_t id) const {
  return id >= 0 && id < Count() ? states_[size_t(id)].get() : nullptr;
}

void Obj2List::DeleteFlush() {
  size_t kept = 0;
  for (size_t i = 0; i < data_.size(); ++i) {
    if (states_[i]->Delete) {
      // The state's device resources are released before the state itself is destroyed.
      Release(states_[i].get());
      data_[i].reset();
      states_[i].reset();
      continue;
    }
    if (kept != i) {
      data_[kept] = std::move(data_[i]);
      states_[kept] = std::move(states_[i]);
    }
    // Each kept object's id follows its new index. For example, after deleting id 1 of 3, the old
    // id 2 becomes 1.
    data_[kept]->Id = int32_t(kept);
    ++kept;
  }
  data_.resize(kept);
  states_.resize(kept);
}

void Obj2List::Clear() {
  for (auto& state : states_) Release(state.get());
  states_.clear();
  data_.clear();
}

bool Obj2_PosSet(Obj2Data* obj, float x, float y) {
  if (!obj) return false;
  obj->PosX = x;
  obj->PosY = y;
  return true;
}

bool Obj2_PosSetInt(Obj2Data* obj, int32_t x, int32_t y) {
  return Obj2_PosSet(obj, static_cast<float>(x), static_cast<float>(y));
}

bool Obj2_VisibleSet(Obj2Data* obj, uint8_t visible) {
  if (!obj) return false;
  obj->Visible = visible;
  return true;
}

bool Obj2_MotionSet(Obj2Data* obj, int32_t motion) {
  // The motion must index Motions. Choosing it restarts the clock at frame 0 with no fraction.
  if (!obj || motion < 0 || motion >= int32_t(obj->Motions.size())) return false;
  obj->Motion = motion;
  obj->Frame = 0;
  obj->Fraction = 0.0f;
  return true;
}

bool Obj2_FrameSet(Obj2Data* obj, int32_t frame) {
  if (!obj) return false;
  // The frame is stored without a check against the motion's frame count.
  obj->Frame = frame;
  return true;
}

bool Obj2_SourceSet(Obj2Data* obj, const char* folder, const char* file) {
  return SourceNamesSet(obj->Folder, obj->File, obj->Path, folder, file);
}

}  // namespace KXL
