// The records of particle effects: an `EffectData` (what a KXE file holds: a
// timeline of parts, each a sprite, a particle emitter, a 2D object or a 3D
// model with up to 16 keys) and its playing copies, `EffectInstance`, each
// with its own clock, position and per-part state. Platform-free.
#pragma once

#include <cstdint>
#include <vector>

#include "kxlib/math.h"

namespace KXL {

constexpr int32_t kEffectKeyMax = 16;
constexpr int32_t kKxeVersionCurrent = 2009110;

// Part types.
constexpr int32_t kEffectSprite = 0;
constexpr int32_t kEffectEmitter = 1;
constexpr int32_t kEffectObject2D = 2;
constexpr int32_t kEffectModel = 3;        // a model drawn facing the camera
constexpr int32_t kEffectModelObject = 4;  // a model placed by its key's rotation

// Model parts (types 3 and 4) take their model from the data's model list and
// get a 3D object of their own per instance.
inline bool EffectModelPart(int32_t type) { return type == kEffectModel || type == kEffectModelObject; }

struct Float4 {
  float x, y, z, w;
};

// The particle parameters of one channel (position, angle, scale, colour).
struct ParticleChannel {
  Float4 Velocity;        // initial velocity
  Float4 VelocityJitter;  // radius of a random change of the velocity
  Float4 Acceleration;    // added to the velocity every tick
  Float4 SecondJitter;    // a second velocity jitter
  Float4 Offset;          // added to the initial value
  Float4 OffsetJitter;    // radius of a random change of the value
};

constexpr int kChannelPosition = 0;
constexpr int kChannelAngle = 1;  // the angle in degrees is component z
constexpr int kChannelScale = 2;
constexpr int kChannelColour = 3;
constexpr int kChannelCount = 4;

struct EffectKey {
  int32_t Frame;
  int32_t Value;  // read, not used
  uint8_t On;     // 1: drawn; for an emitter, it emits
  int32_t BlendType;  // 0 alpha, 1 additive, 2 subtractive, 3 one/one
  Vec3 Position, Rotation, Scale;
  Float4 Colour;    // r, g, b, a in 0..255
  int32_t Texture;  // index into the data's textures
  int32_t Model;    // index into the data's models
  uint8_t ModelDraw;
  Vec3 Vector;      // read, not used
  int16_t EmitPeriod;  // passes between emissions
  int16_t EmitCount;   // particles per emission
  ParticleChannel Channels[kChannelCount];
};

// A texture or model file of the data; Id is -1 until loaded (a texture's
// entry of the texture-id table, a model's id).
struct EffectFileRef {
  char Folder[256];
  char File[256];
  char Path[512];
  int32_t Id;
};

// A new part: all zero, key count 1, model -1.
struct EffectPart {
  EffectPart();

  char Name[256];
  int32_t Type;
  char SecondName[256];
  char ThirdName[256];
  char Path[512];
  int32_t KeyCount;  // 0..16
  EffectKey Keys[kEffectKeyMax];
  // The frame table: for effect frame n below FrameTableSize, frames since
  // the first key (n - FrameTableStart), or -1 before it. Made by
  // EffectStore::KeyTablesBuild; read it with FrameTableAt.
  int32_t FrameTableStart;
  int32_t FrameTableSize;
  // Current values from EffectStore::PartInterpolate (base included).
  Vec3 Position, Rotation, Scale;
  Float4 Colour;
  Vec3 Base;      // added to every key's position
  int32_t Model;  // model parts: the model id of key 0's model entry, else -1

  // The frame table's entry for effect frame `n`: -1 outside the table or
  // before the first key.
  int32_t FrameTableAt(int32_t n) const;
  // KeyCount held to the keys that exist, 0..16.
  int32_t UsableKeyCount() const;
};

// A new data: empty lists, version 2009110, 60 frames, reserved -1.
struct EffectData {
  EffectData();

  std::vector<EffectFileRef> Textures;
  std::vector<EffectFileRef> Models;
  std::vector<EffectPart> Parts;
  int32_t Version;
  char Folder[256];
  char File[256];
  char Path[512];
  int32_t FrameCount;
  int32_t Reserved;

  int32_t PartCount() const { return int32_t(Parts.size()); }
  // Appends a part with the defaults; returns its index.
  int32_t PartsCreate();
  // The part, or null outside the list.
  EffectPart* PartGet(int32_t index);
  const EffectPart* PartGet(int32_t index) const;
};

struct EffectPartState {
  int32_t CurrentKey;  // -1 when the part has no key
  int32_t NextKey;
  float Ratio;
  int32_t EmitCounter;
  int32_t Object;  // model-object parts: the 3D object of this instance
};

// A playing copy of an effect; all zero at creation but the anchor.
struct EffectInstance {
  uint8_t InUse;
  int32_t Value;
  int32_t DataId;
  int32_t Frame;
  float Fraction;
  int32_t Anchor;  // 0: Position is on the base screen; else a 3D point
  Vec3 Position;
  float Unused[2];
  float Angle;  // added to each emitted particle's angle
  uint8_t Byte;
  std::vector<EffectPartState> PartStates;  // one per part of the data
};

// Trace texts (one %d: the id).
inline constexpr char kEffectDataCreateTrace[] = "KX.Effect.DataCreate() ID:%d";
inline constexpr char kEffectPartCreateTrace[] = "KX.Effect.Data.Parts.Create() ID:%d";

}  // namespace KXL
