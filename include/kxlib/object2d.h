// 2D objects, 2D bone meshes and particle effects: the operations of `KX`
// that create, load, find and place them, and the setters of what a program
// may write of a 2D object. The records themselves are the library's (named
// here only by pointer); ids are indices of the tables: a
// 2D object's id shifts down when an earlier object is deleted, bone meshes
// live in 32 slots, effect data and instances in the effect store.
#pragma once

#include <cstdint>

namespace KXL {

struct Obj2Data;
struct BoneMesh2D;
struct EffectData;
struct EffectInstance;

// `KX.Effect`: effect data, playing instances and their particles.
class EffectApi {
 public:
  // Appends effect data with the defaults; its id.
  int32_t DataCreate();
  int32_t DataCount() const;
  // Null when the id is outside the store.
  EffectData* DataGet(int32_t id) const;
  // Appends an all-zero instance with `anchor` (0: its position is on the
  // base screen; else a 3D point); its id. Give it a data id and run
  // InstanceSetup before the next frame is drawn.
  int32_t InstanceCreate(int32_t anchor);
  int32_t InstanceCount() const;
  // Null out of range. Valid until the next InstanceCreate or update.
  EffectInstance* InstanceGet(int32_t id) const;
  void InstanceSetup(int32_t id);
  void InstanceDelete(int32_t id);
  void InstanceUpdateAll(float step);
  void InstanceKeyFind(EffectInstance* instance);
  void PartInterpolate(int32_t data, int32_t part, int32_t key, float t);
  void KeyTablesBuild(EffectData* data);
  // One particle tick (the step is not used).
  void ParticlesUpdate(float step);
  // Draws the particles; inside the frame only.
  void ParticlesDraw();
};

class Object2DApi {
 public:
  // --- 2D objects ---
  int32_t Obj2_Create();
  // Creates a 2D object and reads the KXA file "<folder>\<file>" into it;
  // the new id, or -1 (the created object stays, with its defaults).
  int32_t Obj2_Load(const char* folder, const char* file);
  int32_t Obj2_Count() const;
  // Null when the id is negative or not below Obj2_Count.
  Obj2Data* Obj2_Get(int32_t id) const;
  // Removes the 2D objects marked for deletion; the main loop runs it once
  // per pass after the frame is presented.
  void Obj2_DeleteFlush();
  void Obj2_UpdateAll();
  // Draws every visible 2D object (Obj2_Draw of each, in id order); inside
  // the frame only.
  void Obj2_DrawAll();

  // --- 2D bone meshes (slots 0..31) ---
  // Reads a KXB file into the slot and loads its textures: 1, or 0.
  int32_t KXB_Load(int32_t slot, const char* file);
  // The slot's mesh, or null.
  BoneMesh2D* KXB_ObjectTable(int32_t slot) const;
  void KXB_TextureLoad(int32_t slot, int32_t index, const char* file);
  void KXB_SlotFree(int32_t slot);
  void KXB_FreeAll();
  void KXB_SkinAll();

  // --- particle effects ---
  // Reads a KXE file "<folder>\<file>" into effect data `id` and loads the
  // textures it names: 0, or -1.
  int32_t KXE_Load(int32_t id, const char* folder, const char* file);
  EffectApi Effect;
};

// Key search and part values of one 2D object for its frame.
void Obj2_Update(Obj2Data* obj);
// Draws one 2D object now (nothing for a null or hidden record), over what
// was drawn before it, every part in the current blend type; a drawn object
// uses the blend type up as a quad does (it is 0 afterwards). Inside the
// frame only.
void Obj2_Draw(Obj2Data* obj);
// Position of a 2D object on the base screen; false for a null record.
bool Obj2_PosSet(Obj2Data* obj, float x, float y);
bool Obj2_PosSetInt(Obj2Data* obj, int32_t x, int32_t y);
// `Visible` := visible (0: not drawn by Obj2_Draw and Obj2_DrawAll); false
// for a null record.
bool Obj2_VisibleSet(Obj2Data* obj, uint8_t visible);
// Starts motion `motion` of the object's motions at frame 0; false, with
// nothing changed, for a null record or a motion it does not have.
bool Obj2_MotionSet(Obj2Data* obj, int32_t motion);
// `Frame` := frame in the current motion (the next update wraps one outside
// the motion to 0); false for a null record.
bool Obj2_FrameSet(Obj2Data* obj, int32_t frame);
// Position, rotation and scale of a bone mesh; 1, or 0 for a null mesh.
int32_t KXB_PosSet(BoneMesh2D* mesh, float x, float y);
int32_t KXB_RotSet(BoneMesh2D* mesh, float angle);
int32_t KXB_ScaleSet(BoneMesh2D* mesh, float x, float y);

}  // namespace KXL
