// The records of a 2D bone mesh: a flat textured mesh of polygons whose
// vertices follow a skeleton of up to 128 bones, each vertex bound to one bone
// or blended between two, the bones keyed per motion. Platform-free.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace KXL {

constexpr int32_t kKxbSlotMax = 32;
constexpr int32_t kKxbBoneMax = 128;
constexpr int32_t kKxbTextureMax = 256;
constexpr int32_t kKxbGroupMax = 256;
constexpr int32_t kKxbMotionMax = 100;
constexpr int32_t kKxbCornerMax = 4;

struct KxbPoint {
  float X, Y;
};
struct KxbColour {
  float R, G, B, A;
};
struct KxbUv {
  float U, V;
};

// Bone0 alone moves the vertex unless 0 < Weight < 1, which blends Bone0 (by
// Weight) with Bone1.
struct KxbSkin {
  uint16_t Bone0, Bone1;
  float Weight;
  uint32_t Unused;
};

// Indices into the vertex, colour and uv arrays; checked by the drawing code.
struct KxbCorner {
  uint16_t Vertex, Colour, Uv;
};

struct KxbPolygon {
  int32_t Enabled;  // 1 = drawn
  uint8_t CornerCount;  // 0..4; 3 and 4 are drawn as a fan
  KxbCorner Corners[kKxbCornerMax];
  int32_t Group;  // the layer it is drawn in
};

struct KxbTexture {
  int32_t Used;  // 1 = named and loaded
  char Name[256];
  int32_t Width, Height;  // of the loaded image
};

struct KxbGroup {
  char Name[256];
  int32_t Texture;     // index into the mesh's textures
  float R, G, B, A;    // 0..255
  int32_t DrawFlag;    // 0 = not drawn
  uint8_t Byte;        // kept as read
  uint32_t Extra[5];   // kept as read
};

struct KxbMotion {
  int32_t Used;
  int32_t Reserved;
  char Name[256];
  int32_t FrameCount;
};

struct BoneMesh2DKey {
  int32_t Frame;
  float X, Y;
  float Angle;  // degrees
  float ScaleX, ScaleY;
};

// Count keys from index First of the mesh's key pool.
struct BoneMesh2DKeyList {
  int32_t First;
  int32_t Count;
};

struct BoneMesh2DBone {
  char Name[256];
  float RestX, RestY, RestAngle, RestScaleX, RestScaleY;
  int32_t Parent;  // chained only when lower than the bone's own index
  // By motion index; a motion without a list has no key.
  std::vector<BoneMesh2DKeyList> Lists;
  float X, Y, Angle, ScaleX, ScaleY;  // current values, from the keys
  int32_t CurrentKey;
  float KeyFraction;
};

// A 2D bone mesh. The vertex count is Vertices.size(); Skin and Skinned always
// have one entry per vertex (Skinned is written by the skinning). Colour and
// uv counts are the sizes of their arrays.
// Ownership: the mesh owns its arrays and key pool; the bone-mesh table owns
// the mesh, and its textures live in the table.
struct BoneMesh2D {
  int32_t Version;
  char Name[256];
  std::vector<KxbPoint> Vertices;  // base-screen pixels relative to the mesh position
  std::vector<KxbColour> Colours;
  std::vector<KxbUv> Uvs;
  std::vector<KxbSkin> Skin;
  std::vector<KxbPolygon> Polygons;
  int32_t TextureCount;  // 0..256
  KxbTexture Textures[kKxbTextureMax];
  int32_t GroupCount;    // 0..256
  KxbGroup Groups[kKxbGroupMax];
  float ColourR, ColourG, ColourB, ColourA;  // multipliers, 255 = unchanged
  int32_t MotionCount;   // 0..100
  KxbMotion Motions[kKxbMotionMax];
  int32_t MeshValue0;
  int32_t ColourMode;    // 1: corners take the colour array, else the group colour
  int32_t MeshValue2;
  float MeshValue3;
  int32_t BoneCount;     // 0..128
  BoneMesh2DBone Bones[kKxbBoneMax];
  std::vector<BoneMesh2DKey> Keys;  // every key of every bone and motion
  std::vector<KxbPoint> Skinned;
  int32_t DisplayMode;
  int32_t Frame;
  float Fraction;
  int32_t Motion;  // one outside 0..99 leaves the mesh unanimated and in its rest pose
  float PosX, PosY;
  float Rotation;
  float ScaleX, ScaleY;

  // The keys of `bone` for `motion` and their count; null (count 0) when the
  // bone or the motion has no list.
  const BoneMesh2DKey* KeysOf(int32_t bone, int32_t motion, int32_t* count) const;
  // The current motion entry, or null when Motion is outside 0..99.
  const KxbMotion* CurrentMotion() const;
};

// A new mesh with the defaults: version 2009000, name "新規.KXB", two bones,
// one motion "モーション名" of 60 frames among 100, colour 255, mesh values
// 1, 0, 0, 1.0, display mode 2, scale 1. With a vertex capacity above 0 it is
// an editing mesh: its arrays reserve the capacities (vertex, polygon), one
// texture and one group with their defaults, and 128 named bones at rest with
// one key in each of their 100 lists.
std::unique_ptr<BoneMesh2D> KXB_Create(int32_t vertex_capacity = 0, int32_t polygon_capacity = 0);

// Set the mesh's position, rotation or scale; 1, or 0 for a null mesh.
int32_t KXB_PosSet(BoneMesh2D* mesh, float x, float y);
int32_t KXB_RotSet(BoneMesh2D* mesh, float angle);
int32_t KXB_ScaleSet(BoneMesh2D* mesh, float x, float y);

}  // namespace KXL
