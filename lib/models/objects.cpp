/*
 * Keeps object placement in free setters that check for null and that the OBJECT members forward
 * to, and keeps a table whose object slots and matrix side records survive a delete. Create reuses
 * the first slot not in use and binds the object to that slot's matrix record. MatrixUpdate turns
 * the stored position, rotation and scale into the world matrix, using Euler angles or the
 * normalized quaternion as the side record's mode says. The setters never touch the world matrix;
 * it changes only when MatrixUpdate runs for that id.
 */
#include "models/objects.h"

namespace KXL {

namespace {

const MathApi kMath;

}  // namespace

bool ObjectPosSet(OBJECT* obj, Vec3 p) {
  if (!obj) return false;
  obj->Position = p;
  return true;
}

bool ObjectPosSetXYZ(OBJECT* obj, float x, float y, float z) {
  return ObjectPosSet(obj, Vec3{x, y, z});
}

bool ObjectRotSet(OBJECT* obj, Vec3 degrees) {
  if (!obj) return false;
  obj->Rotation = degrees;
  // Setting an Euler rotation puts the side record back in Euler mode, so the next MatrixUpdate
  // reads Rotation and not Quaternion. An object without a side record only stores the angles.
  if (obj->Matrix) obj->Matrix->QuaternionMode = 0;
  return true;
}

bool ObjectRotSetXYZ(OBJECT* obj, float x, float y, float z) {
  return ObjectRotSet(obj, Vec3{x, y, z});
}

bool ObjectScaleSet(OBJECT* obj, Vec3 s) {
  if (!obj) return false;
  obj->Scale = s;
  return true;
}

// The members forward to the free setters. `this` cannot be null in a member call, so these always
// return true.
bool OBJECT::ObjectPosSet(Vec3 p) { return KXL::ObjectPosSet(this, p); }
bool OBJECT::ObjectPosSetXYZ(float x, float y, float z) {
  return KXL::ObjectPosSetXYZ(this, x, y, z);
}
bool OBJECT::ObjectRotSet(Vec3 degrees) { return KXL::ObjectRotSet(this, degrees); }
bool OBJECT::ObjectRotSetXYZ(float x, float y, float z) {
  return KXL::ObjectRotSetXYZ(this, x, y, z);
}
bool OBJECT::ObjectScaleSet(Vec3 s) { return KXL::ObjectScaleSet(this, s); }

int32_t ObjectTable::Create() {
  int32_t id = 0;
  while (id < Count() && objects_[size_t(id)]->InUse) ++id;
  if (id == Count()) {
    // The matrix table bounds the ids the renderers can look up.
    if (id >= kObjectMax) return -1;
    objects_.push_back(std::make_unique<OBJECT>());
    // Only a new slot gets a fresh matrix record. A reused slot keeps its record as it was, with
    // its QuaternionMode and its last World matrix.
    matrices_[id] = std::make_unique<ObjectMatrix>();
  }
  OBJECT* obj = objects_[size_t(id)].get();
  obj->Matrix = matrices_[id].get();
  obj->InUse = 1;
  obj->Visible = 1;
  obj->Id = id;
  // The model id defaults to the object's own id, so object n draws model n until a caller changes
  // it.
  obj->ModelId = id;
  obj->Position = Vec3{0, 0, 0};
  obj->Rotation = Vec3{0, 0, 0};
  obj->Quaternion = Quat{0, 0, 0, 1};
  obj->Scale = Vec3{1, 1, 1};
  return id;
}

OBJECT* ObjectTable::Get(int32_t id) {
  // The bound is Count and not InUse, so deleted objects can still be looked up.
  if (id < 0 || id >= Count()) return nullptr;
  return objects_[size_t(id)].get();
}

const OBJECT* ObjectTable::Get(int32_t id) const {
  if (id < 0 || id >= Count()) return nullptr;
  return objects_[size_t(id)].get();
}

OBJECT* ObjectTable::Delete(int32_t id) {
  OBJECT* obj = Get(id);
  // Only InUse is cleared. The object's fields and its matrix record stay in the slot for the next
  // Create to take.
  if (obj) obj->InUse = 0;
  return obj;
}

ObjectMatrix* ObjectTable::MatrixGet(int32_t id) {
  // The bound is kObjectMax and not Count. For an id that was never created, the empty unique_ptr
  // gives null.
  if (id < 0 || id >= kObjectMax) return nullptr;
  return matrices_[id].get();
}

const ObjectMatrix* ObjectTable::MatrixGet(int32_t id) const {
  if (id < 0 || id >= kObjectMax) return nullptr;
  return matrices_[id].get();
}

void ObjectTable::MatrixUpdate(int32_t id) {
  const OBJECT* obj = Get(id);
  ObjectMatrix* matrix = MatrixGet(id);
  if (!obj || !matrix) return;
  if (matrix->QuaternionMode == 0) {
    kMath.Mat_EulerSRT(&matrix->World, obj->Position.x, obj->Position.y, obj->Position.z,
                       obj->Rotation.x, obj->Rotation.y, obj->Rotation.z, obj->Scale.x,
                       obj->Scale.y, obj->Scale.z);
    return;
  }
  Quat q = obj->Quaternion;  // the stored quaternion stays as the caller set it
  // Normalizing means a quaternion that is not unit length still gives a pure rotation: (0,0,0,2)
  // becomes (0,0,0,1), the identity.
  kMath.Quat_Normalize(&q);
  kMath.Mat_QuatSRT(&matrix->World, obj->Position.x, obj->Position.y, obj->Position.z, q.x, q.y,
                    q.z, q.w, obj->Scale.x, obj->Scale.y, obj->Scale.z);
}

void ObjectTable::Clear() {
  // Drops every object and matrix record, so the next Create starts again at id 0.
  objects_.clear();
  for (auto& m : matrices_) m.reset();
}

}  // namespace KXL
