/*
 * Gives a new object its defaults: two parts, one default motion and one default key. Every key
 * list of every part points at that single key, so each part has one key in every motion slot.
 * KeysOf and CurrentMotion check their indices and return null when one is out of range; KeysOf
 * also gives a count of 0 then.
 */
#include "anim2d/obj2_records.h"

#include <cstring>

namespace KXL {

Obj2Motion Obj2MotionDefault() {
  Obj2Motion m{};
  std::strcpy(m.Name, "モーション名");
  m.FrameCount = 60;
  m.Loop = 1;
  m.Next = -1;
  return m;
}

Obj2Data::Obj2Data()
    : Version(kKxaVersionCurrent),
      Folder(),
      File(),
      Path(),
      TextureCount(0),
      TextureNames(),
      CentreX(),
      CentreY(),
      PartCount(2),
      Parents(),
      PartNames(),
      Parts(),
      Motions{Obj2MotionDefault()},
      Keys{kObj2KeyDefault},
      Id(0),
      InUse(1),
      Visible(1),
      Frame(0),
      Fraction(0.0f),
      Motion(0),
      PosX(0.0f),
      PosY(0.0f) {
  std::strcpy(File, "新規.KXA");
  for (Obj2Part& part : Parts) {
    // First 0 and Count 1 make every list read Keys[0], the default key.
    for (Obj2KeyList& list : part.Lists) list = Obj2KeyList{0, 1};
  }
}

const Obj2Key* Obj2Data::KeysOf(int32_t part, int32_t motion, int32_t* count) const {
  *count = 0;
  if (part < 0 || part >= kObj2PartMax || motion < 0 || motion >= kObj2KeyListMax) return nullptr;
  const Obj2KeyList& list = Parts[part].Lists[motion];
  *count = list.Count;
  return Keys.data() + list.First;
}

const Obj2Motion* Obj2Data::CurrentMotion() const {
  // The motion index is checked against the motions actually present, not a fixed table.
  if (Motion < 0 || size_t(Motion) >= Motions.size()) return nullptr;
  return &Motions[size_t(Motion)];
}

}  // namespace KXL
