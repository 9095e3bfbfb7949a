// The multi-part object family of `KX`, on the library's tables.
#include "kxlib/parts.h"
#include "models/parts_objects.h"

namespace KXL {
namespace {

// Part 1..count-1 of the slot's object (part 0 is the root, never drawn).
bool DrawnPartIn(const PartsObject* record, int32_t part) {
  // Part 0 is left out, so the per-part setters can never change flag 0, which is the slot's
  // in-use word.
  return record && part >= 1 && part < record->PartCount;
}

}  // namespace

bool PartsApi::PartsObjectSet(int32_t slot, int32_t part_count, const PartsPartDesc* parts,
                              int32_t motion_count, const PartsMotionDesc* motions) {
  return PartsObjectFill(&SceneParts(), slot, part_count, parts, motion_count, motions);
}

bool PartsApi::PartsObjectClear(int32_t slot) {
  PartsObjectTable& table = SceneParts();
  // Record is null for an empty slot and for a slot outside 0..15, so clearing a slot that is
  // already empty returns false.
  if (!table.Record(slot)) return false;
  PartsObjectEmpty(&table, slot);
  return true;
}

bool PartsApi::PartsObjectInUseSet(int32_t slot, uint8_t on) {
  PartsObjectTable& table = SceneParts();
  if (!table.Record(slot)) return false;
  // Only a value of exactly 1 turns the slot on; 2 or 255 turn it off. Active, which the key
  // search and the update go through, tests flag 0 for 1.
  table.Flags[slot][0] = on == 1 ? 1 : 0;
  return true;
}

bool PartsApi::PartsObjectPlacementSet(int32_t slot, Vec3 position, Vec3 rotation, Vec3 scale) {
  PartsObject* record = SceneParts().Record(slot);
  if (!record) return false;
  // The placement is only stored here. The part matrices that the update builds do not include it.
  record->Position = position;
  record->Rotation = rotation;
  record->Scale = scale;
  return true;
}

bool PartsApi::PartsObjectMotionSet(int32_t slot, int32_t motion) {
  PartsObject* record = SceneParts().Record(slot);
  // The motion is checked against the motions built by the fill. The clock restarts at frame 0,
  // but CurrentKey and KeyFraction keep their old values until the next key search.
  if (!record || motion < 0 || size_t(motion) >= record->Motions.size()) return false;
  record->CurrentMotion = motion;
  record->Frame = 0;
  record->FrameFraction = 0.0f;
  return true;
}

bool PartsApi::PartsObjectPartDrawnSet(int32_t slot, int32_t part, uint8_t on) {
  PartsObjectTable& table = SceneParts();
  if (!DrawnPartIn(table.Record(slot), part)) return false;
  // As with the in-use word, only 1 marks the part drawn. A drawn part is chained only when its
  // parent is drawn too.
  table.Flags[slot][part] = on == 1 ? 1 : 0;
  return true;
}

bool PartsApi::PartsObjectPartModelSet(int32_t slot, int32_t part, int32_t model_id) {
  PartsObjectTable& table = SceneParts();
  // -1 is accepted as well as 0..255.
  if (!DrawnPartIn(table.Record(slot), part) || model_id < -1 || model_id > 255) return false;
  table.ModelIds[slot][part] = model_id;
  return true;
}

bool PartsApi::PartsObjectPartTextureSet(int32_t slot, int32_t part, int32_t index, int32_t texture_id) {
  PartsObjectTable& table = SceneParts();
  // texture_id is bounded only from below: -1 means none, and larger ids go in unchecked.
  if (!DrawnPartIn(table.Record(slot), part) || index < 0 || index >= kPartsTextureMax || texture_id < -1)
    return false;
  table.Blocks[slot].Textures[part][index] = texture_id;
  return true;
}

bool PartsApi::PartsObjectPartMatrixGet(int32_t slot, int32_t part, Mat4* out) const {
  const PartsObjectTable& table = SceneParts();
  const PartsObject* record = table.Record(slot);
  // Unlike the setters, part 0 can be read here; after an update its matrix is identity.
  if (!record || !out || part < 0 || part >= record->PartCount) return false;
  *out = table.Blocks[slot].Matrices[part];
  return true;
}

bool PartsApi::PartsObjectPartValuesGet(int32_t slot, int32_t part, PartsKey* out) const {
  const PartsObject* record = SceneParts().Record(slot);
  // Returns the values from the last interpolation; nothing is recomputed here.
  if (!record || !out || part < 0 || part >= record->PartCount) return false;
  *out = record->Parts[part].Values;
  return true;
}

bool PartsApi::PartsObjectStateGet(int32_t slot, PartsObjectState* out) const {
  const PartsObject* record = SceneParts().Record(slot);
  // A snapshot of the clock and the key search, read from the record whether or not the slot is in
  // use.
  if (!record || !out) return false;
  *out = PartsObjectState{record->CurrentMotion, record->Frame, record->FrameFraction, record->CurrentKey,
                          record->KeyFraction};
  return true;
}

// These three forward to the table functions, which go through Active. A call on a slot that is
// switched off does nothing.
void PartsApi::PartsObjectKeyFind(int32_t slot) { KXL::PartsObjectKeyFind(&SceneParts(), slot); }

void PartsApi::PartsObjectKeyInterpolate(int32_t slot, int32_t part, int32_t key, float t) {
  KXL::PartsObjectKeyInterpolate(&SceneParts(), slot, part, key, t);
}

// Builds the matrices of every slot in use but does not advance frames; PartsObjectFramesAdvance
// does that.
void PartsApi::PartsObjectUpdate() { KXL::PartsObjectUpdate(&SceneParts()); }

}  // namespace KXL
