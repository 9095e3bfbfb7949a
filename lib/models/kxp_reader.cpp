/*
 * Reads a KXP model from a byte buffer into a ModelData record. KxpParse checks the header and
 * version, then ModelRead calls one reader per section in file order: vertices and skin, faces,
 * textures, the extra header, materials with their sub-meshes, options, motions, bones and the
 * trailer. Every reader shares one Parse, whose cursor and malformed flag decide whether a failure
 * is Truncated or Malformed. Face decoding records the largest index of each field, so that after
 * a complete read IndicesRepair can skip lists that already fit their tables. A failed read resets
 * the model but keeps its folder, file name and path.
 */
#include "models/kxp_reader.h"

#include <cstdio>
#include <cstring>

#include "core/base/format_read.h"
#include "core/base/byte_reader.h"
#include "models/model_mesh.h"

// The vertex arrays and bone keys are copied straight from the file's bytes:
// both the file and the record are little-endian IEEE floats with no padding.
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the KXP reader copies little-endian arrays as they are"
#endif
// The packed arrays are filled by memcpy from the file bytes, so a record that gained padding or a
// field would silently shift every vertex after the first.
static_assert(sizeof(KXL::Vec3) == 12 && sizeof(KXL::ModelColor) == 16 && sizeof(KXL::ModelUv) == 8,
              "vertex records are packed floats");
// KeyListsRead copies kBoneKeySize bytes per key straight into a BoneKey, so the two sizes must
// agree.
static_assert(sizeof(KXL::BoneKey) == 44, "a bone key is stored as in the file");

namespace KXL {
namespace {

// Cap on the identity keys made for a 2004002 bone, whose file stores only a key count.
constexpr int32_t kOldIdentityKeyMax = 256;
constexpr size_t kHeaderSize = 7;  // the magic and the version
constexpr size_t kMaterialBaseSize = 69;  // after the name: 73 with its length field
constexpr size_t kMaterialExtensionSize = 34;
// One material key: an int32 frame, two int16 values and 16 further bytes, 4 + 2 + 2 + 16 = 24.
constexpr size_t kMaterialKeySize = 24;
constexpr size_t kBoneKeySize = 44;
// The fixed part is 4 + (3 + 4 + 3) * 4 = 44 bytes.
constexpr size_t kBoneFixedSize = 4 + 40;  // parent, position, rotation, scale

// The largest number each field of a face list holds, compared as unsigned
// so that a negative one counts as huge: a list within its tables needs no
// repair pass.
struct FaceBounds {
  // Starting at 0 lets an empty list pass, since every limit it is compared with is at least 1.
  uint32_t Corner[4] = {0, 0, 0, 0};  // position, normal, colour, uv
  uint32_t Material = 0;
};

// One parse: the cursor, the version's layout, and whether a value read was
// out of what the format allows (running out of bytes is the cursor's own
// failure).
struct Parse {
  Parse(const void* data, size_t size) : in(data, size) {}

  ByteReader in;
  // Set by KxpParse after construction; the section readers branch on it.
  int32_t version = 0;
  // Set only by Refuse, so a failed read with this false is reported as Truncated.
  bool malformed = false;
  // Filled by FacesRead while VerticesRead runs and read back by IndicesRepair.
  FaceBounds faces;                    // of the model's faces
  std::vector<FaceBounds> sub_faces;   // of each material's sub-mesh faces

  // Returns false so that a caller can write `return p.Refuse();`.
  bool Refuse() {
    malformed = true;
    return false;
  }
  bool Live() const { return !malformed && in.Ok(); }
  // Room for `count` records of at least `size` bytes; a count that cannot fit
  // in what is left truncates the file before anything is allocated for it.
  bool Fits(int64_t count, size_t size) {
    // A negative count is a value the format does not allow, not a short file.
    if (count < 0) return Refuse();
    // The product is taken in 64 bits; for example, 1000 records of 12 bytes need 12000 bytes, so
    // with 500 left the cursor fails before any vector is resized.
    if (uint64_t(count) * size > in.Remaining()) {
      // Marks the cursor failed rather than malformed, so the result is Truncated.
      in.Fail();
      return false;
    }
    return true;
  }
  // A count: uint16 or int32 by `wide`; negative int32 refuses the file.
  bool Count(bool wide, size_t record_size, int32_t* n) {
    // A uint16 count can never be negative; only the int32 form can reach Refuse.
    if (wide) {
      if (!in.I32(n)) return false;
    } else {
      uint16_t v;
      if (!in.U16(&v)) return false;
      *n = v;
    }
    return Fits(*n, record_size);
  }
  // The string field, kept to its first 255 bytes.
  bool Name(char* out) {
    int32_t length;
    // Fits(length, 1) proves all `length` bytes are present before any are taken.
    if (!in.I32(&length) || !Fits(length, 1)) return false;
    // A length of kModelNameSize or more keeps kModelNameSize - 1 bytes, leaving room for the
    // terminator; a shorter name is kept whole.
    const size_t kept = length < kModelNameSize ? size_t(length) : size_t(kModelNameSize - 1);
    // The whole length is consumed even when part is dropped, so the next field starts in the
    // right place.
    const uint8_t* bytes = in.Take(size_t(length));
    std::memcpy(out, bytes, kept);
    out[kept] = '\0';
    return true;
  }
  // Used for bones past the kept ones, whose names are passed over without being stored.
  bool SkipName() {
    int32_t length;
    return in.I32(&length) && Fits(length, 1) && in.Skip(size_t(length));
  }
  // Callers pass the first of adjacent float fields, such as Color.r with 4 or Position.x with 3.
  bool F32s(float* v, int n) {
    for (int i = 0; i < n; ++i)
      if (!in.F32(v + i)) return false;
    return true;
  }
};

template <typename T>
void AtLeast(std::vector<T>* v, int32_t count) {
  // A count of 0 or below still gives one entry. The vector is never shrunk, and new entries are
  // value-initialised: a count of 5 on an 8-entry vector keeps all 8.
  const size_t n = count > 1 ? size_t(count) : 1;
  if (v->size() < n) v->resize(n, T{});
}

// Copies `count` packed records into `out` (grown to hold them, at least one).
template <typename T>
bool PackedRead(Parse& p, int32_t count, std::vector<T>* out) {
  // Checked before AtLeast so that nothing is allocated for bytes that are not there.
  if (!p.Fits(count, sizeof(T))) return false;
  AtLeast(out, count);
  const uint8_t* bytes = p.in.Take(size_t(count) * sizeof(T));
  // With a count of 0 nothing is copied and the single entry keeps its prior value.
  if (count > 0) std::memcpy(out->data(), bytes, size_t(count) * sizeof(T));
  return true;
}

// memcpy reads values from unaligned file offsets without an aliasing cast.
template <typename T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Skin entries of 12 bytes (uint16 bones, int32 auto-bind) before 2008000,
// else 7 bytes (byte bones and auto-bind).
bool SkinRead(Parse& p, int32_t count, std::vector<ModelSkin>* out) {
  // From 2008000 the skin record is 7 bytes: byte, byte, float weight, byte. Before that it is 12
  // bytes: uint16, uint16, float, int32.
  const bool compact = p.version >= 2008000;
  const size_t size = compact ? 7 : 12;
  if (!p.Fits(count, size)) return false;
  AtLeast(out, count);
  const uint8_t* b = p.in.Take(size_t(count) * size);
  ModelSkin* s = out->data();
  for (int32_t i = 0; i < count; ++i, b += size) {
    if (compact) {
      s[i] = ModelSkin{b[0], b[1], SkinWeightClean(Load<float>(b + 2)), b[6]};
    } else {
      // The old uint16 bone numbers keep only their low byte (b[0] and b[2] on little-endian), and
      // the int32 auto-bind becomes 0 or 1.
      s[i] = ModelSkin{b[0], b[2], SkinWeightClean(Load<float>(b + 4)), uint8_t(Load<int32_t>(b + 8) != 0 ? 1 : 0)};
    }
  }
  return true;
}

// The int32 is compared as unsigned, so -1 counts as 4294967295 and forces a repair pass.
inline uint32_t Larger(uint32_t a, int32_t b) { return a > uint32_t(b) ? a : uint32_t(b); }

inline void CornerBound(const ModelCorner& corner, FaceBounds* bounds) {
  bounds->Corner[0] = Larger(bounds->Corner[0], corner.Position);
  bounds->Corner[1] = Larger(bounds->Corner[1], corner.Normal);
  bounds->Corner[2] = Larger(bounds->Corner[2], corner.Color);
  bounds->Corner[3] = Larger(bounds->Corner[3], corner.Uv);
}

// One face from `b` (which holds at least `left` bytes): the leading int32
// and uint16 indices before 2006000, else int32 indices. Corners past 4 are
// read and dropped. Returns the bytes used, 0 when the face is cut off.
size_t FaceDecode(const uint8_t* b, size_t left, bool wide, ModelFace* f, FaceBounds* bounds) {
  // Old faces start with 4 bytes before the corner-count byte; these bytes are passed over.
  const size_t lead = wide ? 0 : 4;
  if (left < lead + 1) return 0;
  const uint8_t corners = b[lead];
  const size_t corner_size = wide ? 16 : 8;
  // Examples: a wide triangle takes 0 + 1 + 3 * 16 + 4 = 53 bytes, and an old quad takes 4 + 1 + 4
  // * 8 + 4 = 41 bytes.
  const size_t size = lead + 1 + size_t(corners) * corner_size + 4;
  if (left < size) return 0;
  const uint8_t* c = b + lead + 1;
  if (wide && corners == 3) {
    // The common case without the corner loop: three corners of four int32.
    std::memcpy(f->Corners, c, 48);
    f->CornerCount = 3;
    CornerBound(f->Corners[0], bounds);
    CornerBound(f->Corners[1], bounds);
    CornerBound(f->Corners[2], bounds);
    f->Material = Load<int32_t>(c + 48);
    bounds->Material = Larger(bounds->Material, f->Material);
    return size;
  }
  // Corners past kModelCornerMax are still counted in `size`, so the next face starts after them.
  const int kept = corners < kModelCornerMax ? corners : kModelCornerMax;
  f->CornerCount = uint8_t(kept);
  for (int k = 0; k < kept; ++k, c += corner_size) {
    ModelCorner& corner = f->Corners[k];
    if (wide) {
      std::memcpy(&corner, c, 16);
    } else {
      // Old uint16 indices widen to non-negative ints and can only fail the repair by being too
      // large.
      corner = ModelCorner{Load<uint16_t>(c), Load<uint16_t>(c + 2), Load<uint16_t>(c + 4),
                           Load<uint16_t>(c + 6)};
    }
    CornerBound(corner, bounds);
  }
  // The material is always the last 4 bytes of the face, however many corners were dropped.
  f->Material = Load<int32_t>(b + size - 4);
  bounds->Material = Larger(bounds->Material, f->Material);
  return size;
}

bool FacesRead(Parse& p, int32_t count, bool wide, std::vector<ModelFace>* faces,
               FaceBounds* bounds) {
  // The smallest face is 5 bytes wide (count byte and material) or 9 bytes in the old form. This
  // bounds `count` before the resize.
  if (!p.Fits(count, wide ? 5 : 9)) return false;
  // Clearing first makes every face start value-initialised, not left over from a previous model.
  faces->clear();
  faces->resize(size_t(count));
  ModelFace* out = faces->data();
  // Faces are decoded from the raw bytes; the cursor is advanced once at the end.
  const uint8_t* b = p.in.Here();
  size_t left = p.in.Remaining();
  for (int32_t i = 0; i < count; ++i) {
    const size_t used = FaceDecode(b, left, wide, &out[i], bounds);
    if (used == 0) {
      p.in.Fail();
      return false;
    }
    b += used;
    left -= used;
  }
  // Skips exactly the bytes consumed, which is the starting remainder minus `left`.
  return p.in.Skip(p.in.Remaining() - left);
}

bool VerticesRead(Parse& p, ModelData* m) {
  // From 2006000 the four vertex counts and the face indices are int32; before that they are
  // uint16.
  const bool wide = p.version >= 2006000;
  int32_t counts[4];
  for (int32_t& n : counts) {
    // Record size 0 checks only the sign; PackedRead checks room for each array.
    if (!p.Count(wide, 0, &n)) return false;
  }
  m->PositionCount = counts[0];
  m->NormalCount = counts[1];
  m->ColorCount = counts[2];
  m->UvCount = counts[3];
  if (!PackedRead(p, m->PositionCount, &m->Positions) || !PackedRead(p, m->NormalCount, &m->Normals) ||
      !PackedRead(p, m->ColorCount, &m->Colors) || !PackedRead(p, m->UvCount, &m->Uvs) ||
      !SkinRead(p, m->PositionCount, &m->Skin)) {
    return false;
  }
  int32_t faces;
  // The face count becomes int32 only from 2009000, later than the face indices.
  if (!p.Count(p.version >= 2009000, wide ? 5 : 9, &faces)) return false;
  m->FaceCount = faces;
  if (!FacesRead(p, faces, wide, &m->Faces, &p.faces)) return false;
  // The skinned arrays match the positions, with at least one entry.
  AtLeast(&m->SkinnedPositions, m->PositionCount);
  AtLeast(&m->SkinnedNormals, m->PositionCount);
  return true;
}

bool TexturesRead(Parse& p, ModelData* m) {
  int16_t count;
  // The count is an int16; a negative one is refused by Fits.
  if (!p.in.I16(&count)) return false;
  // Each texture holds at least its 4-byte Used flag.
  if (!p.Fits(count, 4)) return false;
  m->TextureCount = count;
  m->Textures.resize(count > 1 ? size_t(count) : 1);
  for (int16_t t = 0; t < count; ++t) {
    ModelTexture& tex = m->Textures[size_t(t)];
    if (!p.in.I32(&tex.Used)) return false;
    // The name is present only for a used texture.
    if (tex.Used != 0 && !p.Name(tex.Name)) return false;
  }
  return true;
}

bool ExtraHeaderRead(Parse& p, ModelData* m) {
  if (!p.in.I16(&m->ExtraHeaderInt) || !p.in.F32(&m->ExtraHeaderFloat)) return false;
  // Only these two versions clear the displacement buffer type when the int is positive.
  if ((p.version == 2006000 || p.version == 2008000) && m->ExtraHeaderInt > 0) {
    ModelVBTypeSet(m, VB_TYPE::DISPLACEMENT, false);
  }
  return true;
}

bool SubMeshRead(Parse& p, ModelSubMesh* s, FaceBounds* bounds) {
  int32_t n;
  // Each sub-mesh vertex takes at least 12 + 12 + 16 + 8 + 7 = 55 bytes: position, normal, colour,
  // uv and the compact skin that applies at 2009000.
  if (!p.in.I32(&n) || !p.Fits(n, 12 + 12 + 16 + 8 + 7)) return false;
  s->VertexCount = n;
  if (!PackedRead(p, n, &s->Positions) || !PackedRead(p, n, &s->Normals) ||
      !PackedRead(p, n, &s->Colors) || !PackedRead(p, n, &s->Uvs) || !SkinRead(p, n, &s->Skin)) {
    return false;
  }
  int32_t faces;
  if (!p.in.I32(&faces)) return false;
  s->FaceCount = faces;
  // Sub-mesh faces always use the wide int32 layout.
  if (!FacesRead(p, faces, true, &s->Faces, bounds)) return false;
  AtLeast(&s->SkinnedPositions, n);
  AtLeast(&s->SkinnedNormals, n);
  return true;
}

bool MaterialRead(Parse& p, ModelMaterial* mt, FaceBounds* sub_faces) {
  ByteReader& in = p.in;
  if (!p.Name(mt->Name) || !in.I32(&mt->TextureIndex) || !p.F32s(&mt->Color.r, 4) ||
      !in.I32(&mt->DrawMode) || !in.U8(&mt->DrawModeExtra) || !p.F32s(mt->Extra, 4) ||
      !in.I32(&mt->DoubleSided) || !in.I32(&mt->ExtraInt) || !in.I32(&mt->Mirror) ||
      !in.I32(&mt->SpecularOn) || !in.I32(&mt->Specular[0]) || !in.I32(&mt->Specular[1]) ||
      !in.I32(&mt->Specular[2])) {
    return false;
  }
  // For 2006000 the byte just read is replaced by a fixed value.
  if (p.version == 2006000) mt->DrawModeExtra = 10;
  // This extension adds 34 bytes, which equals kMaterialExtensionSize and is counted in
  // MaterialsRead's minimum size.
  if (p.version >= 2008000 &&
      (!in.U8(&mt->Textured) || !in.I16(&mt->TexturedValue) || !in.U8(&mt->ExtraFlag) ||
       !in.I16(&mt->ExtraFlagValue) || !in.U8(&mt->Glow) || !in.F32(&mt->GlowValue) ||
       !in.U8(&mt->ExtraFlag2) || !in.F32(&mt->ExtraFlag2Value) || !in.U8(&mt->BumpOn) ||
       !in.I16(&mt->BumpTexture) || !in.U8(&mt->DisplacementOn) ||
       !in.I16(&mt->DisplacementTexture) || !in.F32(&mt->DisplacementScale) ||
       !in.U8(&mt->Reflective) || !in.I16(&mt->ReflectiveValue) || !in.U8(&mt->ReflectivityOn) ||
       !in.F32(&mt->Reflectivity))) {
    return false;
  }
  // Only 2009000 materials carry a sub-mesh.
  return p.version < 2009000 || SubMeshRead(p, &mt->SubMesh, sub_faces);
}

bool MaterialsRead(Parse& p, ModelData* m) {
  // Minimum material size: 69 + 4 = 73, plus 34 from 2008000, plus 8 for the sub-mesh's two
  // counts. At 2009000 this gives 115 bytes.
  size_t size = kMaterialBaseSize + 4;
  if (p.version >= 2008000) size += kMaterialExtensionSize;
  if (p.version >= 2009000) size += 8;
  int32_t count;
  if (!p.Count(true, size, &count)) return false;
  m->MaterialCount = count;
  // The first material keeps its new-material values where the version stores
  // nothing; the added ones start zero-filled.
  m->Materials.resize(count > 1 ? size_t(count) : 1);
  // There is one bound per material read, so IndicesRepair's loop over MaterialCount stays inside
  // this vector.
  p.sub_faces.assign(size_t(count), FaceBounds{});
  for (int32_t i = 0; i < count; ++i) {
    if (!MaterialRead(p, &m->Materials[size_t(i)], &p.sub_faces[size_t(i)])) return false;
  }
  return true;
}

bool OptionsRead(Parse& p, ModelData* m) {
  if (!p.in.I32(&m->Lighting) || !p.in.I32(&m->VertexColors) || !p.in.I32(&m->ImmediateDraw) ||
      !p.in.F32(&m->NormalOffset)) {
    return false;
  }
  // The subdivision field exists from 2006000.
  return p.version < 2006000 || p.in.I16(&m->Subdivision);
}

// One material track: keys past 16 are read and dropped, and a track is kept
// only for the first 256 materials and only when it has keys.
bool TrackRead(Parse& p, ModelMotion* motion, int32_t material) {
  int32_t count;
  // The keys are consumed before any decision to drop them, keeping the cursor aligned.
  if (!p.in.I32(&count) || !p.Fits(count, kMaterialKeySize)) return false;
  const uint8_t* b = p.in.Take(size_t(count) * kMaterialKeySize);
  if (count == 0 || material >= kModelTrackMax) return true;
  // The track vector grows only to the highest material with keys, so a track's index is its
  // material number.
  if (motion->Tracks.size() <= size_t(material)) motion->Tracks.resize(size_t(material) + 1, MaterialTrack{});
  MaterialTrack& track = motion->Tracks[size_t(material)];
  track.KeyCount = count < kMaterialKeyMax ? count : kMaterialKeyMax;
  for (int32_t k = 0; k < track.KeyCount; ++k, b += kMaterialKeySize) {
    MaterialKey& key = track.Keys[k];
    key.Frame = Load<int32_t>(b);
    key.Value = Load<int16_t>(b + 4);
    key.TextureIndex = Load<int16_t>(b + 6);
    std::memcpy(key.Extra, b + 8, 16);
  }
  return true;
}

bool MotionsRead(Parse& p, ModelData* m) {
  // From 2006000 each motion holds one track per material, so MaterialsRead must come first.
  const size_t tracks = p.version >= 2006000 ? size_t(m->MaterialCount) : 0;
  int32_t count;
  // Each motion takes at least 12 bytes (4 skipped, the name length and the frame count) plus 4
  // per track count.
  if (!p.in.I32(&count) || !p.Fits(count, 12 + 4 * tracks)) return false;
  ModelMotionsResize(&m->Motions, count);
  for (ModelMotion& motion : m->Motions) {
    if (!p.in.Skip(4)) return false;
    for (size_t t = 0; t < tracks; ++t) {
      if (!TrackRead(p, &motion, int32_t(t))) return false;
    }
    if (!p.Name(motion.Name) || !p.in.I32(&motion.Frames)) return false;
  }
  return true;
}

// A bone's key lists, one per motion, each read over identity keys.
bool KeyListsRead(Parse& p, size_t motions, ModelBone* bone) {
  // With a null bone, the lists are read only to advance the cursor.
  if (bone) bone->KeyLists.resize(motions);
  for (size_t i = 0; i < motions; ++i) {
    int32_t count;
    if (!p.in.I32(&count) || !p.Fits(count, kBoneKeySize)) return false;
    const uint8_t* b = p.in.Take(size_t(count) * kBoneKeySize);
    if (!bone) continue;
    std::vector<BoneKey>& keys = bone->KeyLists[i];
    keys.assign(size_t(count), kBoneKeyIdentity);
    if (count > 0) std::memcpy(keys.data(), b, size_t(count) * kBoneKeySize);
  }
  return true;
}

// A bone past the 128th is read to stay in step and dropped (`bone` null).
bool BoneRead(Parse& p, size_t motions, ModelBone* bone) {
  // A 2004002 bone stores only a key count and gets one list of identity keys.
  if (p.version == 2004002) {
    int32_t count;
    if (!p.in.I32(&count)) return false;
    if (count < 0) return p.Refuse();
    if (bone) {
      bone->KeyLists.resize(1);
      bone->KeyLists[0].assign(size_t(count < kOldIdentityKeyMax ? count : kOldIdentityKeyMax),
                               kBoneKeyIdentity);
    }
    return true;
  }
  // A dropped bone still consumes its name, its 44 fixed bytes and every key list.
  if (!bone) return p.SkipName() && p.in.Skip(kBoneFixedSize) && KeyListsRead(p, motions, nullptr);
  return p.Name(bone->Name) && p.in.I32(&bone->Parent) && p.F32s(&bone->Position.x, 3) &&
         p.F32s(&bone->Rotation.x, 4) && p.F32s(&bone->Scale.x, 3) &&
         KeyListsRead(p, motions, bone);
}

bool BonesRead(Parse& p, ModelData* m) {
  // Before 2005000 a bone has exactly one key list.
  const size_t motions = p.version >= 2005000 ? m->Motions.size() : 1;
  // Example: with 3 motions, a bone takes at least 4 + 44 + 12 = 60 bytes.
  const size_t size = p.version == 2004002 ? 4 : 4 + kBoneFixedSize + 4 * motions;
  int32_t count;
  if (!p.in.I32(&count) || !p.Fits(count, size)) return false;
  // BoneCount keeps only the stored bones, but the loop reads all `count` of them.
  m->BoneCount = count < kModelBoneMax ? count : kModelBoneMax;
  for (int32_t b = 0; b < count; ++b) {
    if (!BoneRead(p, motions, b < kModelBoneMax ? &m->Bones[b] : nullptr)) return false;
  }
  return true;
}

bool TrailerRead(Parse& p, ModelData* m) {
  for (int32_t i = 0; i < m->MaterialCount; ++i) {
    ModelMaterial& mt = m->Materials[size_t(i)];
    // This runs per material in MaterialCount order, then per motion, as the file stores them.
    if (!p.in.U8(&mt.AlphaTest) || !p.in.I16(&mt.AlphaRef)) return false;
  }
  for (ModelMotion& motion : m->Motions) {
    if (!p.in.U8(&motion.Loop) || !p.in.I16(&motion.Next)) return false;
  }
  if (p.version < 2009000) return true;
  for (int32_t i = 0; i < m->MaterialCount; ++i) {
    ModelMaterial& mt = m->Materials[size_t(i)];
    if (!p.in.U8(&mt.UvScroll)) return false;
    // The two scroll speeds are present only when UvScroll is exactly 1.
    if (mt.UvScroll == 1 && (!p.in.F32(&mt.ScrollSpeedU) || !p.in.F32(&mt.ScrollSpeedV))) return false;
  }
  return true;
}

// Sets `*v` to `fallback` when it lies outside 0 .. limit - 1; counts repairs.
template <typename T>
void Bound(T* v, int32_t limit, T fallback, int32_t* repairs) {
  // Example: with limit 3, the values -1 and 3 both become `fallback`; 0 to 2 are kept.
  if (*v < 0 || *v >= limit) {
    *v = fallback;
    ++*repairs;
  }
}

// This matches AtLeast's sizing, so index 0 is a valid target even for an empty table.
int32_t AtLeastOne(int32_t n) { return n > 1 ? n : 1; }

void FacesRepair(std::vector<ModelFace>& faces, int32_t face_count, const int32_t limits[4],
                 int32_t materials, const FaceBounds& bounds, int32_t* repairs) {
  // This is the fast check: with 10 positions and a largest index of 9, nothing is scanned. A
  // negative index reads as huge and fails it.
  bool inside = bounds.Material < uint32_t(materials);
  for (int i = 0; i < 4; ++i) inside = inside && bounds.Corner[i] < uint32_t(limits[i]);
  if (inside) return;
  for (int32_t f = 0; f < face_count; ++f) {
    ModelFace& face = faces[size_t(f)];
    // Only the kept corners are checked, since those are all the face holds.
    for (int c = 0; c < face.CornerCount; ++c) {
      ModelCorner& k = face.Corners[c];
      Bound(&k.Position, limits[0], 0, repairs);
      Bound(&k.Normal, limits[1], 0, repairs);
      Bound(&k.Color, limits[2], 0, repairs);
      Bound(&k.Uv, limits[3], 0, repairs);
    }
    Bound(&face.Material, materials, 0, repairs);
  }
}

// Every number that names an entry of another table is brought inside it, so
// no later step reads outside an array whatever the file said.
int32_t IndicesRepair(const Parse& p, ModelData* m) {
  int32_t repairs = 0;
  const int32_t limits[4] = {AtLeastOne(m->PositionCount), AtLeastOne(m->NormalCount),
                             AtLeastOne(m->ColorCount), AtLeastOne(m->UvCount)};
  const int32_t materials = AtLeastOne(m->MaterialCount);
  const int32_t textures = AtLeastOne(m->TextureCount);
  FacesRepair(m->Faces, m->FaceCount, limits, materials, p.faces, &repairs);
  for (int32_t i = 0; i < m->MaterialCount; ++i) {
    ModelMaterial& mt = m->Materials[size_t(i)];
    Bound(&mt.TextureIndex, textures, 0, &repairs);
    Bound<int16_t>(&mt.BumpTexture, textures, 0, &repairs);
    Bound<int16_t>(&mt.DisplacementTexture, textures, 0, &repairs);
    // Sub-mesh corners index that sub-mesh's own vertex arrays, so all four limits are its vertex
    // count.
    const int32_t n = AtLeastOne(mt.SubMesh.VertexCount);
    const int32_t sub_limits[4] = {n, n, n, n};
    FacesRepair(mt.SubMesh.Faces, mt.SubMesh.FaceCount, sub_limits, materials,
                p.sub_faces[size_t(i)], &repairs);
  }
  const int32_t motions = int32_t(m->Motions.size());
  for (ModelMotion& motion : m->Motions) {
    // -1 means no next motion and is left alone; any other out-of-range value becomes -1.
    if (motion.Next != -1) Bound<int16_t>(&motion.Next, motions, -1, &repairs);
    for (MaterialTrack& track : motion.Tracks) {
      for (int32_t k = 0; k < track.KeyCount; ++k) {
        Bound<int16_t>(&track.Keys[k].TextureIndex, textures, 0, &repairs);
      }
    }
  }
  // Parents are bounded by the kept bones, so a parent past the 128th becomes 0.
  for (int32_t b = 0; b < m->BoneCount; ++b) Bound(&m->Bones[b].Parent, m->BoneCount, 0, &repairs);
  return repairs;
}

bool ModelRead(Parse& p, ModelData* m) {
  // The sections are read in file order. Later ones depend on earlier counts: motions need
  // MaterialCount, and bones need the motion count.
  if (!VerticesRead(p, m) || !TexturesRead(p, m)) return false;
  if (p.version >= 2006000 && !ExtraHeaderRead(p, m)) return false;
  if (!MaterialsRead(p, m) || !OptionsRead(p, m)) return false;
  if (p.version >= 2005000 && !MotionsRead(p, m)) return false;
  if (!BonesRead(p, m)) return false;
  return p.version < 2008000 || TrailerRead(p, m);
}

// Versions inside the supported range but not in this list give UnreadVersion.
bool Readable(int32_t version) {
  return version == 2004002 || version == 2005000 || version == 2006000 || version == 2008000 ||
         version == 2009000;
}

}  // namespace

int32_t KxpVersionRead(const void* data, size_t size) {
  ByteReader in(data, size);
  int32_t version = 0;
  // The 3 magic bytes are skipped without comparison; a short buffer yields 0.
  return in.Skip(3) && in.I32(&version) ? version : 0;
}

KxpRead KxpParse(const void* data, size_t size, ModelData* model, const ModelDefaults& defaults,
                 KxpReadInfo* info) {
  KxpReadInfo local;
  KxpReadInfo& out = info ? *info : local;
  out = KxpReadInfo{};
  out.Version = KxpVersionRead(data, size);
  // A file too short to hold its version holds no version at all: it is
  // damaged, not old.
  if (size < kHeaderSize) return KxpRead::Truncated;
  // A too-short file was already caught, so a version of 0 here comes from the bytes.
  if (out.Version < kKxpVersionOldest) return KxpRead::TooOld;
  if (out.Version > kKxpVersionNewest) return KxpRead::TooNew;
  if (!Readable(out.Version)) return KxpRead::UnreadVersion;

  Parse p(data, size);
  p.version = out.Version;
  // The header is known to be present, so this skip cannot fail.
  p.in.Skip(kHeaderSize);
  model->Version = out.Version;
  if (!ModelRead(p, model)) {
    // The result is chosen before the reset, which does not preserve the Parse state.
    const KxpRead result = p.malformed ? KxpRead::Malformed : KxpRead::Truncated;
    // The three names are saved because ModelResetKeepingRelease overwrites them.
    char folder[kModelNameSize], file[kModelNameSize], path[kModelPathSize];
    std::memcpy(folder, model->Folder, sizeof folder);
    std::memcpy(file, model->FileName, sizeof file);
    std::memcpy(path, model->Path, sizeof path);
    ModelResetKeepingRelease(model, defaults);
    std::memcpy(model->Folder, folder, sizeof folder);
    std::memcpy(model->FileName, file, sizeof file);
    std::memcpy(model->Path, path, sizeof path);
    return result;
  }
  // Repair runs only after a complete read, when every count is final.
  out.Repairs = IndicesRepair(p, model);
  return out.Repairs > 0 ? KxpRead::Repaired : KxpRead::Loaded;
}

// Only a refusal by version has message-box text.
const char* KxpMessageText(KxpRead r) {
  switch (r) {
    case KxpRead::TooOld:
      return kKxpTooOldText;
    case KxpRead::TooNew:
      return kKxpTooNewText;
    default:
      return nullptr;
  }
}

const char* KxpLogText(KxpRead r) {
  switch (r) {
    case KxpRead::Repaired:
      return kKxpRepairedLog;
    case KxpRead::Truncated:
    case KxpRead::Malformed:
      return kFileMalformedLog;
    default:
      return nullptr;
  }
}

void KxpLoadFinish(ModelData* m, int32_t version, const char* path) {
  // snprintf cuts the path to the buffer and always terminates it.
  std::snprintf(m->FileName, sizeof m->FileName, "%s", path ? path : "");
  m->FillMode = 2;
  ModelNormalCalc(m);
  for (int32_t t = 0; t < m->TextureCount; ++t) {
    ModelTexture& tex = m->Textures[size_t(t)];
    // A join that does not fit leaves the path empty rather than cut.
    if (tex.Used == 1 && !PathJoin(tex.Path, sizeof tex.Path, tex.Folder, tex.Name)) tex.Path[0] = '\0';
  }
  if (version < 2008000) {
    // These versions store no Textured flag, so every material is marked textured.
    for (ModelMaterial& mt : m->Materials) mt.Textured = 1;
  }
  m->NormalRecalc = 1;
}

}  // namespace KXL
