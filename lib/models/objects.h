// The 3D object table: the `OBJECT` records (kxlib/model.h) that place
// models in the world, and their `ObjectMatrix` side records that hold the
// world matrices the renderers read. Platform-free; main thread only.
//
// Ids are table indices that never shift: a deleted object keeps its slot and
// the next ObjectCreate reuses it. At most kObjectMax objects exist, the size
// of the matrix table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kxlib/model.h"

namespace KXL {

constexpr int32_t kObjectMax = 256;

// Trace text of ObjectCreate (one %d: the id).
inline constexpr char kObjectCreateTrace[] = "KX.ObjectCreate() ID:%d";

// The 3D object table and the matrix table beside it.
class ObjectTable {
 public:
  ObjectTable() = default;
  ObjectTable(const ObjectTable&) = delete;
  ObjectTable& operator=(const ObjectTable&) = delete;

  // Reuses the first object not in use, else appends one; resets its
  // placement (in use, visible, model id = id, position, rotation, quaternion,
  // scale) and keeps everything else. -1 when all kObjectMax slots are in use.
  int32_t Create();
  // Null when id < 0 or id >= Count; a deleted object is still returned.
  OBJECT* Get(int32_t id);
  const OBJECT* Get(int32_t id) const;
  // Slots made so far, deleted ones included.
  int32_t Count() const { return int32_t(objects_.size()); }
  // Clears the in-use byte; returns the object, or null for an id out of range.
  OBJECT* Delete(int32_t id);
  // The side record of id, or null.
  ObjectMatrix* MatrixGet(int32_t id);
  const ObjectMatrix* MatrixGet(int32_t id) const;
  // Rebuilds the world matrix of id from its fields (in use or not); nothing
  // for an id without an object.
  void MatrixUpdate(int32_t id);
  // Every object and matrix freed (library shutdown).
  void Clear();

 private:
  std::vector<std::unique_ptr<OBJECT>> objects_;
  std::unique_ptr<ObjectMatrix> matrices_[kObjectMax];
};

// The scene's 3D object table, which the API of `KX`, the pose update and the
// renderers share. Main thread only.
ObjectTable& SceneObjects();
// Shutdown: frees every object, every matrix and the table.
void SceneObjectsFree();

}  // namespace KXL
