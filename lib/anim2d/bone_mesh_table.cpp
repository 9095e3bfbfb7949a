/*
 * Animates and skins the bone meshes held in 32 slots. Each slot owns its mesh and its textures,
 * which are released through the callback given at construction. Each slot also keeps a world
 * matrix, plus a bind matrix and a current matrix per bone. SkinAll is the per-frame path:
 * BoneMatricesBuild finds each bone's key and interpolates it into a current matrix, and
 * BindPoseBuild rebuilds the rest-pose matrices, both chained through lower-index parents. Then
 * each loaded slot gets its world matrix, and SlotSkin moves every vertex by one or two bones into
 * Skinned. Frame advancing redoes the key search only when the frame clock calls back.
 */
#include "anim2d/bone_mesh_table.h"

#include <algorithm>
#include <cstdio>

#include "core/base/frame_advance.h"
#include "core/base/key_interpolation.h"
#include "core/base/key_search.h"

namespace KXL {
namespace {

const MathApi kMath;

// The pose of a bone with no key in the current motion: no offset, no angle, scale 1.
constexpr BoneMesh2DKey kNoKey = {0, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f};

int32_t BoneCountOf(const BoneMesh2D& mesh) {
  // The file's bone count is clamped, so a count of 200 walks 128 bones and a negative count walks
  // none.
  return std::clamp(mesh.BoneCount, int32_t(0), kKxbBoneMax);
}

bool SlotValid(int32_t slot) { return slot >= 0 && slot < kKxbSlotMax; }

float Curve(float BoneMesh2DKey::*field, const BoneMesh2DKey* keys, const KeyNeighbours& n,
            int32_t k, float t) {
  // Catmull-Rom over one field of four keys: the previous key, key k, the next key and the one
  // after, with neighbours chosen by WrappedNeighbours. t runs from key k toward the next key.
  return CatmullRom(keys[n.Previous].*field, keys[k].*field, keys[n.Next].*field,
                    keys[n.AfterNext].*field, t);
}

void NameSet(BoneMesh2D* mesh, const char* name) {
  // snprintf with "%s" cuts off a name longer than 255 characters, and null becomes an empty name.
  std::snprintf(mesh->Name, sizeof mesh->Name, "%s", name ? name : "");
}

// What skinning needs of one bone: where its bind pose puts the origin, and
// its current matrix.
struct SkinBone {
  // Where the bind pose puts the point (0,0), which is where the bone sits at rest.
  float OriginX, OriginY;
  const Mat4* Current;
};

Mat4 IdentityMatrix() {
  Mat4 m;
  kMath.Mat_Identity(&m);
  return m;
}

// (d.x, d.y, 0) moved by the bone's current matrix, term for term as
// Vec3_Transform computes it, so the result has the same bits.
KxbPoint Move(const KxbPoint& v, const SkinBone& b) {
  // The vertex is taken relative to the bone's rest origin, then moved by the current matrix. For
  // example, a vertex at (10, 5) on a bone resting at (8, 5) gives (2, 0); a current matrix that
  // only translates by (8, 5) puts it back at (10, 5).
  const float dx = v.X - b.OriginX, dy = v.Y - b.OriginY;
  const float(&m)[4][4] = b.Current->m;
  return KxbPoint{dx * m[0][0] + dy * m[1][0] + 0.0f * m[2][0] + m[3][0],
                  dx * m[0][1] + dy * m[1][1] + 0.0f * m[2][1] + m[3][1]};
}

}  // namespace

void KXB_KeyFind(BoneMesh2D* mesh) {
  const KxbMotion* motion = mesh->CurrentMotion();
  for (int32_t b = 0; b < BoneCountOf(*mesh); ++b) {
    BoneMesh2DBone& bone = mesh->Bones[b];
    int32_t count = 0;
    const BoneMesh2DKey* keys = motion ? mesh->KeysOf(b, mesh->Motion, &count) : nullptr;
    // With no valid motion, each bone gets no key list, a count of 0 and a frame count of 0.
    // WrappedKeyFind sets CurrentKey and KeyFraction from those.
    WrappedKeyFind(keys, count, mesh->Frame, motion ? motion->FrameCount : 0, &bone.CurrentKey,
                   &bone.KeyFraction);
  }
}

void KXB_BoneInterpolate(BoneMesh2D* mesh, int32_t bone, int32_t key, float t) {
  if (bone < 0 || bone >= kKxbBoneMax) return;
  BoneMesh2DBone& b = mesh->Bones[bone];
  int32_t count = 0;
  const BoneMesh2DKey* keys = mesh->CurrentMotion() ? mesh->KeysOf(bone, mesh->Motion, &count) : nullptr;
  // With zero or one key, the bone takes that key, or the keyless pose, directly with no curve.
  if (count <= 1) {
    const BoneMesh2DKey& k = count == 1 ? keys[0] : kNoKey;
    b.X = k.X;
    b.Y = k.Y;
    b.Angle = k.Angle;
    b.ScaleX = k.ScaleX;
    b.ScaleY = k.ScaleY;
    return;
  }
  // A key outside the list is clamped; for example, key 7 with 5 keys uses key 4.
  const int32_t k = std::clamp(key, int32_t(0), count - 1);
  const KeyNeighbours n = WrappedNeighbours(k, count);
  b.X = Curve(&BoneMesh2DKey::X, keys, n, k, t);
  b.Y = Curve(&BoneMesh2DKey::Y, keys, n, k, t);
  b.Angle = Curve(&BoneMesh2DKey::Angle, keys, n, k, t);
  b.ScaleX = Curve(&BoneMesh2DKey::ScaleX, keys, n, k, t);
  b.ScaleY = Curve(&BoneMesh2DKey::ScaleY, keys, n, k, t);
}

void KXB_FrameAdvance(BoneMesh2D* mesh, float step) {
  const KxbMotion* motion = mesh->CurrentMotion();
  if (!motion) return;
  // Without a valid motion the frame stays still. The callback redoes the key search whenever the
  // clock moves on a whole frame.
  FrameClockAdvance(&mesh->Frame, &mesh->Fraction, step, motion->FrameCount,
                    [mesh] { KXB_KeyFind(mesh); });
}

BoneMeshTable::BoneMeshTable(TextureRelease release) : release_(release) {
  const Mat4 identity = IdentityMatrix();
  for (int32_t s = 0; s < kKxbSlotMax; ++s) {
    world_[s] = identity;
    // Every matrix starts as identity, so a slot skinned before any build is left unmoved.
    for (int32_t b = 0; b < kKxbBoneMax; ++b) bind_[s][b] = current_[s][b] = identity;
  }
}

BoneMesh2D* BoneMeshTable::Mesh(int32_t slot) const {
  return SlotValid(slot) ? meshes_[slot].get() : nullptr;
}

bool BoneMeshTable::IsLoaded(int32_t slot) const { return SlotValid(slot) && loaded_[slot]; }

bool BoneMeshTable::IsShown(int32_t slot) const { return IsLoaded(slot) && shown_[slot]; }

void BoneMeshTable::Hide(int32_t slot) {
  if (SlotValid(slot)) shown_[slot] = false;
}

bool BoneMeshTable::Install(int32_t slot, std::unique_ptr<BoneMesh2D> mesh, const char* name) {
  if (!SlotValid(slot) || !mesh) return false;
  // Frees the slot first, releasing its textures and old mesh. A bad slot or a null mesh returns
  // false and leaves the slot untouched.
  SlotFree(slot);
  meshes_[slot] = std::move(mesh);
  return Reinstate(slot, name);
}

bool BoneMeshTable::Reinstate(int32_t slot, const char* name) {
  BoneMesh2D* mesh = Mesh(slot);
  if (!mesh) return false;
  loaded_[slot] = true;
  shown_[slot] = true;
  NameSet(mesh, name);
  // Every install or reinstate sets DisplayMode back to 2, whatever the file held.
  mesh->DisplayMode = 2;
  return true;
}

bool BoneMeshTable::TextureStore(int32_t slot, int32_t index, IDirect3DTexture9* texture,
                                 int32_t width, int32_t height) {
  if (!SlotValid(slot) || index < 0 || index >= kKxbTextureMax) {
    // Even on a bad slot or index the texture is released, so the caller never releases it after
    // this call.
    if (texture && release_) release_(texture);
    return false;
  }
  IDirect3DTexture9*& entry = textures_[slot][index];
  // Storing the same texture again does not release it; storing a different one releases the old
  // one.
  if (entry && entry != texture && release_) release_(entry);
  entry = texture;
  BoneMesh2D* mesh = Mesh(slot);
  // Sizes are written only for a real texture, so storing null keeps the last width and height.
  if (texture && mesh) {
    mesh->Textures[index].Width = width;
    mesh->Textures[index].Height = height;
  }
  return true;
}

IDirect3DTexture9* BoneMeshTable::Texture(int32_t slot, int32_t index) const {
  if (!SlotValid(slot) || index < 0 || index >= kKxbTextureMax) return nullptr;
  return textures_[slot][index];
}

void BoneMeshTable::SlotFree(int32_t slot) {
  if (!SlotValid(slot)) return;
  for (IDirect3DTexture9*& texture : textures_[slot]) {
    if (texture && release_) release_(texture);
    texture = nullptr;
  }
  meshes_[slot].reset();
  loaded_[slot] = false;
  shown_[slot] = false;
}

void BoneMeshTable::FreeAll() {
  for (int32_t s = 0; s < kKxbSlotMax; ++s) SlotFree(s);
}

// Parents of lower index only: each parent's matrix is final before its
// children take it, as in a pass over the parents in index order.
void BoneMeshTable::Chain(Mat4 (&matrices)[kKxbBoneMax], const BoneMesh2D& mesh) const {
  for (int32_t j = 1; j < BoneCountOf(mesh); ++j) {
    const int32_t parent = mesh.Bones[j].Parent;
    // Bone 0 is never chained, and a parent that is negative or not below j leaves bone j
    // unchained. The bone's own matrix is multiplied by its parent's, so with the row-vector use
    // in Move the parent's transform applies after the child's.
    if (parent >= 0 && parent < j) kMath.Mat_Multiply(&matrices[j], matrices[j], matrices[parent]);
  }
}

void BoneMeshTable::BindPoseBuild() {
  for (int32_t s = 0; s < kKxbSlotMax; ++s) {
    // A loaded slot always holds a mesh: only Reinstate sets loaded_, and only when a mesh is
    // present, while SlotFree clears both together.
    if (!loaded_[s]) continue;
    const BoneMesh2D& mesh = *meshes_[s];
    for (int32_t i = 0; i < BoneCountOf(mesh); ++i) {
      const BoneMesh2DBone& b = mesh.Bones[i];
      // Bone 0 is identity in both bind and current poses, so vertices bound to it stay where they
      // are.
      if (i == 0) {
        kMath.Mat_Identity(&bind_[s][i]);
      } else {
        kMath.Mat_EulerSRT(&bind_[s][i], b.RestX, b.RestY, 0.0f, 0.0f, 0.0f, b.RestAngle,
                           b.RestScaleX, b.RestScaleY, 1.0f);
      }
    }
    Chain(bind_[s], mesh);
  }
}

void BoneMeshTable::BoneMatricesBuild() {
  for (int32_t s = 0; s < kKxbSlotMax; ++s) {
    if (!loaded_[s]) continue;
    BoneMesh2D& mesh = *meshes_[s];
    KXB_KeyFind(&mesh);
    for (int32_t i = 0; i < BoneCountOf(mesh); ++i) {
      BoneMesh2DBone& b = mesh.Bones[i];
      KXB_BoneInterpolate(&mesh, i, b.CurrentKey, b.KeyFraction);
      if (i == 0) {
        kMath.Mat_Identity(&current_[s][i]);
      } else {
        // Key values are offsets added to the rest pose. The key angle is negated, while the bind
        // pose uses RestAngle as it is.
        kMath.Mat_EulerSRT(&current_[s][i], b.X + b.RestX, b.Y + b.RestY, 0.0f, 0.0f, 0.0f,
                           -b.Angle, b.ScaleX, b.ScaleY, 1.0f);
      }
    }
    Chain(current_[s], mesh);
  }
}

void BoneMeshTable::MatrixBuild(int32_t slot) {
  const BoneMesh2D* mesh = Mesh(slot);
  if (!mesh) return;
  kMath.Mat_EulerSRT(&world_[slot], mesh->PosX, mesh->PosY, 0.0f, 0.0f, 0.0f, mesh->Rotation,
                     mesh->ScaleX, mesh->ScaleY, 1.0f);
}

void BoneMeshTable::SkinAll() {
  BoneMatricesBuild();
  // SlotSkin needs both sets of matrices, so both are rebuilt for every loaded slot before any
  // slot is skinned.
  BindPoseBuild();
  for (int32_t s = 0; s < kKxbSlotMax; ++s) {
    if (!loaded_[s]) continue;
    MatrixBuild(s);
    SlotSkin(s);
  }
}

void BoneMeshTable::SlotSkin(int32_t slot) {
  BoneMesh2D& mesh = *meshes_[slot];
  static const Mat4 kIdentity = IdentityMatrix();
  // A bone the mesh does not have moves nothing: bind origin 0, identity.
  const SkinBone none = {0.0f, 0.0f, &kIdentity};
  SkinBone bones[kKxbBoneMax];
  const int32_t count = BoneCountOf(mesh);
  for (int32_t b = 0; b < count; ++b) {
    Vec3 origin;
    kMath.Vec3_Transform(&origin, 0.0f, 0.0f, 0.0f, bind_[slot][b]);
    bones[b] = SkinBone{origin.x, origin.y, &current_[slot][b]};
  }
  // Only vertices with a skin entry are moved. Skinned is sized to all vertices, so any beyond the
  // skin count keep their old value, or zero when newly added.
  const size_t n = std::min(mesh.Vertices.size(), mesh.Skin.size());
  mesh.Skinned.resize(mesh.Vertices.size());
  const KxbPoint* vertices = mesh.Vertices.data();
  const KxbSkin* skin = mesh.Skin.data();
  KxbPoint* out = mesh.Skinned.data();
  for (size_t v = 0; v < n; ++v) {
    const KxbSkin& s = skin[v];
    // A bone index at or above the bone count uses `none`, which leaves the vertex where it is.
    const KxbPoint p0 = Move(vertices[v], s.Bone0 < count ? bones[s.Bone0] : none);
    const float w = s.Weight;
    if (w > 0.0f && w < 1.0f) {
      const KxbPoint p1 = Move(vertices[v], s.Bone1 < count ? bones[s.Bone1] : none);
      const float keep = 1.0f - w;
      // The result is p0 + (1−w)(p1 − p0), so Bone0 weighs w and Bone1 weighs 1−w. For example, w
      // = 0.25, p0.X = 10 and p1.X = 30 give 10 + 0.75·20 = 25. A weight of 0, of 1, or outside
      // that range uses Bone0 alone.
      out[v] = KxbPoint{p0.X + keep * (p1.X - p0.X), p0.Y + keep * (p1.Y - p0.Y)};
    } else {
      out[v] = p0;
    }
  }
}

}  // namespace KXL
