// The records of a 2D object: a layered sprite figure of up to 33 parts, each
// a textured quad hanging from a parent part and keyed per motion. `Obj2Data`
// holds what a KXA file gives (plus the public clock and position) and
// `Obj2State` the per-frame drawing state. Platform-free: textures are held
// as Direct3D pointers that this code never dereferences.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kxlib/math.h"

struct IDirect3DTexture9;

namespace KXL {

constexpr int32_t kObj2TextureMax = 32;
constexpr int32_t kObj2PartMax = 33;      // part 0, the root, included
constexpr int32_t kObj2KeyListMax = 100;  // key lists per part, one per motion index
constexpr int32_t kKxaVersionCurrent = 2004050;

// One key; the same fields in the same order as a key of a KXA file.
struct Obj2Key {
  int32_t Frame;
  int32_t Flag;  // 1 = the part is drawn
  float X, Y;
  float Angle;  // degrees, clockwise on screen
  float ScaleX, ScaleY;
  int32_t Texture;     // texture slot 0..31
  int32_t R, G, B, A;  // 0..255
};
static_assert(sizeof(Obj2Key) == 48, "a key is 48 bytes, as in the file");

// Drawn at the origin, unscaled, texture 0, white.
constexpr Obj2Key kObj2KeyDefault = {0, 1, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0, 255, 255, 255, 255};

// A part's values for the current frame: the fields of a key but the frame.
struct Obj2Values {
  int32_t Flag;
  float X, Y, Angle, ScaleX, ScaleY;
  int32_t Texture;
  int32_t R, G, B, A;
};

// The keys of one part for one motion: Count keys from index First of the
// object's key pool.
struct Obj2KeyList {
  int32_t First;
  int32_t Count;
};

struct Obj2Part {
  Obj2Values Current;                   // set by Obj2_PartInterpolate
  Obj2KeyList Lists[kObj2KeyListMax];   // by motion index
  int32_t CurrentKey;                   // set by Obj2_KeyFind
  float KeyFraction;                    // set by Obj2_KeyFind
};

struct Obj2Motion {
  char Name[256];
  int32_t FrameCount;
  uint8_t Loop;  // 2D objects always loop; kept as read
  int16_t Next;  // not used by 2D objects
};

// A 2D object's data. A new record holds the defaults: version 2004050, file
// "新規.KXA", two parts each keyed by one default key in every motion, one
// motion of 60 frames, in use, visible, at frame 0 of motion 0, position 0.
// Ownership: the record owns its key pool and motion list; the list that made
// it (Obj2List) owns the record.
struct Obj2Data {
  Obj2Data();

  int32_t Version;
  char Folder[256];
  char File[256];
  char Path[512];  // Folder and File joined with '\'
  int32_t TextureCount;             // 0..32
  char TextureNames[kObj2TextureMax][256];
  int32_t CentreX[kObj2TextureMax];  // texture pixel placed on the part's origin
  int32_t CentreY[kObj2TextureMax];
  int32_t PartCount;                // 0..33; part 0 is the root
  int32_t Parents[kObj2PartMax];    // kept so that every chain reaches part 0
  char PartNames[kObj2PartMax][256];
  Obj2Part Parts[kObj2PartMax];
  std::vector<Obj2Motion> Motions;  // at least one
  // Every key of every part and motion; the lists of the parts index it.
  // Entry 0 is the default key that the unkeyed lists share.
  std::vector<Obj2Key> Keys;

  int32_t Id;        // index in the object list; rewritten when ids shift
  uint8_t InUse;     // animated while set
  uint8_t Visible;   // drawn while set
  int32_t Frame;     // current frame of the current motion
  float Fraction;    // step collected towards the next frame
  int32_t Motion;    // current motion index; one without a motion entry
                     // leaves the object unanimated and unposed
  float PosX, PosY;  // base-screen position added to every drawn corner

  // The keys of `part` for `motion` and their count; null (count 0) when
  // either index is outside its table.
  const Obj2Key* KeysOf(int32_t part, int32_t motion, int32_t* count) const;
  // The current motion entry, or null when Motion names none.
  const Obj2Motion* CurrentMotion() const;
};

// Trace text of Obj2_Create (one %d: the id).
inline constexpr char kObj2CreateTrace[] = "KX.Obj2_Create() ID:%d";

// The default motion: "モーション名", 60 frames, looping, no next motion.
Obj2Motion Obj2MotionDefault();

struct Obj2TextureInfo {
  char Name[256];
  int32_t Width, Height;  // pixels; 32 x 32 when the image did not load
  // The full path the texture loaded from, so that a new device reloads the
  // same file whatever the working directory is by then; empty when none.
  char SourcePath[260];
};

struct Obj2Point {
  int32_t X, Y;
};

// A 2D object's drawing state, cleared at creation.
// Ownership: owns its texture-information records; the Direct3D textures are
// released by the release function of the list that holds the state.
struct Obj2State {
  uint8_t Delete = 0;    // 1: removed by the next Obj2List::DeleteFlush
  uint8_t Reserved = 0;
  Mat4 World[kObj2PartMax] = {};
  Mat4 Local[kObj2PartMax] = {};
  Obj2Point Corners[kObj2PartMax][4] = {};  // as last drawn, position included
  Obj2Point Origins[kObj2PartMax] = {};     // as last drawn, position excluded
  // Made by the first texture load into the slot; empty until then.
  std::unique_ptr<Obj2TextureInfo> TextureInfo[kObj2TextureMax];
  IDirect3DTexture9* Textures[kObj2TextureMax] = {};
};

}  // namespace KXL
