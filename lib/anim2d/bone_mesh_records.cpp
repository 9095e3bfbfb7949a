/*
 * Builds new bone meshes with their default values and answers simple questions about a mesh: the
 * run of keys a bone has in a motion, the current motion entry, and setters for position, rotation
 * and scale. KXB_Create fills the fixed fields of every mesh. Given a vertex capacity above zero,
 * it also sets the editing defaults: reserved arrays, named groups and bones, and a single rest
 * key shared by every motion list of every bone.
 */
#include "anim2d/bone_mesh_records.h"

#include <cstdio>
#include <cstring>

namespace KXL {
namespace {

// Frame 0, no offset, no angle and scale 1: the one key every list points at in an editing mesh.
constexpr BoneMesh2DKey kRestKey = {0, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f};

void EditingDefaultsSet(BoneMesh2D* mesh, int32_t vertex_capacity, int32_t polygon_capacity) {
  const size_t vertices = size_t(vertex_capacity);
  mesh->Vertices.reserve(vertices);
  mesh->Colours.reserve(vertices);
  mesh->Uvs.reserve(vertices);
  mesh->Skin.reserve(vertices);
  mesh->Skinned.reserve(vertices);
  if (polygon_capacity > 0) mesh->Polygons.reserve(size_t(polygon_capacity));
  mesh->TextureCount = 1;
  mesh->GroupCount = 1;
  for (int32_t g = 0; g < kKxbGroupMax; ++g) {
    KxbGroup& group = mesh->Groups[g];
    std::snprintf(group.Name, sizeof group.Name, "グループ %d", g);
    group.R = group.G = group.B = 200.0f;
    group.A = 255.0f;
    group.DrawFlag = 4;
    const float one = 1.0f;
    // Extra is kept raw, so the float 1.0 is stored as its bit pattern in words 3 and 4.
    std::memcpy(&group.Extra[3], &one, 4);
    std::memcpy(&group.Extra[4], &one, 4);
  }
  mesh->Keys.assign(1, kRestKey);
  for (int32_t b = 0; b < kKxbBoneMax; ++b) {
    BoneMesh2DBone& bone = mesh->Bones[b];
    if (b == 0) {
      std::strcpy(bone.Name, "親ボーン");
    } else {
      std::snprintf(bone.Name, sizeof bone.Name, "ボーン_%02d", b);
    }
    bone.RestScaleX = bone.RestScaleY = 1.0f;
    // Every list is {First 0, Count 1}, so all 100 motions of every bone read the same single rest
    // key.
    bone.Lists.assign(kKxbMotionMax, BoneMesh2DKeyList{0, 1});
  }
}

}  // namespace

std::unique_ptr<BoneMesh2D> KXB_Create(int32_t vertex_capacity, int32_t polygon_capacity) {
  auto mesh = std::make_unique<BoneMesh2D>();
  if (vertex_capacity > 0) EditingDefaultsSet(mesh.get(), vertex_capacity, polygon_capacity);
  mesh->BoneCount = 2;
  mesh->Version = 2009000;
  std::strcpy(mesh->Name, "新規.KXB");
  for (KxbMotion& m : mesh->Motions) m.FrameCount = 60;
  mesh->Motions[0].Used = 1;
  std::strcpy(mesh->Motions[0].Name, "モーション名");
  mesh->MotionCount = 1;
  mesh->ColourR = mesh->ColourG = mesh->ColourB = mesh->ColourA = 255.0f;
  mesh->MeshValue0 = 1;
  mesh->MeshValue3 = 1.0f;
  mesh->DisplayMode = 2;
  mesh->ScaleX = mesh->ScaleY = 1.0f;
  return mesh;
}

const BoneMesh2DKey* BoneMesh2D::KeysOf(int32_t bone, int32_t motion, int32_t* count) const {
  *count = 0;
  if (bone < 0 || bone >= kKxbBoneMax || motion < 0) return nullptr;
  const std::vector<BoneMesh2DKeyList>& lists = Bones[bone].Lists;
  if (size_t(motion) >= lists.size()) return nullptr;
  *count = lists[size_t(motion)].Count;
  // Count is taken from the list as stored, and the pointer goes into the shared key pool at
  // First.
  return Keys.data() + lists[size_t(motion)].First;
}

const KxbMotion* BoneMesh2D::CurrentMotion() const {
  return Motion >= 0 && Motion < kKxbMotionMax ? &Motions[Motion] : nullptr;
}

int32_t KXB_PosSet(BoneMesh2D* mesh, float x, float y) {
  if (!mesh) return 0;
  mesh->PosX = x;
  mesh->PosY = y;
  return 1;
}

int32_t KXB_RotSet(BoneMesh2D* mesh, float angle) {
  if (!mesh) return 0;
  mesh->Rotation = angle;
  return 1;
}

int32_t KXB_ScaleSet(BoneMesh2D* mesh, float x, float y) {
  if (!mesh) return 0;
  mesh->ScaleX = x;
  mesh->ScaleY = y;
  return 1;
}

}  // namespace KXL
