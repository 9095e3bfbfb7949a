// 3D objects and model editing: the operations of `KX` that create, find and
// place 3D objects, copy and release models by id, read a model's bind pose
// and run the pose update, the `OBJECT` record a program positions, and the
// operations on a model record obtained from the model store. Ids are table
// indices that never shift; a freed model or deleted object leaves a slot
// that the next creation reuses. Every id lies within 0..255: creation
// returns -1 at the limit, and a program treats -1 as failure (getters
// return null for it and the setters accept null).
#pragma once

#include <cstdint>

#include "kxlib/math.h"

namespace KXL {

struct ModelData;

// The side record of a 3D object, by object id: the world matrix that the
// renderers read, rebuilt by ObjectMatrixUpdate once per pass.
struct ObjectMatrix {
  uint8_t QuaternionMode = 0;  // non-zero: the world matrix uses the quaternion
  Mat4 World = {};
};

// A 3D object: draws the model `ModelId` at its position, rotation and scale.
// A program may write the model id, the visible byte and the position
// directly.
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

  // The setters as members. A null object cannot call a member, so callers
  // holding a getter's result that may be null use the functions below,
  // which take the pointer.
  bool ObjectPosSet(Vec3 p);
  bool ObjectPosSetXYZ(float x, float y, float z);
  bool ObjectRotSet(Vec3 degrees);
  bool ObjectRotSetXYZ(float x, float y, float z);
  bool ObjectScaleSet(Vec3 s);

  // The object's side record, owned by the object table; set by ObjectCreate.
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

// --- operations on a model record ---

// The model of `id` in the model store; null outside the table and for an
// empty slot.
ModelData* ModelGet(int32_t id);

// Starts motion n, blending over `seconds` from the pose shown now (from the
// second change on; the first change shows the new motion at once). Makes
// the model animated. False, with nothing changed, for a null model or n
// outside its motions, and for the motion already playing once blending is
// on. Uses the render companion of the model's own id, so the model must
// come from the model store.
bool ModelMotionChange(ModelData* model, int32_t n, float seconds);
// ModelMotionChange(n, 0).
bool ModelMotionSet(ModelData* model, int32_t n);

// Selects the model's draw type (a VB_TYPE value: 0 OFF, 1 CPU, 2 ON,
// 3 INDEX, 4 GROUP, 5 HLSL, ...; not range-checked), stored as ON in place of
// INDEX while toon shading is on. The draw buffers follow at the next pose
// update. False only for a null model.
bool ModelVBTypeSet(ModelData* model, int32_t type);
// The model's face count; 0 for a null model.
int32_t ModelFaceCountGet(const ModelData* model);

// Copies `src`'s data into `dst`: names, vertex arrays with skin, faces,
// textures, the pair after the texture count, materials (ModelMaterialCopy
// each, growing dst's array), colour scale, motions and the bones in use with
// their key lists, then the state of animation and drawing (VbType stored
// as is, without Rebuild). Not copied: Id, the state bytes, Rebuild,
// Subdivision, sounds, the model options, the shadow settings and the
// shadow-volume buffers. With `reallocate` each vertex array is made anew
// with one spare entry; without it the data goes into dst's arrays in place,
// which grow when they are too short. Nothing for a null or identical record.
void ModelDataCopy(const ModelData* src, ModelData* dst, bool reallocate);

// Copies material `src_material` of `src` over material `dst_material` of
// `dst`: every field and the sub-mesh's arrays. False for a null model or a
// material index outside its model's materials.
bool ModelMaterialCopy(const ModelData* src, int32_t src_material, ModelData* dst,
                       int32_t dst_material);

// Shares equal values: positions (with their skin), colours and texture
// coordinates equal in every component (exact float equality, so values one
// bit apart stay apart and a NaN is never merged) become one entry each, in
// the order the faces first use them; the corners point to the kept entries,
// their normal indices unchanged; then ModelNormalCalc. False for a null
// model.
bool ModelWeld(ModelData* model);

// `Lighting` := on; false for a null model.
bool ModelLightingSet(ModelData* model, uint8_t on);
// `NormalRecalc` := on; false for a null model.
bool ModelNormalRecalcSet(ModelData* model, uint8_t on);

// The outline of the models' immediate pass (toon shading's black edge).
// `ImmediateDraw` := on (1 draws the outline); false for a null model.
bool ModelImmediateDrawSet(ModelData* model, int32_t on);
// `NormalOffset` := offset (the outline's thickness: the hull moves offset x
// 0.05 along the normals); false for a null model.
bool ModelNormalOffsetSet(ModelData* model, float offset);

// One frame of texture scroll: every material whose UvScroll is exactly 1
// adds its speeds x 0.001 to its offsets, in double precision, unwrapped.
void ModelUvScroll(ModelData* model);

// The 3D object, model-copy and model-store family of `KX`. Main thread
// only, except ModelDelete.
class ModelApi {
 public:
  // The first object not in use, else a new one: in use, visible, drawing the
  // model of its own id, at the origin, unturned, at scale 1. Its id, or -1
  // when all 256 objects are in use.
  int32_t ObjectCreate();
  // Null when id < 0 or id >= ObjectCount; a deleted object is still
  // returned.
  OBJECT* ObjectGet(int32_t id) const;
  // Objects made so far, deleted ones included.
  int32_t ObjectCount() const;
  // Takes the object out of use and returns it; null for an id out of range.
  OBJECT* ObjectDelete(int32_t id);
  // Rebuilds the world matrix of the object from its fields; nothing for an
  // id without an object. The pass's pose update does this for every object.
  void ObjectMatrixUpdate(int32_t id);

  // ModelDataCopy from model `src` into model `dst`. False when either id is
  // outside 0..255 or `src` has no model; true without copying anything when
  // `dst` has none.
  bool ModelCopy(int32_t src, int32_t dst, bool reallocate);
  // Material copy between the models of two ids; false when either id is
  // outside 0..255, either model does not exist or a material index lies
  // outside its model.
  bool ModelMaterialCopy(int32_t src, int32_t src_material, int32_t dst, int32_t dst_material);

  // Marks the model of `id` for release and returns it (still readable until
  // it is freed); null, marking nothing, for an id without a model. The main
  // loop frees marked models between passes once no load is queued; the id
  // then names no model (ModelGet gives null) and the next load may take it
  // again. Any thread.
  ModelData* ModelDelete(int32_t id);
  // Slots in the model table: one past the highest id a model has had.
  // Released slots still count, so the count never drops while the program
  // runs.
  int32_t ModelCount() const;
  // Where the bind pose puts bone `bone` of model `id`: the bone's bind
  // offset, plus its parent's bind position when the parent has a lower
  // index; bone 0 sits at the origin. Built when the model loads and by each
  // pose update. (0, 0, 0) for an id without a model or a bone outside it.
  Vec3 BonePosGet(int32_t id, int32_t bone) const;
  // The pose update that the main loop runs at the end of each pass's
  // animation: every 3D object's world matrix from its fields, then for every
  // ready model its draw buffers when its draw type changed and, when it is
  // animated, its bind pose, bone matrices (blended after a motion change)
  // and skinned vertices. Nothing while KX.AnimationStop is set or updates
  // are not allowed (FrameSkipSet).
  void ModelPoseUpdate();
};

}  // namespace KXL
