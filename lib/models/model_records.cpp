/*
 * Creates and resets model records. ModelNew builds a record, optionally sizes its vertex arrays
 * first, then applies ModelReset, which keeps those arrays. ModelReset is ModelResetKeepingRelease
 * followed by clearing the release flag. The material, texture, bone and motion helpers write
 * their new-record values field by field, and the model reset calls them for its single material,
 * texture and motion and for all 128 bones.
 */
#include "models/model_records.h"

#include <cstdio>
#include <cstring>

namespace KXL {
namespace {

// snprintf with "%s" cuts the text to size - 1 bytes and terminates it; a null text writes the
// empty string.
void TextSet(char* out, size_t size, const char* text) {
  std::snprintf(out, size, "%s", text ? text : "");
}

// A negative Vertices counts as 0. Each assign replaces any existing contents. Skin entries get
// weight 0 with AutoBind 1. Faces is only reserved, so it stays empty. ModelReset then sets every
// count to 0, so the arrays hold n entries while counting none.
void Preallocate(ModelData* m, const ModelPreallocation& p) {
  const size_t n = p.Vertices > 0 ? size_t(p.Vertices) : 0;
  m->Positions.assign(n, Vec3{0, 0, 0});
  m->Normals.assign(n, Vec3{0, 0, 0});
  m->Colors.assign(n, ModelColor{0, 0, 0, 0});
  m->Uvs.assign(n, ModelUv{0, 0});
  m->Skin.assign(n, ModelSkin{0, 0, 0.0f, 1});
  m->SkinnedPositions.assign(n, Vec3{0, 0, 0});
  m->SkinnedNormals.assign(n, Vec3{0, 0, 0});
  if (p.Faces > 0) m->Faces.reserve(size_t(p.Faces));
}

}  // namespace

float SkinWeightClean(float w) {
  // The negated test also catches NaN, since every comparison with NaN is false. For example, -0.5
  // and NaN give 0, 1.7 gives 1, and 0.3 stays 0.3.
  if (!(w > 0.0f)) return 0.0f;
  return w < 1.0f ? w : 1.0f;
}

std::unique_ptr<ModelData> ModelNew(const ModelDefaults& defaults,
                                    const ModelPreallocation* prealloc) {
  auto model = std::make_unique<ModelData>();
  // Runs before the reset, which leaves the vertex arrays alone, so the preallocated entries
  // survive it.
  if (prealloc) Preallocate(model.get(), *prealloc);
  ModelReset(model.get(), defaults);
  model->Allocated = 1;
  return model;
}

void ModelReset(ModelData* m, const ModelDefaults& defaults) {
  ModelResetKeepingRelease(m, defaults);
  // Written last, after every other field has its new value.
  m->ReleaseRequested.store(0, std::memory_order_relaxed);
}

void ModelResetKeepingRelease(ModelData* m, const ModelDefaults& defaults) {
  m->Version = kKxpVersionCurrent;
  TextSet(m->Folder, sizeof m->Folder, defaults.DataFolder);
  TextSet(m->FileName, sizeof m->FileName, "新規.KXP");
  // Built from the already truncated Folder and FileName, and truncated again to the size of Path
  // if the joined text is longer.
  std::snprintf(m->Path, sizeof m->Path, "%s/%s", m->Folder, m->FileName);
  m->PositionCount = m->NormalCount = m->ColorCount = m->UvCount = 0;
  m->Faces.clear();
  m->FaceCount = 0;
  m->Materials.resize(1);
  ModelMaterialReset(&m->Materials[0]);
  m->MaterialCount = 1;
  m->Textures.resize(1);
  ModelTextureReset(&m->Textures[0]);
  m->TextureCount = 1;
  m->ExtraHeaderInt = 0;
  m->ExtraHeaderFloat = 1.0f;
  // Resets all kModelBoneMax bones, not just the BoneCount in use.
  for (int32_t b = 0; b < kModelBoneMax; ++b) ModelBoneReset(&m->Bones[b], b);
  m->BoneCount = 2;
  m->Subdivision = 4;
  for (float& c : m->ColorScale) c = 255.0f;
  m->SoundCount = 1;
  std::memset(m->SoundNames, 0, sizeof m->SoundNames);
  TextSet(m->SoundNames[0], sizeof m->SoundNames[0], "なし");
  m->Lighting = 1;
  m->VertexColors = 0;
  m->ImmediateDraw = 0;
  m->NormalOffset = 1.0f;
  m->Motions.clear();
  m->Motions.push_back(ModelMotionDefault());
  for (int32_t& v : m->ExtraTriple) v = 1;
  m->ShadowKind = SHADOW_KIND::NONE;
  m->ShadowHeight = -0.01f;
  m->ShadowSize = 1.0f;
  m->ShadowPlaneNormal = Vec3{0, 1, 0};
  m->ShadowVolume = ModelShadowVolume{};
  m->Loaded.store(0, std::memory_order_relaxed);
  m->Visible = 1;
  m->NormalRecalc = 1;
  m->SkinNormalMode = 0;
  // With ToonOn set, the stored type becomes ON. The call also sets Rebuild.
  ModelVBTypeSet(m, VB_TYPE::INDEX, defaults.ToonOn);
  m->Animated = 0;
  for (Vec3& c : m->BoneCentres) c = Vec3{0, 0, 0};
  for (int32_t& n : m->BoneCentreCounts) n = 0;
  m->FillMode = 2;
  m->Frame = 0;
  m->FrameFraction = 0.0f;
  m->CurrentMotion = 0;
  m->Looped = 0;
  for (uint32_t& v : m->ExtraSix) v = 0;
  m->BoundsMin = m->BoundsMax = Vec3{0, 0, 0};
  m->ExtraFloat = 3.0f;
  m->Billboard = 0;
}

void ModelFree(std::unique_ptr<ModelData>* model) {
  if (model) model->reset();
}

ModelMotion ModelMotionDefault() {
  ModelMotion motion{};
  TextSet(motion.Name, sizeof motion.Name, "モーション名");
  motion.Frames = 60;
  motion.Loop = 1;
  motion.Next = -1;
  return motion;
}

void ModelMotionsResize(std::vector<ModelMotion>* motions, int32_t n) {
  // Shrinking, or asking for the same size, keeps the first `count` motions. Growing reserves
  // once, then appends default motions up to `count`.
  const size_t count = n > 0 ? size_t(n) : 0;
  if (count <= motions->size()) {
    motions->resize(count);
    return;
  }
  motions->reserve(count);
  while (motions->size() < count) motions->push_back(ModelMotionDefault());
}

const MaterialTrack* MotionTrackGet(const ModelMotion& motion, int32_t material) {
  // A negative index, or one at or past the end of Tracks, means the motion has no keys for that
  // material.
  if (material < 0 || size_t(material) >= motion.Tracks.size()) return nullptr;
  return &motion.Tracks[size_t(material)];
}

void ModelMaterialReset(ModelMaterial* mt) {
  TextSet(mt->Name, sizeof mt->Name, "グループ");
  mt->TextureIndex = 0;
  mt->Color = ModelColor{200, 200, 200, 255};
  mt->DrawMode = 4;
  mt->DrawModeExtra = 0;
  mt->Extra[0] = mt->Extra[1] = 0.0f;
  mt->Extra[2] = mt->Extra[3] = 1.0f;
  mt->DoubleSided = 0;
  mt->ExtraInt = 4;
  mt->Mirror = 0;
  mt->SpecularOn = 0;
  mt->Specular[0] = mt->Specular[1] = mt->Specular[2] = 64;
  mt->Textured = 0;
  mt->TexturedValue = 0;
  mt->ExtraFlag = 0;
  mt->ExtraFlagValue = 1;
  mt->Glow = 0;
  mt->GlowValue = 1.0f;
  mt->ExtraFlag2 = 0;
  mt->ExtraFlag2Value = 1.0f;
  mt->BumpOn = 0;
  mt->BumpTexture = 0;
  mt->DisplacementOn = 0;
  mt->DisplacementTexture = 0;
  mt->DisplacementScale = 1.0f;
  mt->Reflective = 0;
  mt->ReflectiveValue = 0;
  mt->ReflectivityOn = 0;
  mt->Reflectivity = 1.0f;
  mt->AlphaTest = 0;
  mt->AlphaRef = 1;
  mt->SubMesh = ModelSubMesh{};
  mt->Centre = mt->BoundsMin = mt->BoundsMax = Vec3{0, 0, 0};
  mt->UvScroll = 0;
  mt->ScrollSpeedU = mt->ScrollSpeedV = 0.0f;
  mt->ScrollOffsetU = mt->ScrollOffsetV = 0.0;
}

void ModelTextureReset(ModelTexture* t) {
  t->Used = 0;
  t->Folder[0] = t->Name[0] = t->Path[0] = '\0';
  t->Width = t->Height = 0;
}

void ModelBoneReset(ModelBone* bone, int32_t index) {
  if (index == 0) {
    TextSet(bone->Name, sizeof bone->Name, "親ボーン");
  } else {
    // %02d pads to at least two digits. Index 5 gives "ボーン_05", and index 100 gives "ボーン_100".
    std::snprintf(bone->Name, sizeof bone->Name, "ボーン_%02d", int(index));
  }
  bone->Position = Vec3{0, 0, 0};
  bone->Rotation = Quat{0, 0, 0, 1};
  bone->Scale = Vec3{1, 1, 1};
  bone->Parent = 0;
  bone->Reserved[0] = bone->Reserved[1] = bone->Reserved[2] = 0;
  bone->KeyLists.clear();
  bone->KeyLists.emplace_back(1, kBoneKeyIdentity);
  bone->KeyPosition = Vec3{0, 0, 0};
  bone->PosePosition = Vec3{0, 0, 0};
  // Identity rather than zero: a blend that snapshots a bone before its first
  // pose then starts from a valid rotation.
  bone->PoseRotation = Quat{0, 0, 0, 1};
  bone->PoseScale = Vec3{1, 1, 1};
  bone->CurrentKey = 0;
  bone->Fraction = 0.0f;
}

bool ModelVBTypeSet(ModelData* model, int32_t type, bool toon_on) {
  if (!model) return false;
  // Only INDEX is swapped, and only while toon shading is on. Every other value, including
  // out-of-range ones, is stored as given.
  model->VbType = toon_on && type == VB_TYPE::INDEX ? VB_TYPE::ON : type;
  model->Rebuild = 1;
  return true;
}

}  // namespace KXL
