/*
 * Sets the defaults of new parts and effect data and gives bounded reads: parts by index, the key
 * count held to the key array, and frame-table entries worked out on demand.
 */
#include "anim2d/effect_records.h"

#include <algorithm>

namespace KXL {

EffectPart::EffectPart()
    : Name(),
      Type(0),
      SecondName(),
      ThirdName(),
      Path(),
      KeyCount(1),
      Keys(),
      FrameTableStart(0),
      FrameTableSize(0),
      Position(),
      Rotation(),
      Scale(),
      Colour(),
      Base(),
      Model(-1) {}

int32_t EffectPart::FrameTableAt(int32_t n) const {
  // Example: start 10, size 60: n 5 and n 60 give -1, and n 25 gives 15.
  if (n < 0 || n >= FrameTableSize || n < FrameTableStart) return -1;
  // A first key far below 0 would give more frames than an int32 holds.
  const int64_t since = int64_t(n) - FrameTableStart;
  return since > INT32_MAX ? INT32_MAX : int32_t(since);
}

// A count read from a file may exceed 16 or be negative, so key loops use this value instead of
// KeyCount.
int32_t EffectPart::UsableKeyCount() const { return std::clamp(KeyCount, int32_t(0), kEffectKeyMax); }

EffectData::EffectData()
    : Version(kKxeVersionCurrent), Folder(), File(), Path(), FrameCount(60), Reserved(-1) {}

int32_t EffectData::PartsCreate() {
  Parts.emplace_back();
  return int32_t(Parts.size()) - 1;
}

EffectPart* EffectData::PartGet(int32_t index) {
  return index >= 0 && index < PartCount() ? &Parts[size_t(index)] : nullptr;
}

const EffectPart* EffectData::PartGet(int32_t index) const {
  return index >= 0 && index < PartCount() ? &Parts[size_t(index)] : nullptr;
}

}  // namespace KXL
