// The record of one 3D model, `ModelData`, and its member records: vertex
// arrays, faces, materials with their sub-meshes, texture references, 128
// bones with one key list per motion, motions with per-material texture
// tracks, and the model-wide options and state that the loaders, the
// animation and the renderer share. Platform-free: the Direct3D side of a
// model (buffers, textures, bone matrices) lives in its render companion.
//
// Ownership: a `ModelData` owns every array below (vectors, freed with it);
// the model table owns the records. Nothing keeps pointers into the arrays
// across frames except the draw buffers built from them, which are rebuilt
// when `Rebuild` is set.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "kxlib/math.h"

namespace KXL {

constexpr int32_t kModelBoneMax = 128;
constexpr int32_t kModelCornerMax = 4;
constexpr int32_t kModelTrackMax = 256;     // material tracks a motion can hold
constexpr int32_t kMaterialKeyMax = 16;     // keys a material track can hold
constexpr int32_t kModelSoundMax = 100;
constexpr int32_t kModelNameSize = 256;     // every name field, terminator included
constexpr int32_t kModelPathSize = 512;
constexpr int32_t kKxpVersionCurrent = 2009000;

// The draw-buffer layout of a model (`VbType`).
namespace VB_TYPE {
constexpr int32_t OFF = 0;
constexpr int32_t CPU = 1;
constexpr int32_t ON = 2;
constexpr int32_t INDEX = 3;
constexpr int32_t GROUP = 4;
constexpr int32_t HLSL = 5;
constexpr int32_t BUMPMAP = 6;
constexpr int32_t BUMPGROUND = 7;
constexpr int32_t DISPLACEMENT = 8;
constexpr int32_t INDEXUP = 9;
}  // namespace VB_TYPE

// Shadow kinds of `ShadowKind`.
namespace SHADOW_KIND {
constexpr int32_t NONE = 0;
constexpr int32_t BLOB = 1;
constexpr int32_t BLOB_ALT = 11;
constexpr int32_t PLANAR = 2;
constexpr int32_t PLANAR_ALT = 21;
constexpr int32_t VOLUME = 3;
}  // namespace SHADOW_KIND

// A vertex colour or material colour, each channel 0..255.
struct ModelColor {
  float r, g, b, a;
};

struct ModelUv {
  float u, v;
};

// The binding of one position to the skeleton.
struct ModelSkin {
  uint8_t Bone0;
  uint8_t Bone1;
  float Weight;      // of Bone0; Bone1 gets 1 - Weight; from 0 to 1 (SkinWeightClean)
  uint8_t AutoBind;  // 1: ModelAutoBind binds the vertex to its nearest bone
};

// A skin weight as a model stores it: below 0 becomes 0, above 1 becomes 1,
// and NaN becomes 0, the bone-1-alone result it has always given. Applied
// where weights enter a model, so that the skinning, run every pass, can
// blend without looking at them.
float SkinWeightClean(float w);

// Indices of one face corner into Positions, Normals, Colors and Uvs.
struct ModelCorner {
  int32_t Position;
  int32_t Normal;
  int32_t Color;
  int32_t Uv;
};

struct ModelFace {
  uint8_t CornerCount;  // 3 or 4 (1 and 2 are drawn as points and lines)
  ModelCorner Corners[kModelCornerMax];  // corner 3 is ignored in triangles
  int32_t Material;     // index into Materials
  Vec3 Normal;          // written by ModelNormalCalc
};

// A material's own geometry (the GROUP and HLSL draw buffers). The arrays hold
// at least VertexCount entries, Faces at least FaceCount.
struct ModelSubMesh {
  int32_t VertexCount = 0;
  std::vector<Vec3> Positions;
  std::vector<Vec3> Normals;
  std::vector<ModelColor> Colors;
  std::vector<ModelUv> Uvs;
  std::vector<ModelSkin> Skin;
  int32_t FaceCount = 0;
  std::vector<ModelFace> Faces;
  std::vector<Vec3> SkinnedPositions;
  std::vector<Vec3> SkinnedNormals;
};

// One material (group of faces). The fields called "Value" after a flag, and
// the Extra fields, are kept as read and copied with the material; the
// library gives them no meaning.
struct ModelMaterial {
  char Name[kModelNameSize];
  int32_t TextureIndex;  // into the model's Textures; 0 = no texture
  ModelColor Color;      // alpha below 255 makes the material transparent
  int32_t DrawMode;      // 0 hidden, 1 point, 2 wireframe, 3 flat, 4 gouraud, 5 curved
  uint8_t DrawModeExtra; // 10 after the X and Metasequoia imports and KXP 2006000
  float Extra[4];
  int32_t DoubleSided;   // 1: drawn again with reversed winding
  int32_t ExtraInt;
  int32_t Mirror;
  int32_t SpecularOn;    // value of the specular-enable render state
  int32_t Specular[3];   // r, g, b 0..255
  uint8_t Textured;      // 0: drawn without a texture
  int16_t TexturedValue;
  uint8_t ExtraFlag;
  int16_t ExtraFlagValue;
  uint8_t Glow;          // drawn in the glow pass of the shader path
  float GlowValue;
  uint8_t ExtraFlag2;
  float ExtraFlag2Value;
  uint8_t BumpOn;
  int16_t BumpTexture;          // texture index of the normal map
  uint8_t DisplacementOn;
  int16_t DisplacementTexture;  // texture index of the height map
  float DisplacementScale;
  uint8_t Reflective;
  int16_t ReflectiveValue;
  uint8_t ReflectivityOn;
  float Reflectivity;
  uint8_t AlphaTest;
  int16_t AlphaRef;
  ModelSubMesh SubMesh;
  Vec3 Centre;       // centre of the material's faces: the render lists' sort key
  Vec3 BoundsMin;    // corners of the material's faces
  Vec3 BoundsMax;
  uint8_t UvScroll;  // exactly 1 scrolls the texture each frame
  float ScrollSpeedU;
  float ScrollSpeedV;
  double ScrollOffsetU;  // accumulated scroll ("uv_offset_u")
  double ScrollOffsetV;
};

// A texture reference; the Direct3D texture is in the render companion at the
// same index. Entry 0 is the "no texture" entry.
struct ModelTexture {
  int32_t Used;  // 1: a file is named
  char Folder[kModelNameSize];  // below the model's folder; empty from every reader
  char Name[kModelNameSize];
  char Path[kModelPathSize];    // Folder and Name joined by '\'
  int32_t Width, Height;        // of the loaded image
};

// One key of a bone: rotations are in model space, not relative to the parent.
struct BoneKey {
  int32_t Frame;
  Vec3 Position;
  Quat Rotation;
  Vec3 Scale;
};

constexpr BoneKey kBoneKeyIdentity = {0, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}};

struct ModelBone {
  char Name[kModelNameSize];
  Vec3 Position;  // bind offset from the parent
  Quat Rotation;
  Vec3 Scale;
  int32_t Parent;
  int32_t Reserved[3];
  // One key list per motion, by motion index.
  std::vector<std::vector<BoneKey>> KeyLists;
  // Pose values, written by the skeletal animation.
  Vec3 KeyPosition;
  Vec3 PosePosition;
  Quat PoseRotation;
  Vec3 PoseScale;
  int32_t CurrentKey;
  float Fraction;
};

// One key of a material track (24 bytes in KXP files).
struct MaterialKey {
  int32_t Frame;
  int16_t Value;
  int16_t TextureIndex;
  uint32_t Extra[4];
};

// The texture keys of one material inside a motion. KeyCount never exceeds
// kMaterialKeyMax.
struct MaterialTrack {
  MaterialKey Keys[kMaterialKeyMax];
  int32_t KeyCount;
  int32_t CurrentKey;  // written by the key search
  float Fraction;
};

struct ModelMotion {
  char Name[kModelNameSize];
  int32_t Frames;  // length in frames
  uint8_t Loop;    // 1: wraps at its end
  int16_t Next;    // motion started when this one ends; -1 none
  // One track per material index, at most kModelTrackMax. A material beyond
  // the end has an empty track (no keys): only materials that a file gives a
  // track take memory.
  std::vector<MaterialTrack> Tracks;
};

// A prepared stencil shadow-volume mesh; no library operation builds it.
struct ShadowVolumeVertex {
  Vec3 Position;
  int32_t Source;  // the model vertex it was made from
};
struct ModelShadowVolume {
  int32_t Built = 0;
  int32_t VertexCount = 0;
  std::vector<ShadowVolumeVertex> Vertices;
  int32_t FaceCount = 0;
  std::vector<ModelFace> Faces;
  std::vector<Vec3> SkinnedPositions;
  std::vector<Vec3> FaceNormals;
};

// One 3D model. The vertex arrays hold at least their counts of entries
// (Skin, SkinnedPositions and SkinnedNormals at least PositionCount); Faces,
// Materials and Textures at least FaceCount, MaterialCount and TextureCount.
// Loaders keep every face index below the count of the array it names, every
// material index below MaterialCount, and parents below BoneCount.
struct ModelData {
  ModelData() = default;
  ModelData(const ModelData&) = delete;
  ModelData& operator=(const ModelData&) = delete;

  int32_t Version = 0;  // of the KXP file it was read from
  char Folder[kModelNameSize] = {};
  char FileName[kModelNameSize] = {};
  char Path[kModelPathSize] = {};
  int32_t PositionCount = 0, NormalCount = 0, ColorCount = 0, UvCount = 0;
  std::vector<Vec3> Positions;
  std::vector<Vec3> Normals;
  std::vector<ModelColor> Colors;
  std::vector<ModelUv> Uvs;
  std::vector<ModelSkin> Skin;
  std::vector<ModelFace> Faces;
  int32_t FaceCount = 0;
  std::vector<ModelMaterial> Materials;
  int32_t MaterialCount = 0;
  std::vector<ModelTexture> Textures;
  int16_t TextureCount = 0;
  // Read from KXP files from 2006000 on; a positive int16 picks DISPLACEMENT
  // in files 2006000 and 2008000. Nothing else reads them.
  int16_t ExtraHeaderInt = 0;
  float ExtraHeaderFloat = 0;
  ModelBone Bones[kModelBoneMax] = {};
  int32_t BoneCount = 0;
  int16_t Subdivision = 0;  // quad splits of the DISPLACEMENT copy; curved-triangle level
  float ColorScale[4] = {};  // r, g, b, a multipliers of the draw buffers
  int32_t SoundCount = 0;
  char SoundNames[kModelSoundMax][kModelNameSize] = {};  // entry 0 is "no sound"
  int32_t Lighting = 0;       // 1: fixed-function lighting
  int32_t VertexColors = 0;   // 1: faces take per-vertex colours
  int32_t ImmediateDraw = 0;  // 1: drawn by the immediate model draw
  float NormalOffset = 0;     // outline offset along the normals (x 0.05)
  std::vector<ModelMotion> Motions;
  int32_t ExtraTriple[3] = {};  // copied by the model copy, read by nothing
  int32_t ShadowKind = 0;
  float ShadowHeight = 0;
  float ShadowSize = 0;
  Vec3 ShadowPlaneNormal = {};
  ModelShadowVolume ShadowVolume;
  int32_t Id = 0;  // index in the model table
  uint8_t Allocated = 0;
  // Written last by a load (release), read by other threads (acquire).
  std::atomic<uint8_t> Loaded{0};
  uint8_t Visible = 0;
  // Set by ModelDelete, possibly from the loader thread when it gives up.
  std::atomic<uint8_t> ReleaseRequested{0};
  int32_t NormalRecalc = 0;    // 1: the processor skinning recomputes normals
  int32_t SkinNormalMode = 0;
  int32_t VbType = 0;          // a VB_TYPE value
  int32_t Rebuild = 0;         // 1: the draw buffers must be rebuilt
  int32_t Animated = 0;        // 1: a motion, UV scroll or skinning is active
  Vec3 BoneCentres[kModelBoneMax] = {};  // written by ModelAutoBind
  int32_t BoneCentreCounts[kModelBoneMax] = {};
  std::vector<Vec3> SkinnedPositions;
  std::vector<Vec3> SkinnedNormals;  // also the per-position vertex normals
  int32_t FillMode = 0;
  int32_t Frame = 0;
  float FrameFraction = 0;
  int32_t CurrentMotion = 0;
  uint8_t Looped = 0;
  uint32_t ExtraSix[6] = {};  // copied by the model copy, read by nothing
  Vec3 BoundsMin = {};
  Vec3 BoundsMax = {};
  float ExtraFloat = 0;  // copied by the model copy, read by nothing
  uint8_t Billboard = 0;
};

// What a new model takes from the library around it.
struct ModelDefaults {
  const char* DataFolder = "";  // the model's Folder
  bool ToonOn = false;          // toon ramp loaded: INDEX is stored as ON
};

// Room for code that writes into a fresh model without knowing its size (the
// weld, the displacement copy, the mx import): every vertex array gets
// `Vertices` entries, each skin entry asking for auto-binding, and Faces room
// for `Faces` faces. Passed to ModelNew rather than kept in a library-wide
// flag, so two threads creating models cannot take each other's request.
struct ModelPreallocation {
  int32_t Vertices = 0;
  int32_t Faces = 0;
};

// A new model: every field at its new-model value (ModelReset) and
// Allocated 1. Without `prealloc` the vertex arrays are empty; the readers
// size them to their files.
std::unique_ptr<ModelData> ModelNew(const ModelDefaults& defaults,
                                    const ModelPreallocation* prealloc = nullptr);

// Puts every field that has a new-model value back to it: one material
// "グループ", one cleared texture, 128 bones at rest with one identity key
// each (BoneCount 2), one default motion, type INDEX with Rebuild set. Keeps
// the vertex arrays and their contents, Id and Allocated.
void ModelReset(ModelData* model, const ModelDefaults& defaults);
// ModelReset of a record in its slot that a reader gives up while the main
// thread may mark it (ModelDelete): ReleaseRequested is never written, so a
// release asked for before or during the reset is still carried out.
void ModelResetKeepingRelease(ModelData* model, const ModelDefaults& defaults);

// Frees the record and its arrays; nothing for a null model.
void ModelFree(std::unique_ptr<ModelData>* model);

// The default motion: "モーション名", 60 frames, looping, no next motion,
// no material tracks.
ModelMotion ModelMotionDefault();

// Resizes to `n` motions (n < 0 counts as 0): kept motions keep their
// contents, added ones are default motions.
void ModelMotionsResize(std::vector<ModelMotion>* motions, int32_t n);

// The track of `material` in `motion`, or null when the motion holds none
// (no keys).
const MaterialTrack* MotionTrackGet(const ModelMotion& motion, int32_t material);

// Writes the new-material values; the sub-mesh becomes empty.
void ModelMaterialReset(ModelMaterial* material);

// Clears every field of a texture reference.
void ModelTextureReset(ModelTexture* texture);

// The new-bone values: "親ボーン" for bone 0, "ボーン_%02d" for the others,
// at rest, parent 0, and exactly one key list holding the identity key.
void ModelBoneReset(ModelBone* bone, int32_t index);

// Sets VbType (ON in place of INDEX while toon shading is on; no range
// check) and Rebuild. False only for a null model.
bool ModelVBTypeSet(ModelData* model, int32_t type, bool toon_on);

}  // namespace KXL
