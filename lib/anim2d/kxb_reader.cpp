/*
 * Checks the header, then reads the file's sections in order into a fresh mesh. Each section
 * reader pulls from the one FormatCursor and returns false at its first failure, which skips the
 * sections after it. Textures, groups, motions and bones fill fixed tables under their limits,
 * while vertices, colours, uvs, skins, polygons and keys grow vectors. Bone keys all go into the
 * mesh's single Keys vector, and each bone holds one list per motion of where its keys start and
 * how many there are, so the motions must be read before the bones.
 */
#include "anim2d/kxb_reader.h"

#include <utility>

namespace KXL {
namespace {

// Of each 16-byte corner, 6 bytes are read and the remaining kCornerSize - 6 = 10 are skipped.
constexpr size_t kCornerSize = 16;  // three uint16 indices, then 10 bytes not kept

// Reads `count` elements of `size` bytes with `read` into `out`, reserving no
// more than the bytes left can hold.
template <typename T, typename Read>
bool ArrayRead(FormatCursor& in, int64_t count, size_t size, std::vector<T>* out, Read read) {
  out->reserve(in.Fitting(count, size));
  for (int64_t i = 0; i < count; ++i) {
    T item{};
    // A failed element is never pushed, so `out` holds only the whole elements read before the
    // failure.
    if (!read(&item)) return false;
    out->push_back(item);
  }
  return true;
}

bool VerticesRead(FormatCursor& in, BoneMesh2D* m) {
  uint16_t vertices, colours, uvs;
  // The skin count is not stored: one skin entry is read per vertex. For example, 3 vertices take
  // 24 bytes of points and later 36 bytes of skin.
  if (!in.U16(&vertices) || !in.U16(&colours) || !in.U16(&uvs)) return false;
  return ArrayRead(in, vertices, 8, &m->Vertices,
                   [&](KxbPoint* p) { return in.F32(&p->X) && in.F32(&p->Y); }) &&
         ArrayRead(in, colours, 16, &m->Colours,
                   [&](KxbColour* c) { return in.F32(&c->R) && in.F32(&c->G) && in.F32(&c->B) && in.F32(&c->A); }) &&
         ArrayRead(in, uvs, 8, &m->Uvs, [&](KxbUv* t) { return in.F32(&t->U) && in.F32(&t->V); }) &&
         ArrayRead(in, vertices, 12, &m->Skin, [&](KxbSkin* s) {
           return in.U16(&s->Bone0) && in.U16(&s->Bone1) && in.F32(&s->Weight) && in.U32(&s->Unused);
         });
}

bool PolygonRead(FormatCursor& in, KxbPolygon* p) {
  if (!in.I32(&p->Enabled) || !in.U8(&p->CornerCount)) return false;
  // Corners is a fixed table, so a count above kKxbCornerMax is refused before anything is written
  // into it.
  if (p->CornerCount > kKxbCornerMax) return in.Refuse();
  for (int c = 0; c < p->CornerCount; ++c) {
    KxbCorner& corner = p->Corners[c];
    if (!in.U16(&corner.Vertex) || !in.U16(&corner.Colour) || !in.U16(&corner.Uv) ||
        !in.Skip(kCornerSize - 6)) {
      return false;
    }
  }
  return in.I32(&p->Group);
}

bool PolygonsRead(FormatCursor& in, BoneMesh2D* m) {
  uint16_t count;
  if (!in.U16(&count)) return false;
  // 9 is the smallest polygon: the int32 flag, the uint8 corner count and the int32 group with no
  // corners. It only bounds the reservation.
  return ArrayRead(in, count, 9, &m->Polygons, [&](KxbPolygon* p) { return PolygonRead(in, p); });
}

bool TexturesRead(FormatCursor& in, BoneMesh2D* m) {
  uint16_t count;
  if (!in.U16(&count)) return false;
  if (count > kKxbTextureMax) return in.Refuse();
  m->TextureCount = count;
  for (int32_t i = 0; i < count; ++i) {
    KxbTexture& t = m->Textures[i];
    if (!in.I32(&t.Used)) return false;
    // A slot whose Used is not 1 has no name in the file and keeps its default name.
    if (t.Used == 1 && !in.Name(t.Name)) return false;
  }
  return true;
}

bool GroupsRead(FormatCursor& in, BoneMesh2D* m) {
  if (!in.Count(&m->GroupCount, kKxbGroupMax)) return false;
  for (int32_t i = 0; i < m->GroupCount; ++i) {
    KxbGroup& g = m->Groups[i];
    if (!in.Name(g.Name) || !in.I32(&g.Texture) || !in.F32(&g.R) || !in.F32(&g.G) ||
        !in.F32(&g.B) || !in.F32(&g.A) || !in.I32(&g.DrawFlag) || !in.U8(&g.Byte)) {
      return false;
    }
    // Extra has a fixed size, and each of its elements is read as one uint32.
    for (uint32_t& v : g.Extra) {
      if (!in.U32(&v)) return false;
    }
  }
  return true;
}

bool MeshValuesRead(FormatCursor& in, BoneMesh2D* m) {
  return in.I32(&m->MeshValue0) && in.I32(&m->ColourMode) && in.I32(&m->MeshValue2) &&
         in.F32(&m->MeshValue3);
}

bool MotionsRead(FormatCursor& in, BoneMesh2D* m) {
  if (!in.Count(&m->MotionCount, kKxbMotionMax)) return false;
  for (int32_t i = 0; i < m->MotionCount; ++i) {
    KxbMotion& motion = m->Motions[i];
    if (!in.I32(&motion.Used)) return false;
    // An unused motion stores only its flag, so its name and frame count keep their defaults.
    if (motion.Used == 1 && (!in.Name(motion.Name) || !in.I32(&motion.FrameCount))) return false;
  }
  return true;
}

bool KeyRead(FormatCursor& in, BoneMesh2DKey* k) {
  return in.I32(&k->Frame) && in.F32(&k->X) && in.F32(&k->Y) && in.F32(&k->Angle) &&
         in.F32(&k->ScaleX) && in.F32(&k->ScaleY);
}

bool BoneRead(FormatCursor& in, BoneMesh2D* m, BoneMesh2DBone* b) {
  if (!in.Name(b->Name) || !in.I32(&b->Parent) || !in.F32(&b->RestX) || !in.F32(&b->RestY) ||
      !in.F32(&b->RestAngle) || !in.F32(&b->RestScaleX) || !in.F32(&b->RestScaleY)) {
    return false;
  }
  // There is one key list per motion, which is why MotionCount must be read before any bone.
  b->Lists.reserve(size_t(m->MotionCount));
  for (int32_t motion = 0; motion < m->MotionCount; ++motion) {
    int32_t count;
    // No upper limit applies here, but keys are pushed one at a time, so memory grows only with
    // the keys actually present.
    if (!in.Count(&count, INT32_MAX)) return false;
    // First is the index in the shared Keys vector where this run begins. For example, a bone with
    // 3 keys and then 0 keys, read into an empty Keys, gets the lists {0,3} and {3,0}. Count rises
    // per key, so a cut inside the keys still leaves the list matching the keys pushed.
    b->Lists.push_back(BoneMesh2DKeyList{int32_t(m->Keys.size()), 0});
    for (int32_t k = 0; k < count; ++k) {
      BoneMesh2DKey key;
      if (!KeyRead(in, &key)) return false;
      m->Keys.push_back(key);
      ++b->Lists.back().Count;
    }
  }
  return true;
}

bool BonesRead(FormatCursor& in, BoneMesh2D* m) {
  if (!in.Count(&m->BoneCount, kKxbBoneMax)) return false;
  for (int32_t i = 0; i < m->BoneCount; ++i) {
    if (!BoneRead(in, m, &m->Bones[i])) return false;
  }
  return true;
}

}  // namespace

FormatRead KxbParse(const void* data, size_t size, std::unique_ptr<BoneMesh2D>* mesh) {
  FormatCursor in(data, size);
  int32_t version = 0;
  const FormatRead header =
      FormatHeaderRead(&in, "KXB", 3, kKxbVersionOldest, kKxbVersionNewest, &version);
  if (header != FormatRead::Loaded) return header;
  // The header accepts any version in the range, but only these two are read. Any version between
  // them gives UnreadVersion, and `*mesh` is untouched.
  if (version != kKxbVersionOldest && version != kKxbVersionNewest) return FormatRead::UnreadVersion;

  std::unique_ptr<BoneMesh2D> m = KXB_Create();
  m->Version = version;
  // Each section stops the reading at its first failure; the cursor keeps why.
  (void)(VerticesRead(in, m.get()) && PolygonsRead(in, m.get()) && TexturesRead(in, m.get()) &&
      GroupsRead(in, m.get()) && MeshValuesRead(in, m.get()) && MotionsRead(in, m.get()) &&
      BonesRead(in, m.get()));
  const FormatRead result = in.Result();
  // A Malformed file discards the new mesh. A Truncated one is still handed over with the sections
  // read so far.
  if (result == FormatRead::Malformed) return result;
  // A file cut inside the skin still gives every vertex a skin entry (bone 0).
  m->Skin.resize(m->Vertices.size());
  // Skinned gets one zero point per vertex, sized to the vertices actually read.
  m->Skinned.assign(m->Vertices.size(), KxbPoint{0.0f, 0.0f});
  *mesh = std::move(m);
  return result;
}

}  // namespace KXL
