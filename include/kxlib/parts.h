// Multi-part motion objects: the operations of `KX` that fill, place and
// animate them. A multi-part object is a rigid hierarchy of up to 32 parts,
// each a whole model, moved by keys of translation, rotation and scale per
// part and motion and placed as one object. The library keeps 16 slots and
// never fills one itself: a program describes an object once with
// PartsObjectSet, and from then on every pass of the main loop advances its
// frame, interpolates its parts, chains them to their parents and draws them
// (part 0 is the root: it is animated but never drawn, and its matrix is the
// identity). Main thread only.
#pragma once

#include <cstdint>

#include "kxlib/math.h"

namespace KXL {

constexpr int32_t kPartsSlotMax = 16;      // slots 0..15
constexpr int32_t kPartsPartMax = 32;      // parts 0..31 of a slot
constexpr int32_t kPartsKeyMax = 16;       // key frames of one motion
constexpr int32_t kPartsTextureMax = 256;  // entries of a part's texture table

// One key of one part: where the part sits relative to its parent (or to
// the object, unchained), rotation in degrees as a 3D object's (about Y by
// x, about X by y, about Z by -z), and scale.
struct PartsKey {
  Vec3 Translation;
  Vec3 Rotation;
  Vec3 Scale;
};

// One motion: its length in frames and the frames of its keys, shared by all
// parts. Key frames rise strictly and lie within 0..FrameCount-1; after the
// last key the motion runs back to the first one over its end.
struct PartsMotionDesc {
  int32_t FrameCount;
  int32_t KeyCount;          // 0..16; with no key every part keeps the values it had
  const int32_t* KeyFrames;  // KeyCount frames
};

// One part. A part whose parent has a lower index follows that parent (when
// both are drawn parts); one whose parent is itself or a later part keeps its
// own placement relative to the object.
struct PartsPartDesc {
  int32_t Parent;   // 0..part count-1
  int32_t ModelId;  // the model drawn for the part, -1 for none (0..255 otherwise)
  uint8_t Drawn;    // 1: the part is drawn and takes part in the chaining (not read for part 0)
  // Per motion, KeyCount keys of that motion (a null entry only for a motion
  // without keys).
  const PartsKey* const* Keys;
};

// Where a slot's object stands in its motion.
struct PartsObjectState {
  int32_t Motion;
  int32_t Frame;
  float FrameFraction;  // collects the steps of the passes; each whole one is a frame
  int32_t Key;          // the key the parts come from, shared by all parts
  float KeyFraction;    // how far towards the next key
};

// The multi-part object family of `KX`.
class PartsApi {
 public:
  // Fills `slot` with a new object of `part_count` parts and `motion_count`
  // motions copied from the descriptions, replacing whatever the slot held,
  // and puts it in use: motion 0 from frame 0, at the origin, unturned, at
  // scale 1, every texture-table entry empty, every part matrix the
  // identity until the next pass. False, with the slot unchanged, for a slot
  // outside 0..15, a part count outside 1..32, no motion, a motion of fewer
  // than one frame, more than 16 keys or key frames that do not rise within
  // it, a parent or model id out of range, or a part without a key array for
  // a motion that has keys.
  bool PartsObjectSet(int32_t slot, int32_t part_count, const PartsPartDesc* parts,
                      int32_t motion_count, const PartsMotionDesc* motions);
  // Frees the slot's object and takes the slot out of use; false for a slot
  // outside 0..15 or one already empty.
  bool PartsObjectClear(int32_t slot);
  // 1 puts a filled slot back in use, 0 takes it out of use (kept, neither
  // animated nor drawn). False for a slot outside 0..15 or an empty one.
  bool PartsObjectInUseSet(int32_t slot, uint8_t on);
  // Places the whole object: position, rotation in degrees (as a 3D
  // object's), scale. False for a slot without an object.
  bool PartsObjectPlacementSet(int32_t slot, Vec3 position, Vec3 rotation, Vec3 scale);
  // Starts motion `motion` from its frame 0 (also the motion playing). False
  // for a slot without an object or a motion it does not have.
  bool PartsObjectMotionSet(int32_t slot, int32_t motion);
  // Drawn flag and model of part 1..part count-1. False for a slot without
  // an object, a part outside that range or a model id outside -1..255.
  bool PartsObjectPartDrawnSet(int32_t slot, int32_t part, uint8_t on);
  bool PartsObjectPartModelSet(int32_t slot, int32_t part, int32_t model_id);
  // Entry `index` (0..255) of the part's texture table: the texture-table id
  // (TextureIdLoad) that a textured material of the part's model with that
  // TextureIndex shows, -1 for none. False for a slot without an object, a
  // part outside 1..part count-1, an index outside 0..255 or an id below -1.
  bool PartsObjectPartTextureSet(int32_t slot, int32_t part, int32_t index, int32_t texture_id);
  // The part's matrix relative to the object placement, as the last pass
  // built it. False, leaving `out` alone, for a slot without an object or a
  // part outside 0..part count-1.
  bool PartsObjectPartMatrixGet(int32_t slot, int32_t part, Mat4* out) const;
  // The part's interpolated key values, as the last pass or
  // PartsObjectKeyInterpolate left them. False, leaving `out` alone, for a
  // slot without an object or a part outside 0..part count-1.
  bool PartsObjectPartValuesGet(int32_t slot, int32_t part, PartsKey* out) const;
  // The slot's motion, frame and key position; false, leaving `out` alone,
  // for a slot without an object.
  bool PartsObjectStateGet(int32_t slot, PartsObjectState* out) const;

  // The current key and key fraction of the slot's current motion for its
  // frame; nothing for a slot not in use.
  void PartsObjectKeyFind(int32_t slot);
  // The interpolated values of one part from key `key` towards the next at
  // fraction `t` (Catmull-Rom through the neighbouring keys, wrapping at both
  // ends). In a motion without keys, key 0 (the key search's answer there)
  // keeps the part's values and any other key rests it at the origin,
  // unturned, at scale 1. Nothing for a slot not in use, a part outside its
  // parts or a key outside a motion that has keys.
  void PartsObjectKeyInterpolate(int32_t slot, int32_t part, int32_t key, float t);
  // For every slot in use: key search, every part's values and matrix, then
  // the parent chaining. The main loop runs it once per pass.
  void PartsObjectUpdate();
};

}  // namespace KXL
