// The 32 bone-mesh slots of the library with their loaded flags, textures and
// bone matrices, and the per-pass work on them: key search, bone poses, bind
// and current matrices and the skinning of every vertex. Platform-free: the
// textures are pointers this code only stores and hands to `TextureRelease`.
#pragma once

#include <cstdint>
#include <memory>

#include "anim2d/bone_mesh_records.h"
#include "kxlib/math.h"

struct IDirect3DTexture9;

namespace KXL {

// Current key and key fraction of every bone below the bone count for the
// mesh's frame in its current motion (the looping search of 2D objects); a
// bone without a list for the motion gets key 0 and fraction 0.
void KXB_KeyFind(BoneMesh2D* mesh);
// Current values of one bone from key `key` at fraction `t`: no key gives
// 0, 0, 0, 1, 1, one key that key, more a Catmull-Rom segment with looping
// neighbours. A key index outside the list is held to its ends.
void KXB_BoneInterpolate(BoneMesh2D* mesh, int32_t bone, int32_t key, float t);
// Moves the mesh's clock by `step` frames as 2D objects move theirs, with a
// key search per whole frame. Nothing when the motion index is outside 0..99.
void KXB_FrameAdvance(BoneMesh2D* mesh, float step);

// The slots. Matrices of bones at or beyond a mesh's bone count are not
// written; a vertex that names such a bone is moved by the identity.
// Ownership: the table owns the meshes and, through `TextureRelease`, the
// textures; keep it off the stack (about 600 KB).
class BoneMeshTable {
 public:
  using TextureRelease = void (*)(IDirect3DTexture9* texture);

  explicit BoneMeshTable(TextureRelease release = nullptr);
  ~BoneMeshTable() { FreeAll(); }
  BoneMeshTable(const BoneMeshTable&) = delete;
  BoneMeshTable& operator=(const BoneMeshTable&) = delete;

  // The mesh of `slot`, or null for an empty slot or one outside 0..31.
  BoneMesh2D* Mesh(int32_t slot) const;
  // Loaded: animated and skinned every pass.
  bool IsLoaded(int32_t slot) const;
  // Loaded and drawn: every load shows the slot until Hide.
  bool IsShown(int32_t slot) const;
  // The slot is no longer drawn; it keeps its mesh, textures and loaded flag
  // (and so goes on being animated) until it is loaded again or freed.
  void Hide(int32_t slot);

  // Puts a loaded mesh into `slot` (0..31), freeing the mesh and textures the
  // slot held; marks it loaded and shown, names it `name` (cut to 255 bytes)
  // and sets display mode 2. False (the mesh is dropped) for a slot outside
  // 0..31.
  bool Install(int32_t slot, std::unique_ptr<BoneMesh2D> mesh, const char* name);
  // For a file of a version no reader handles: a slot that holds a mesh is
  // marked loaded and shown and renamed as by Install (true); an empty slot
  // stays empty.
  bool Reinstate(int32_t slot, const char* name);
  // Stores a texture made for texture `index` of `slot`, releasing the one
  // there; a non-null texture gives the mesh's texture entry its size. False
  // (the texture is released) for indices outside the tables.
  bool TextureStore(int32_t slot, int32_t index, IDirect3DTexture9* texture, int32_t width,
                    int32_t height);
  IDirect3DTexture9* Texture(int32_t slot, int32_t index) const;
  // Frees the slot's mesh and textures; the slot is then empty and not loaded.
  void SlotFree(int32_t slot);
  void FreeAll();

  // Bind matrices of every loaded slot: rest pose of each bone (the identity
  // for bone 0), chained to lower-index parents.
  void BindPoseBuild();
  // Key search, bone values and current matrices of every loaded slot:
  // position current + rest, angle turned the other way from the bind pose,
  // chained to lower-index parents as the bind matrices.
  void BoneMatricesBuild();
  // World matrix of `slot` from its position, rotation and scale.
  void MatrixBuild(int32_t slot);
  // The pass's pose and skinning: current and bind matrices, then for every
  // loaded slot its world matrix and the skinned position of every vertex:
  // (vertex - bind origin of the bone) moved by the bone's current matrix,
  // blended p0 + (1 - w)(p1 - p0) when 0 < w < 1, else bone 0 of the vertex
  // alone.
  void SkinAll();

  const Mat4& Bind(int32_t slot, int32_t bone) const { return bind_[slot][bone]; }
  const Mat4& Current(int32_t slot, int32_t bone) const { return current_[slot][bone]; }
  const Mat4& World(int32_t slot) const { return world_[slot]; }

 private:
  void SlotSkin(int32_t slot);
  void Chain(Mat4 (&matrices)[kKxbBoneMax], const BoneMesh2D& mesh) const;

  std::unique_ptr<BoneMesh2D> meshes_[kKxbSlotMax];
  bool loaded_[kKxbSlotMax] = {};
  bool shown_[kKxbSlotMax] = {};
  IDirect3DTexture9* textures_[kKxbSlotMax][kKxbTextureMax] = {};
  Mat4 bind_[kKxbSlotMax][kKxbBoneMax];
  Mat4 current_[kKxbSlotMax][kKxbBoneMax];
  Mat4 world_[kKxbSlotMax];
  TextureRelease release_;
};

}  // namespace KXL
