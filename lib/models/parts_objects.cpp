/*
 * Keeps the multi-part objects in fixed 16-slot tables. PartsObjectFill checks the descriptions,
 * then copies them into a fresh record and resets the slot's flags, model ids and render block.
 * PartsObjectEmpty clears a slot, and every per-pass function skips a slot whose in-use flag is
 * not 1. Each pass, the frame clock advances a slot's frame and reruns the key search, which sets
 * the one CurrentKey and KeyFraction shared by all parts. PartsObjectUpdate then interpolates each
 * part from four of its keys with CatmullRomBasis weights, builds its local matrix and chains
 * drawn children onto drawn parents.
 */
#include "models/parts_objects.h"

#include <algorithm>
#include <cstring>

#include "core/base/frame_advance.h"
#include "core/base/key_interpolation.h"
#include "core/base/key_search.h"

namespace KXL {
namespace {

constexpr MathApi kMath;
// The rest pose: no translation, no rotation, unit scale.
constexpr PartsKey kRestKey = {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}};

bool SlotIn(int32_t slot) { return slot >= 0 && slot < kPartsSlotMax; }

bool ModelIdIn(int32_t id) { return id >= -1 && id <= 255; }

bool MotionValid(const PartsMotionDesc& m) {
  // Frames {0, 10, 20} with FrameCount 30 pass. {0, 10, 10} fails because the frames must rise
  // strictly, and a key at frame 30 fails because it is out of range.
  if (m.FrameCount < 1 || m.KeyCount < 0 || m.KeyCount > kPartsKeyMax) return false;
  if (m.KeyCount > 0 && !m.KeyFrames) return false;
  for (int32_t k = 0; k < m.KeyCount; ++k) {
    const int32_t f = m.KeyFrames[k];
    if (f < 0 || f >= m.FrameCount || (k > 0 && f <= m.KeyFrames[k - 1])) return false;
  }
  return true;
}

bool PartValid(const PartsPartDesc& p, int32_t part_count, int32_t motion_count,
               const PartsMotionDesc* motions) {
  // A part may name itself or a higher index as parent and still pass; the update chains only a
  // parent with a lower index.
  if (p.Parent < 0 || p.Parent >= part_count || !ModelIdIn(p.ModelId)) return false;
  for (int32_t m = 0; m < motion_count; ++m) {
    // Each motion with keys needs this part's key array; motions without keys need none.
    if (motions[m].KeyCount > 0 && (!p.Keys || !p.Keys[m])) return false;
  }
  return true;
}

std::unique_ptr<PartsObject> RecordBuild(int32_t part_count, const PartsPartDesc* parts,
                                         int32_t motion_count, const PartsMotionDesc* motions) {
  auto record = std::make_unique<PartsObject>();
  record->PartCount = part_count;
  // The keys are copied, so the caller's descriptions need not outlive the fill.
  record->Motions.resize(size_t(motion_count));
  for (int32_t m = 0; m < motion_count; ++m) {
    PartsMotion& motion = record->Motions[size_t(m)];
    motion.FrameCount = motions[m].FrameCount;
    motion.KeyCount = motions[m].KeyCount;
    for (int32_t k = 0; k < motion.KeyCount; ++k) motion.Keys[k].Frame = motions[m].KeyFrames[k];
  }
  for (int32_t i = 0; i < part_count; ++i) {
    PartsPart& part = record->Parts[i];
    part.Parent = parts[i].Parent;
    part.KeyArrays.resize(size_t(motion_count));
    for (int32_t m = 0; m < motion_count; ++m) {
      const int32_t n = motions[m].KeyCount;
      // A motion without keys leaves the part's array empty, which PartInterpolate handles in its
      // n == 0 branch.
      if (n > 0) part.KeyArrays[size_t(m)].assign(parts[i].Keys[m], parts[i].Keys[m] + n);
    }
  }
  return record;
}

// A key's nine values in their order: translation, rotation, scale.
constexpr int kKeyValues = 9;
static_assert(sizeof(PartsKey) == kKeyValues * sizeof(float), "a key is nine floats");

void KeyValues(const PartsKey& key, float* out) { std::memcpy(out, &key, sizeof key); }

void PartMatrixBuild(const PartsKey& v, Mat4* out) {
  kMath.Mat_EulerSRT(out, v.Translation.x, v.Translation.y, v.Translation.z, v.Rotation.x, v.Rotation.y,
                     v.Rotation.z, v.Scale.x, v.Scale.y, v.Scale.z);
}

// The values of part i of `obj` from key `key` of its current motion, with
// the weights of the fraction.
void PartInterpolate(PartsObject* obj, int32_t i, int32_t key, const CatmullRomBasis& basis) {
  const int32_t n = obj->Motions[size_t(obj->CurrentMotion)].KeyCount;
  PartsPart& p = obj->Parts[i];
  if (n == 0) {
    // A motion without keys leaves its parts where the last motion put them;
    // only a key past its (empty) end rests them.
    if (key != 0) p.Values = kRestKey;
    return;
  }
  // A key outside the motion leaves Values as they were.
  if (key < 0 || key >= n) return;
  const std::vector<PartsKey>& a = p.KeyArrays[size_t(obj->CurrentMotion)];
  // The four keys come from this part's array: the neighbour before `key`, `key` itself and the
  // two after it, as WrappedNeighbours gives them for n keys.
  const KeyNeighbours nb = WrappedNeighbours(key, n);
  float k0[kKeyValues], k1[kKeyValues], k2[kKeyValues], k3[kKeyValues], v[kKeyValues];
  KeyValues(a[size_t(nb.Previous)], k0);
  KeyValues(a[size_t(key)], k1);
  KeyValues(a[size_t(nb.Next)], k2);
  KeyValues(a[size_t(nb.AfterNext)], k3);
  // All nine values are blended in one call, and the result replaces Values whole.
  basis.Values(k0, k1, k2, k3, v, kKeyValues);
  std::memcpy(&p.Values, v, sizeof v);
}

// Made by SceneParts on first use and set back to null by ScenePartsFree.
PartsObjectTable* g_scene_parts = nullptr;

}  // namespace

PartsObjectTable::PartsObjectTable() {
  // PartsObjectEmpty sets the model ids to -1, where the member initializer left 0.
  for (int32_t s = 0; s < kPartsSlotMax; ++s) PartsObjectEmpty(this, s);
}

PartsObject* PartsObjectTable::Record(int32_t slot) const {
  return SlotIn(slot) ? Records[slot].get() : nullptr;
}

PartsObject* PartsObjectTable::Active(int32_t slot) const {
  PartsObject* record = Record(slot);
  return record && Flags[slot][0] == 1 ? record : nullptr;
}

bool PartsObjectFill(PartsObjectTable* table, int32_t slot, int32_t part_count,
                     const PartsPartDesc* parts, int32_t motion_count, const PartsMotionDesc* motions) {
  // Every check runs before any write, so a failure leaves the slot as it was.
  if (!SlotIn(slot) || part_count < 1 || part_count > kPartsPartMax || !parts) return false;
  if (motion_count < 1 || !motions) return false;
  for (int32_t m = 0; m < motion_count; ++m) {
    if (!MotionValid(motions[m])) return false;
  }
  for (int32_t i = 0; i < part_count; ++i) {
    if (!PartValid(parts[i], part_count, motion_count, motions)) return false;
  }
  // Replacing the unique_ptr frees the slot's previous record.
  table->Records[slot] = RecordBuild(part_count, parts, motion_count, motions);
  PartsRenderBlock& block = table->Blocks[slot];
  for (int32_t i = 0; i < kPartsPartMax; ++i) {
    const bool part = i < part_count;
    // After a fill, flag 0 (in use) is 1. A part is drawn only when its description's Drawn is
    // exactly 1. Flags past part_count are 0, as the invariant needs.
    table->Flags[slot][i] = i == 0 ? 1 : part && parts[i].Drawn == 1 ? 1 : 0;
    table->ModelIds[slot][i] = part ? parts[i].ModelId : -1;
    // The reset covers all kPartsPartMax parts, not only those filled.
    kMath.Mat_Identity(&block.Matrices[i]);
    std::fill(std::begin(block.Textures[i]), std::end(block.Textures[i]), -1);
  }
  return true;
}

void PartsObjectEmpty(PartsObjectTable* table, int32_t slot) {
  if (!SlotIn(slot)) return;
  // The render block is left as it is; the next fill resets it.
  table->Records[slot].reset();
  std::fill(std::begin(table->Flags[slot]), std::end(table->Flags[slot]), 0);
  std::fill(std::begin(table->ModelIds[slot]), std::end(table->ModelIds[slot]), -1);
}

void PartsObjectKeyFind(PartsObjectTable* table, int32_t slot) {
  PartsObject* obj = table->Active(slot);
  if (!obj) return;
  const PartsMotion& motion = obj->Motions[size_t(obj->CurrentMotion)];
  // Sets CurrentKey and KeyFraction for the current Frame of the current motion.
  WrappedKeyFind(motion.Keys, motion.KeyCount, obj->Frame, motion.FrameCount, &obj->CurrentKey,
                 &obj->KeyFraction);
}

void PartsObjectKeyInterpolate(PartsObjectTable* table, int32_t slot, int32_t part, int32_t key, float t) {
  PartsObject* obj = table->Active(slot);
  if (!obj || part < 0 || part >= obj->PartCount) return;
  // A basis made from t for this one call. Only Values change; the matrices wait for the next
  // update.
  PartInterpolate(obj, part, key, CatmullRomBasis(t));
}

void PartsObjectUpdate(PartsObjectTable* table) {
  for (int32_t s = 0; s < kPartsSlotMax; ++s) {
    PartsObject* obj = table->Active(s);
    if (!obj) continue;
    PartsObjectKeyFind(table, s);
    Mat4* matrices = table->Blocks[s].Matrices;
    const int32_t count = obj->PartCount;
    // Every part interpolates at the slot's one key position.
    const CatmullRomBasis basis(obj->KeyFraction);
    for (int32_t i = 0; i < count; ++i) {
      PartInterpolate(obj, i, obj->CurrentKey, basis);
      if (i == 0) {
        // The root keeps an identity matrix whatever its interpolated values.
        kMath.Mat_Identity(&matrices[0]);
      } else {
        PartMatrixBuild(obj->Parts[i].Values, &matrices[i]);
      }
    }
    // A drawn part follows a drawn parent of lower index, whose matrix is
    // final by then; parts beyond the count are never rebuilt, so they are
    // never chained either (their matrices would compound pass after pass).
    const int32_t* flags = table->Flags[s];
    for (int32_t j = 1; j < count; ++j) {
      const int32_t parent = obj->Parts[j].Parent;
      // Example: part 1 has parent 0 and part 2 has parent 1, both drawn. Part 1 is multiplied by
      // the root's identity, since flag 0 is 1 in an active slot. Part 2 is then multiplied by
      // part 1's final matrix. A part whose parent is not drawn keeps its local matrix.
      if (flags[j] == 1 && parent < j && flags[parent] == 1) {
        kMath.Mat_Multiply(&matrices[j], matrices[j], matrices[parent]);
      }
    }
  }
}

void PartsObjectFramesAdvance(PartsObjectTable* table, float step) {
  for (int32_t s = 0; s < kPartsSlotMax; ++s) {
    PartsObject* obj = table->Active(s);
    if (!obj) continue;
    const int32_t frames = obj->Motions[size_t(obj->CurrentMotion)].FrameCount;
    FrameClockAdvance(&obj->Frame, &obj->FrameFraction, step, frames,
                      [table, s] { PartsObjectKeyFind(table, s); });
  }
}

PartsObjectTable& SceneParts() {
  // Made on the first call.
  if (!g_scene_parts) g_scene_parts = new PartsObjectTable();
  return *g_scene_parts;
}

void ScenePartsFree() {
  // After this, the next SceneParts call makes a fresh table with every slot empty.
  delete g_scene_parts;
  g_scene_parts = nullptr;
}

}  // namespace KXL
