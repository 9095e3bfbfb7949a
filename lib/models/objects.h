// 3D objects: an `OBJECT` places a model in the world by position, Euler
// rotation (or a quaternion) and scale; its `ObjectMatrix` side record holds
// the world matrix that the renderers read. Platform-free; main thread only.
//
// Ids are table indices that never shift: a deleted object keeps its slot and
// the next ObjectCreate reuses it. At most kObjectMax objects exist, the size
// of the matrix table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kxlib/math.h"

namespace KXL {

constexpr int32_t kObjectMax = 256;

// Trace text of ObjectCreate (one %d: the id).
inline constexpr char kObjectCreateTrace[] = "KX.ObjectCreate() ID:%d";

struct ObjectMatrix {
  uint8_t QuaternionMode = 0;  // non-zero: the world matrix uses the quaternion
  Mat4 World = {};
};

struct OBJECT {
  OBJECT() = default;
  OBJECT(const OBJECT&) = delete;
  OBJECT& operator=(const OBJECT&) = delete;
  virtual ~OBJECT() = default;
  // Two empty operations for objects that programs derive; the library never
  // calls them.
  virtual void Hook1() {}
  virtual void Hook2() {}

  uint8_t InUse = 0;
  int32_t Id = -1;
  int32_t ModelId = -1;      // the model drawn
  uint8_t Visible = 1;
  uint8_t ScreenCull = 0;    // non-zero: hidden by its screen position
  uint8_t HiddenThisFrame = 0;
  Vec3 Position = {0, 0, 0};
  Vec3 Rotation = {0, 0, 0};  // degrees: about Y by x, about X by y, about Z by -z
  Quat Quaternion = {0, 0, 0, 1};
  Vec3 Scale = {1, 1, 1};
  int32_t MovieMember = 0;   // 1: made by the movie loader for a model track

  // The setters of the library's API. A null object cannot call a member, so
  // callers holding a getter's result that may be null use the functions
  // below, which take the pointer.
  bool ObjectPosSet(Vec3 p);
  bool ObjectPosSetXYZ(float x, float y, float z);
  bool ObjectRotSet(Vec3 degrees);
  bool ObjectRotSetXYZ(float x, float y, float z);
  bool ObjectScaleSet(Vec3 s);

  // The object's side record, owned by the table; set by ObjectCreate.
  ObjectMatrix* Matrix = nullptr;
};

// The setters; false for a null object. They only store the values: the
// matrix follows at the next ObjectMatrixUpdate. The rotation setters switch
// the object back to its Euler rotation.
bool ObjectPosSet(OBJECT* obj, Vec3 p);
bool ObjectPosSetXYZ(OBJECT* obj, float x, float y, float z);
bool ObjectRotSet(OBJECT* obj, Vec3 degrees);
bool ObjectRotSetXYZ(OBJECT* obj, float x, float y, float z);
bool ObjectScaleSet(OBJECT* obj, Vec3 s);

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

}  // namespace KXL
