/*
 * Runs each 2D object through its frame. Obj2_FrameAdvance moves the clock, Obj2_KeyFind finds
 * each part's key and fraction, and Obj2_PartInterpolate turns those into the part's current
 * values. Obj2_DrawBuild then builds local and world matrices and emits one quad per drawn part.
 * Part 0 is the root: its local matrix is the identity and it is never drawn. Parent indices are
 * checked where they are used, so a parent out of range counts as the root, and a cycle stops
 * after at most kObj2PartMax steps.
 */
#include "anim2d/obj2_animation.h"

#include <algorithm>

#include "core/base/format_read.h"
#include "core/base/frame_advance.h"
#include "core/base/key_interpolation.h"
#include "core/base/key_search.h"

namespace KXL {
namespace {

const MathApi kMath;

int32_t PartCountOf(const Obj2Data& obj) {
  // PartCount is clamped so that a record edited after loading cannot index past the fixed part
  // tables.
  return std::clamp(obj.PartCount, int32_t(0), kObj2PartMax);
}

// The parent a chain follows: one outside the object's parts counts as the
// root, so a record changed after its load still draws.
int32_t ParentOf(const Obj2Data& obj, int32_t part) {
  const int32_t parent = obj.Parents[part];
  return parent > 0 && parent < PartCountOf(obj) ? parent : 0;
}

// Truncation toward zero, then 0..255, without converting values no int holds.
int32_t ColourChannel(float v) {
  // NaN fails this test and gives 0. For example, -3.7 gives 0, 128.9 gives 128 and 300 gives 255.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<int32_t>(v);
}

int32_t Clamp255(int32_t v) { return std::clamp(v, int32_t(0), int32_t(255)); }

Obj2Values ValuesOf(const Obj2Key& k) {
  return Obj2Values{k.Flag, k.X, k.Y, k.Angle, k.ScaleX, k.ScaleY, k.Texture, k.R, k.G, k.B, k.A};
}

float Curve(float Obj2Key::*field, const Obj2Key* keys, const KeyNeighbours& n, int32_t k,
            float t) {
  // The four control points are the previous key, key k, the next key and the one after it, and t
  // runs from k toward Next.
  return CatmullRom(keys[n.Previous].*field, keys[k].*field, keys[n.Next].*field,
                    keys[n.AfterNext].*field, t);
}

int32_t ColourCurve(int32_t Obj2Key::*field, const Obj2Key* keys, const KeyNeighbours& n,
                    int32_t k, float t) {
  // Integer colours are curved as floats, so an overshoot between two keys of 255 is cut back to
  // 255 by ColourChannel.
  return ColourChannel(CatmullRom(float(keys[n.Previous].*field), float(keys[k].*field),
                                  float(keys[n.Next].*field), float(keys[n.AfterNext].*field), t));
}

}  // namespace

void Obj2_KeyFind(Obj2Data* obj) {
  if (!obj->InUse) return;
  const Obj2Motion* motion = obj->CurrentMotion();
  if (!motion) return;
  for (int32_t p = 0; p < PartCountOf(*obj); ++p) {
    int32_t count;
    const Obj2Key* keys = obj->KeysOf(p, obj->Motion, &count);
    Obj2Part& part = obj->Parts[p];
    // The part's CurrentKey and KeyFraction written here are what Obj2_Update passes to
    // Obj2_PartInterpolate.
    WrappedKeyFind(keys, count, obj->Frame, motion->FrameCount, &part.CurrentKey,
                   &part.KeyFraction);
  }
}

void Obj2_PartInterpolate(Obj2Data* obj, int32_t part, int32_t key, float t) {
  // The bound is the table size, not PartCount, so parts above the part count can still be set.
  if (part < 0 || part >= kObj2PartMax) return;
  int32_t count;
  const Obj2Key* keys = obj->KeysOf(part, obj->Motion, &count);
  Obj2Values& v = obj->Parts[part].Current;
  if (count <= 0) {
    v = ValuesOf(kObj2KeyDefault);
    // A zero flag makes Obj2_DrawBuild skip the part.
    v.Flag = 0;
    return;
  }
  // A key out of range is held to the ends. For example, with 3 keys, key 5 becomes 2 and key -1
  // becomes 0.
  const int32_t k = std::clamp(key, int32_t(0), count - 1);
  if (count == 1) {
    v = ValuesOf(keys[k]);
    return;
  }
  const KeyNeighbours n = WrappedNeighbours(k, count);
  // Flag and texture switch at keys instead of being interpolated.
  v.Flag = keys[k].Flag;
  v.Texture = keys[k].Texture;
  v.X = Curve(&Obj2Key::X, keys, n, k, t);
  v.Y = Curve(&Obj2Key::Y, keys, n, k, t);
  v.Angle = Curve(&Obj2Key::Angle, keys, n, k, t);
  v.ScaleX = Curve(&Obj2Key::ScaleX, keys, n, k, t);
  v.ScaleY = Curve(&Obj2Key::ScaleY, keys, n, k, t);
  v.R = ColourCurve(&Obj2Key::R, keys, n, k, t);
  v.G = ColourCurve(&Obj2Key::G, keys, n, k, t);
  v.B = ColourCurve(&Obj2Key::B, keys, n, k, t);
  v.A = ColourCurve(&Obj2Key::A, keys, n, k, t);
}

void Obj2_Update(Obj2Data* obj) {
  if (!obj->CurrentMotion()) return;
  Obj2_KeyFind(obj);
  for (int32_t p = 0; p < PartCountOf(*obj); ++p) {
    const Obj2Part& part = obj->Parts[p];
    Obj2_PartInterpolate(obj, p, part.CurrentKey, part.KeyFraction);
  }
}

void Obj2_UpdateAll(Obj2List* list) {
  for (int32_t id = 0; id < list->Count(); ++id) {
    Obj2Data* obj = list->Get(id);
    if (obj->InUse) Obj2_Update(obj);
  }
}

void Obj2_FrameAdvance(Obj2Data* obj, float step) {
  if (!obj->InUse) return;
  const Obj2Motion* motion = obj->CurrentMotion();
  if (!motion) return;
  // The callback runs a key search on each whole frame that passes.
  FrameClockAdvance(&obj->Frame, &obj->Fraction, step, motion->FrameCount,
                    [obj] { Obj2_KeyFind(obj); });
}

void Obj2_PartMatricesBuild(const Obj2Data& obj, Obj2State* state) {
  const int32_t n = PartCountOf(obj);
  // Without image information in slot 0, every local matrix is the identity, so each part sits at
  // the object's position.
  const bool textured = state->TextureInfo[0] != nullptr;
  for (int32_t p = 0; p < n; ++p) {
    const Obj2Values& v = obj.Parts[p].Current;
    if (p == 0 || !textured) {
      kMath.Mat_Identity(&state->Local[p]);
    } else {
      // The negated angle turns the part clockwise on the screen by Angle.
      kMath.Mat_EulerSRT(&state->Local[p], v.X, v.Y, 0.0f, 0.0f, 0.0f, -v.Angle, v.ScaleX,
                         v.ScaleY, 0.0f);
    }
  }
  // A parent of lower index already holds its world matrix, which is the
  // product its own chain gives: one multiplication finishes the child.
  for (int32_t p = 0; p < n; ++p) {
    const int32_t parent = ParentOf(obj, p);
    if (parent == 0) {
      state->World[p] = state->Local[p];
    } else if (parent < p) {
      kMath.Mat_Multiply(&state->World[p], state->Local[p], state->World[parent]);
    } else {
      // A parent of higher index has no world matrix yet, so the whole chain is rebuilt from the
      // local matrices.
      Obj2_PartWorldBuild(obj, state, p);
    }
  }
}

void Obj2_PartWorldBuild(const Obj2Data& obj, Obj2State* state, int32_t part) {
  if (part < 0 || part >= PartCountOf(obj)) return;
  // The chain up to the root, at most one step per part, so a cycle cannot
  // loop; the product is taken from the top down, as a recursion would.
  int32_t chain[kObj2PartMax];
  int32_t n = 0;
  // Part 0 never enters the chain: the walk stops at the part whose parent is 0. For example, for
  // part 5 with parent 3, whose parent is 0, the chain is [5, 3].
  for (int32_t q = part; n < kObj2PartMax; q = ParentOf(obj, q)) {
    chain[n++] = q;
    if (ParentOf(obj, q) == 0) break;
  }
  // The first iteration always stores `part`, so n is at least 1. For the chain [5, 3], this
  // starts from Local[3] and then multiplies in Local[5].
  Mat4 acc = state->Local[chain[n - 1]];
  for (int32_t i = n - 2; i >= 0; --i) kMath.Mat_Multiply(&acc, state->Local[chain[i]], acc);
  state->World[part] = acc;
}

void Obj2_DrawBuild(const Obj2Data& obj, Obj2State* state, std::vector<Obj2Quad>* out) {
  if (!obj.Visible) return;
  Obj2_PartMatricesBuild(obj, state);
  const int32_t n = PartCountOf(obj);
  for (int32_t p = 1; p < n; ++p) {
    const Obj2Values& v = obj.Parts[p].Current;
    const int32_t slot = v.Texture;
    // A skipped part keeps the corners and origin it recorded on an earlier frame.
    if (!v.Flag || slot < 0 || slot >= kObj2TextureMax || !state->Textures[slot]) continue;
    const Obj2TextureInfo* info = state->TextureInfo[slot].get();
    if (!info) continue;
    const float w = float(info->Width) * 0.5f;
    const float h = float(info->Height) * 0.5f;
    // The offset puts the texture's centre point at the part's origin. For example, a 64x32
    // texture with centre (10,16) gives w=32, h=16, dx=22 and dy=0, so the corners run from x -10
    // to 54 and y -16 to 16.
    const float dx = w - float(obj.CentreX[slot]);
    const float dy = h - float(obj.CentreY[slot]);
    const float cx[4] = {dx - w, dx + w, dx + w, dx - w};
    const float cy[4] = {dy - h, dy - h, dy + h, dy + h};
    Obj2Quad q;
    q.Texture = state->Textures[slot];
    for (int c = 0; c < 4; ++c) {
      Vec3 t;
      kMath.Vec3_Transform(&t, cx[c], cy[c], 0.0f, state->World[p]);
      // The object position is added after the transform, so it is not scaled or turned with the
      // part.
      q.X[c] = TruncateToInt(t.x + obj.PosX);
      q.Y[c] = TruncateToInt(t.y + obj.PosY);
      state->Corners[p][c] = Obj2Point{q.X[c], q.Y[c]};
    }
    // Alpha goes in the top byte, then red, green and blue.
    q.Colour = uint32_t(Clamp255(v.A)) << 24 | uint32_t(Clamp255(v.R)) << 16 |
               uint32_t(Clamp255(v.G)) << 8 | uint32_t(Clamp255(v.B));
    out->push_back(q);
    Vec3 origin;
    kMath.Vec3_Transform(&origin, 0.0f, 0.0f, 0.0f, state->World[p]);
    state->Origins[p] = Obj2Point{TruncateToInt(origin.x), TruncateToInt(origin.y)};
  }
}

void Obj2_DrawAllBuild(Obj2List* list, std::vector<Obj2Quad>* out) {
  for (int32_t id = 0; id < list->Count(); ++id) {
    // Every id below Count has a record and a state, and a hidden object adds nothing.
    Obj2_DrawBuild(*list->Get(id), list->StateGet(id), out);
  }
}

void Obj2_CentresFromTextures(Obj2Data* obj, const Obj2State& state) {
  const int32_t n = std::clamp(obj->TextureCount, int32_t(0), kObj2TextureMax);
  for (int32_t i = 0; i < n; ++i) {
    const Obj2TextureInfo* info = state.TextureInfo[i].get();
    if (!info) continue;
    // Integer division: a width of 65 gives a centre of 32.
    obj->CentreX[i] = info->Width / 2;
    obj->CentreY[i] = info->Height / 2;
  }
}

}  // namespace KXL
