#include "anim2d/kxa_reader.h"

#include <cstring>
#include <memory>
#include <utility>

namespace KXL {
namespace {

constexpr int32_t kVersion2003 = 2003000;
constexpr int32_t kVersion2004 = 2004000;

// Stores `count` keys read by `read` as the list of `part` for `motion`.
// Only whole keys count: a list cut short holds the keys before the end.
// The pool grows key by key, so a lying count costs nothing.
template <typename ReadKey>
bool KeyListRead(FormatCursor& in, Obj2Data* obj, int32_t part, int32_t motion, int32_t count,
                 ReadKey read) {
  Obj2KeyList& list = obj->Parts[part].Lists[motion];
  list = Obj2KeyList{int32_t(obj->Keys.size()), 0};
  for (int32_t i = 0; i < count; ++i) {
    Obj2Key key = kObj2KeyDefault;
    if (!read(in, &key)) return false;
    obj->Keys.push_back(key);
    ++list.Count;
  }
  return true;
}

bool Key2004Read(FormatCursor& in, Obj2Key* k) {
  Obj2Key key;
  if (!in.I32(&key.Frame) || !in.I32(&key.Flag) || !in.F32(&key.X) || !in.F32(&key.Y) ||
      !in.F32(&key.Angle) || !in.F32(&key.ScaleX) || !in.F32(&key.ScaleY) ||
      !in.I32(&key.Texture) || !in.I32(&key.R) || !in.I32(&key.G) || !in.I32(&key.B) ||
      !in.I32(&key.A)) {
    return false;
  }
  *k = key;
  return true;
}

// The names are shifted by the placeholder entry 0, so a texture number n > 0
// selects slot n - 1.
bool Key2003Read(FormatCursor& in, Obj2Key* k) {
  int32_t frame, texture;
  if (!in.I32(&frame) || !in.I32(&texture)) return false;
  k->Frame = frame;
  k->Texture = texture > 0 ? texture - 1 : texture;
  return true;
}

bool Read2003(FormatCursor& in, Obj2Data* obj) {
  int32_t entries;
  if (!in.I32(&entries)) return false;
  if (entries > kObj2TextureMax + 1) return in.Refuse();
  obj->TextureCount = 0;
  for (int32_t i = 0; i < entries; ++i) {
    if (i == 0) {
      // The placeholder's length is read and its bytes are not: files hold 0.
      int32_t ignored;
      if (!in.I32(&ignored)) return false;
      continue;
    }
    if (!in.NameOrEmpty(obj->TextureNames[i - 1])) return false;
    obj->TextureCount = i;
  }
  Obj2Motion& motion = obj->Motions[0];
  if (!in.I32(&motion.FrameCount)) return false;
  std::strcpy(motion.Name, "モーション名");
  int32_t keys;
  if (!in.Count(&keys, INT32_MAX)) return false;
  obj->PartCount = 2;
  obj->Parents[1] = 0;
  return KeyListRead(in, obj, 1, 0, keys, Key2003Read);
}

bool TexturesRead(FormatCursor& in, Obj2Data* obj) {
  int32_t count;
  if (!in.Count(&count, kObj2TextureMax)) return false;
  obj->TextureCount = 0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t length = 0;
    if (!in.Name(obj->TextureNames[i], &length)) return false;
    // Each centre block holds as many int32 as the name has bytes; only its
    // first value means anything.
    for (int32_t* centre : {&obj->CentreX[i], &obj->CentreY[i]}) {
      if (length > 0 && !in.I32(centre)) return false;
      if (length > 1 && !in.Skip(size_t(length - 1) * 4)) return false;
    }
    obj->TextureCount = i + 1;
  }
  return true;
}

bool MotionsRead(FormatCursor& in, Obj2Data* obj, int32_t* count) {
  if (!in.Count(count, kObj2KeyListMax)) return false;
  if (*count > int32_t(obj->Motions.size())) obj->Motions.resize(size_t(*count), Obj2MotionDefault());
  for (int32_t m = 0; m < *count; ++m) {
    int32_t flag;
    if (!in.I32(&flag)) return false;
    if (flag != 1) continue;
    Obj2Motion& motion = obj->Motions[size_t(m)];
    if (!in.Name(motion.Name) || !in.I32(&motion.FrameCount)) return false;
  }
  return true;
}

bool PartsRead(FormatCursor& in, Obj2Data* obj, int32_t motions, bool named) {
  int32_t count;
  if (!in.Count(&count, kObj2PartMax)) return false;
  obj->PartCount = count;
  for (int32_t p = 1; p < count; ++p) {
    int32_t flag;
    if (!in.I32(&flag)) return false;
    if (flag != 1) continue;
    if (named && !in.Name(obj->PartNames[p])) return false;
    if (!in.I32(&obj->Parents[p])) return false;
    for (int32_t m = 0; m < motions; ++m) {
      int32_t keys;
      if (!in.Count(&keys, INT32_MAX)) return false;
      if (!KeyListRead(in, obj, p, m, keys, Key2004Read)) return false;
    }
  }
  return true;
}

bool Read2004(FormatCursor& in, Obj2Data* obj, bool named) {
  int32_t motions = 0;
  return TexturesRead(in, obj) && MotionsRead(in, obj, &motions) &&
         PartsRead(in, obj, motions, named);
}

// Every part must hang, through its parents, from part 0: a parent outside
// the parts, or a chain longer than the parts (a cycle), becomes part 0.
void ParentsRepair(Obj2Data* obj) {
  const int32_t n = obj->PartCount;
  obj->Parents[0] = 0;
  for (int32_t p = 1; p < kObj2PartMax; ++p) {
    if (p >= n || obj->Parents[p] < 0 || obj->Parents[p] >= n) obj->Parents[p] = 0;
  }
  for (int32_t p = 1; p < n; ++p) {
    int32_t q = p, steps = 0;
    while (q != 0 && steps <= n) {
      q = obj->Parents[q];
      ++steps;
    }
    if (q != 0) obj->Parents[p] = 0;
  }
}

}  // namespace

FormatRead KxaParse(const void* data, size_t size, Obj2Data* obj) {
  FormatCursor in(data, size);
  int32_t version = 0;
  const FormatRead header =
      FormatHeaderRead(&in, "KXA", 3, kKxaVersionOldest, kKxaVersionCurrent, &version);
  if (header != FormatRead::Loaded) return header;
  if (version != kVersion2003 && version != kVersion2004 && version != kKxaVersionCurrent) {
    return FormatRead::UnreadVersion;
  }

  // Read into a copy so that a refused file leaves the object as it was.
  auto read = std::make_unique<Obj2Data>(*obj);
  read->Version = version;
  if (read->Motions.empty()) read->Motions.push_back(Obj2MotionDefault());
  if (version == kVersion2003) {
    Read2003(in, read.get());
  } else {
    Read2004(in, read.get(), version == kKxaVersionCurrent);
  }
  const FormatRead result = in.Result();
  if (result == FormatRead::Malformed) return result;
  ParentsRepair(read.get());
  *obj = std::move(*read);
  return result;
}

}  // namespace KXL
