// The multi-part motion objects' four tables of 16 slots (the records, the
// flags, the part model ids and the render blocks), their key search, key
// interpolation and per-pass update, and the frame clock of their slots.
// Platform-free; main thread only.
//
// Invariant, kept by PartsObjectFill (the only way a record gets into a
// slot): a record has 1..32 parts and at least one motion; every motion has
// 0..16 strictly rising key frames within its frame count, and every part
// holds one key per key frame of every motion. Flags of parts at or beyond
// the part count are 0.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kxlib/math.h"
#include "kxlib/parts.h"

namespace KXL {

// A key frame of a motion (the shape the key search reads).
struct PartsKeyFrame {
  int32_t Frame;
};

struct PartsMotion {
  int32_t FrameCount = 1;
  int32_t KeyCount = 0;
  PartsKeyFrame Keys[kPartsKeyMax] = {};
};

struct PartsPart {
  // Per motion: one key per key frame of the motion.
  std::vector<std::vector<PartsKey>> KeyArrays;
  int32_t Parent = 0;
  // Written by PartsObjectKeyInterpolate.
  PartsKey Values = {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}};
};

struct PartsObject {
  int32_t PartCount = 0;
  PartsPart Parts[kPartsPartMax];
  std::vector<PartsMotion> Motions;
  int32_t Frame = 0;           // advanced by the frame clock
  float FrameFraction = 0.0f;  // advanced by the frame clock
  int32_t CurrentMotion = 0;
  int32_t CurrentKey = 0;      // written by the key search, shared by all parts
  float KeyFraction = 0.0f;    // written by the key search, shared by all parts
  Vec3 Position = {0, 0, 0};
  Vec3 Rotation = {0, 0, 0};  // degrees, as a 3D object's
  Vec3 Scale = {1, 1, 1};
};

// What the drawing of a slot reads besides the record.
struct PartsRenderBlock {
  // Relative to the object placement; built by PartsObjectUpdate.
  Mat4 Matrices[kPartsPartMax];
  // Texture-table ids by a material's TextureIndex, -1 for none.
  int32_t Textures[kPartsPartMax][kPartsTextureMax];
};

struct PartsObjectTable {
  // Every slot empty.
  PartsObjectTable();
  PartsObjectTable(const PartsObjectTable&) = delete;
  PartsObjectTable& operator=(const PartsObjectTable&) = delete;

  std::unique_ptr<PartsObject> Records[kPartsSlotMax];
  // Per slot and part: flag 0 is the slot's in-use word (1 = in use), flag
  // j >= 1 says part j is drawn and chained (1 = yes).
  int32_t Flags[kPartsSlotMax][kPartsPartMax] = {};
  int32_t ModelIds[kPartsSlotMax][kPartsPartMax] = {};
  PartsRenderBlock Blocks[kPartsSlotMax] = {};

  // The slot's record while the slot is in use and holds one; else null.
  PartsObject* Active(int32_t slot) const;
  // The slot's record whether in use or not; null for an empty slot or a
  // slot outside 0..15.
  PartsObject* Record(int32_t slot) const;
};

// Builds a record from the descriptions and puts it into `slot` in use, as
// PartsApi::PartsObjectSet says; false, the slot unchanged, for anything that
// would break the invariant.
bool PartsObjectFill(PartsObjectTable* table, int32_t slot, int32_t part_count,
                     const PartsPartDesc* parts, int32_t motion_count, const PartsMotionDesc* motions);
// Empties the slot: record freed, flags 0, model ids -1.
void PartsObjectEmpty(PartsObjectTable* table, int32_t slot);

void PartsObjectKeyFind(PartsObjectTable* table, int32_t slot);
void PartsObjectKeyInterpolate(PartsObjectTable* table, int32_t slot, int32_t part, int32_t key, float t);
void PartsObjectUpdate(PartsObjectTable* table);

// One pass of the clocks: every slot in use collects `step` in its frame
// fraction; each whole frame advances its frame, searches its keys and wraps
// the frame to 0 at the frame count of its current motion.
void PartsObjectFramesAdvance(PartsObjectTable* table, float step);

// The library's tables, which the API of `KX`, the animation update and the
// frame share. Made on first use.
PartsObjectTable& SceneParts();
// Shutdown: frees every record and the tables.
void ScenePartsFree();

}  // namespace KXL
