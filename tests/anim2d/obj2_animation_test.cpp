#include "anim2d/obj2_animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "anim2d/obj2_test_support.h"

namespace {

using KXL::Obj2Data;
using KXL::Obj2Key;
using KXL::Obj2State;

void KeysSet(Obj2Data* obj, int part, int motion, const std::vector<Obj2Key>& keys) {
  obj->Parts[part].Lists[motion] = KXL::Obj2KeyList{int32_t(obj->Keys.size()), int32_t(keys.size())};
  obj->Keys.insert(obj->Keys.end(), keys.begin(), keys.end());
}

Obj2Key KeyAt(int32_t frame) {
  Obj2Key k = KXL::kObj2KeyDefault;
  k.Frame = frame;
  return k;
}

std::unique_ptr<Obj2Data> NewObject() { return std::make_unique<Obj2Data>(); }

TEST(Obj2KeyFind, LoopingSearchOverTheMotionEnd) {
  struct Case {
    std::vector<int32_t> frames;
    int32_t motion_frames, frame;
    int32_t key;
    float fraction;
  };
  const Case cases[] = {
      {{0, 30}, 60, 15, 0, 0.5f},
      {{0, 30}, 60, 45, 1, 0.5f},             // (45 - 30) / (60 - 30 + 0)
      {{10, 40}, 60, 5, 1, 25.0f / 30.0f},    // before the first key: over the end
      {{10, 40}, 60, 40, 1, 0.0f},
      {{10, 40}, 60, 10, 0, 0.0f},
      {{0, 10, 20}, 30, 12, 1, 0.2f},
      {{0, 60}, 60, 60, 1, 0.0f},            // a wrap of no length
      {{5, 5, 5}, 60, 5, 2, 0.0f},
      {{0}, 60, 33, 0, 0.0f},                 // one key
      {{}, 60, 33, 0, 0.0f},                  // none
      // Extreme frames and frame counts do not overflow.
      {{0, INT32_MAX}, INT32_MIN, 7, 0, 7.0f / 2147483647.0f},
      {{0, INT32_MAX}, INT32_MIN, INT32_MAX, 1, 0.0f},
      {{INT32_MIN, INT32_MAX}, INT32_MAX, 0, 0, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "keys " << c.frames.size() << " frame " << c.frame);
    auto obj = NewObject();
    std::vector<Obj2Key> keys;
    for (int32_t f : c.frames) keys.push_back(KeyAt(f));
    KeysSet(obj.get(), 1, 0, keys);
    obj->Motions[0].FrameCount = c.motion_frames;
    obj->Frame = c.frame;
    KXL::Obj2_KeyFind(obj.get());
    EXPECT_EQ(obj->Parts[1].CurrentKey, c.key);
    EXPECT_FLOAT_EQ(obj->Parts[1].KeyFraction, c.fraction);
  }
}

TEST(Obj2KeyFind, OnlyForObjectsInUseWithAMotion) {
  auto obj = NewObject();
  KeysSet(obj.get(), 1, 0, {KeyAt(0), KeyAt(30)});
  obj->Frame = 15;
  obj->Parts[1].KeyFraction = -1.0f;
  obj->InUse = 0;
  KXL::Obj2_KeyFind(obj.get());
  EXPECT_EQ(obj->Parts[1].KeyFraction, -1.0f);
  obj->InUse = 1;
  obj->Motion = 1;  // names no motion entry
  KXL::Obj2_KeyFind(obj.get());
  EXPECT_EQ(obj->Parts[1].KeyFraction, -1.0f);
  obj->Motion = 0;
  KXL::Obj2_KeyFind(obj.get());
  EXPECT_EQ(obj->Parts[1].KeyFraction, 0.5f);
}

TEST(Obj2PartInterpolate, NoKeyOneKeyAndCurves) {
  auto obj = NewObject();
  KeysSet(obj.get(), 1, 0, {});
  KXL::Obj2_PartInterpolate(obj.get(), 1, 0, 0.0f);
  EXPECT_EQ(obj->Parts[1].Current.Flag, 0);
  EXPECT_EQ(obj->Parts[1].Current.ScaleX, 1.0f);
  EXPECT_EQ(obj->Parts[1].Current.A, 255);

  Obj2Key one = {9, 1, 3, 4, 5, 6, 7, 2, 10, 20, 30, 40};
  KeysSet(obj.get(), 1, 0, {one});
  KXL::Obj2_PartInterpolate(obj.get(), 1, 0, 0.7f);
  const KXL::Obj2Values& v = obj->Parts[1].Current;
  EXPECT_EQ(v.X, 3.0f);
  EXPECT_EQ(v.ScaleY, 7.0f);
  EXPECT_EQ(v.Texture, 2);
  EXPECT_EQ(v.A, 40);

  // Three keys 0, 255, 255 (and x the same): from key 1 the looping
  // neighbours are key 0 before and key 0 after, so the curve overshoots to
  // 286.875 at t = 0.5; the colour is clamped, the position is not.
  std::vector<Obj2Key> keys(3, KXL::kObj2KeyDefault);
  const int32_t values[] = {0, 255, 255};
  for (int i = 0; i < 3; ++i) {
    keys[size_t(i)].Frame = 10 * i;
    keys[size_t(i)].X = float(values[i]);
    keys[size_t(i)].R = values[i];
    keys[size_t(i)].G = 255 - values[i];
    keys[size_t(i)].Texture = i;
    keys[size_t(i)].Flag = i == 1 ? 0 : 1;
  }
  KeysSet(obj.get(), 1, 0, keys);
  KXL::Obj2_PartInterpolate(obj.get(), 1, 1, 0.5f);
  EXPECT_EQ(v.X, 286.875f);
  EXPECT_EQ(v.R, 255);
  EXPECT_EQ(v.G, 0);  // -31.875
  EXPECT_EQ(v.Flag, 0);
  EXPECT_EQ(v.Texture, 1);
  // From the last key the segment runs to the first.
  KXL::Obj2_PartInterpolate(obj.get(), 1, 2, 1.0f);
  EXPECT_EQ(v.X, 0.0f);
  EXPECT_EQ(v.Texture, 2);
  // A key index outside the list is held to its ends.
  KXL::Obj2_PartInterpolate(obj.get(), 1, 99, 0.0f);
  EXPECT_EQ(v.X, 255.0f);
  EXPECT_EQ(v.Texture, 2);
}

TEST(Obj2FrameAdvance, WholeFramesOfTheStepAndTheWrap) {
  auto obj = NewObject();
  KXL::Obj2_FrameAdvance(obj.get(), 2.5f);
  EXPECT_EQ(obj->Frame, 2);
  EXPECT_EQ(obj->Fraction, 0.5f);
  KXL::Obj2_FrameAdvance(obj.get(), 0.5f);
  EXPECT_EQ(obj->Frame, 3);
  EXPECT_EQ(obj->Fraction, 0.0f);

  obj->Frame = 59;
  obj->Fraction = 0.9f;
  KXL::Obj2_FrameAdvance(obj.get(), 1.0f);
  EXPECT_EQ(obj->Frame, 0);
  EXPECT_NEAR(obj->Fraction, 0.9f, 1e-6f);

  obj->Frame = 7;
  obj->Fraction = 0.0f;
  obj->Motion = 4;  // no such motion: the object stands still
  KXL::Obj2_FrameAdvance(obj.get(), 3.0f);
  EXPECT_EQ(obj->Frame, 7);
  obj->Motion = 0;
  obj->InUse = 0;
  KXL::Obj2_FrameAdvance(obj.get(), 3.0f);
  EXPECT_EQ(obj->Frame, 7);
  obj->InUse = 1;

  // A clock that cannot count its frames any more starts over.
  for (float step : {std::numeric_limits<float>::infinity(), std::nanf(""), 1e30f}) {
    obj->Frame = 7;
    KXL::Obj2_FrameAdvance(obj.get(), step);
    EXPECT_EQ(obj->Frame, 0);
    EXPECT_EQ(obj->Fraction, 0.0f);
  }
}

TEST(Obj2Update, PosesEveryPartAndOnlyObjectsInUse) {
  KXL::Obj2List list;
  for (int i = 0; i < 2; ++i) {
    Obj2Data* obj = list.Get(list.Create());
    Obj2Key a = KeyAt(0), b = KeyAt(30);
    b.X = 100.0f;
    KeysSet(obj, 1, 0, {a, b});
    obj->Frame = 15;
  }
  list.Get(1)->InUse = 0;
  KXL::Obj2_UpdateAll(&list);
  EXPECT_EQ(list.Get(0)->Parts[1].Current.X, 50.0f);
  EXPECT_EQ(list.Get(1)->Parts[1].Current.X, 0.0f);  // never posed
  // A motion index without a motion poses nothing.
  list.Get(0)->Motion = 100;
  list.Get(0)->Frame = 0;
  KXL::Obj2_Update(list.Get(0));
  EXPECT_EQ(list.Get(0)->Parts[1].Current.X, 50.0f);
}

struct Drawn {
  std::unique_ptr<Obj2Data> obj = std::make_unique<Obj2Data>();
  std::unique_ptr<Obj2State> state = std::make_unique<Obj2State>();
  std::vector<KXL::Obj2Quad> quads;
  void Build() {
    quads.clear();
    KXL::Obj2_Update(obj.get());
    KXL::Obj2_DrawBuild(*obj, state.get(), &quads);
  }
};

TEST(Obj2DrawBuild, CornersOfAQuadWithItsCentreOnTheOrigin) {
  Drawn d;
  kxtest::TextureGive(d.state.get(), 0, 64, 32);
  d.obj->TextureCount = 1;
  d.obj->CentreX[0] = 32;
  d.obj->CentreY[0] = 16;
  KXL::Obj2_PosSetInt(d.obj.get(), 100, 100);
  d.Build();
  ASSERT_EQ(d.quads.size(), 1u);
  const int32_t xs[] = {68, 132, 132, 68}, ys[] = {84, 84, 116, 116};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(d.quads[0].X[c], xs[c]);
    EXPECT_EQ(d.quads[0].Y[c], ys[c]);
    EXPECT_EQ(d.state->Corners[1][c].X, xs[c]);
    EXPECT_EQ(d.state->Corners[1][c].Y, ys[c]);
  }
  EXPECT_EQ(d.quads[0].Colour, 0xFFFFFFFFu);
  EXPECT_EQ(d.quads[0].Texture, kxtest::FakeTexture(0));
  EXPECT_EQ(d.state->Origins[1].X, 0);  // without the position

  // The centre pixel moves the rectangle: centre (0, 0) puts the texture's
  // top-left corner on the origin.
  d.obj->CentreX[0] = 0;
  d.obj->CentreY[0] = 0;
  d.Build();
  EXPECT_EQ(d.quads[0].X[0], 100);
  EXPECT_EQ(d.quads[0].Y[2], 132);
}

TEST(Obj2DrawBuild, ChildrenFollowTheirParentsTransforms) {
  Drawn d;
  kxtest::TextureGive(d.state.get(), 0, 2, 2);
  d.obj->PartCount = 3;
  Obj2Key parent = KXL::kObj2KeyDefault, child = KXL::kObj2KeyDefault;
  parent.Angle = 90.0f;  // clockwise on screen: +x turns to +y
  parent.X = 5.5f;       // cos 90 is not exactly 0 in float: keep off whole numbers
  child.X = 10.0f;
  KeysSet(d.obj.get(), 1, 0, {parent});
  KeysSet(d.obj.get(), 2, 0, {child});
  d.obj->Parents[2] = 1;
  d.Build();
  ASSERT_EQ(d.quads.size(), 2u);
  EXPECT_EQ(d.state->Origins[1].X, 5);
  EXPECT_EQ(d.state->Origins[1].Y, 0);
  // The child's own offset is turned by its parent, then moved by it.
  EXPECT_EQ(d.state->Origins[2].X, 5);
  EXPECT_EQ(d.state->Origins[2].Y, 10);

  // A parent of higher index chains as well.
  d.obj->PartCount = 4;
  KeysSet(d.obj.get(), 3, 0, {parent});
  KeysSet(d.obj.get(), 1, 0, {child});
  d.obj->Parents[1] = 3;
  d.obj->Parents[2] = 0;
  d.Build();
  EXPECT_EQ(d.state->Origins[1].X, 5);
  EXPECT_EQ(d.state->Origins[1].Y, 10);

  // A parent beyond the parts, or a cycle written after the load, ends the
  // chain instead of running away.
  d.obj->Parents[1] = 30;
  d.obj->Parents[3] = 1;
  d.Build();
  EXPECT_EQ(d.state->Origins[1].X, 10);
  d.obj->Parents[1] = 3;
  d.Build();
  EXPECT_EQ(d.quads.size(), 3u);

  // Without a texture in slot 0 every part sits on the object's origin.
  d.state->TextureInfo[0].reset();
  d.state->Textures[0] = nullptr;
  kxtest::TextureGive(d.state.get(), 1, 2, 2);
  for (int p = 1; p < 4; ++p) {
    KeysSet(d.obj.get(), p, 0, {child});
    d.obj->Keys.back().Texture = 1;
  }
  d.Build();
  EXPECT_EQ(d.quads.size(), 3u);
  EXPECT_EQ(d.state->Origins[2].X, 0);
}

TEST(Obj2DrawBuild, PartsThatCannotBeDrawnAreSkipped) {
  Drawn d;
  kxtest::TextureGive(d.state.get(), 0, 8, 8);
  d.obj->PartCount = 6;
  const int32_t textures[] = {0, 3, 32, -1, 0};  // parts 1..5
  for (int p = 1; p <= 5; ++p) {
    Obj2Key k = KXL::kObj2KeyDefault;
    k.Texture = textures[p - 1];
    k.Flag = p == 5 ? 0 : 1;
    KeysSet(d.obj.get(), p, 0, {k});
  }
  d.Build();
  ASSERT_EQ(d.quads.size(), 1u);  // only part 1: slot 3 is empty, 32 and -1 name no slot, 5 is off
  EXPECT_EQ(d.state->Origins[2].X, 0);

  d.obj->Visible = 0;
  d.Build();
  EXPECT_TRUE(d.quads.empty());
}

TEST(Obj2DrawBuild, ExtremeValuesStayDefined) {
  Drawn d;
  kxtest::TextureGive(d.state.get(), 0, 8, 8);
  Obj2Key k = KXL::kObj2KeyDefault;
  k.X = std::numeric_limits<float>::infinity();
  k.ScaleY = std::nanf("");
  k.R = INT32_MAX;
  k.A = INT32_MIN;
  KeysSet(d.obj.get(), 1, 0, {k, k});
  d.obj->PosX = 3e38f;
  d.Build();
  ASSERT_EQ(d.quads.size(), 1u);
  EXPECT_EQ(d.quads[0].X[0], INT32_MIN);
  EXPECT_EQ(d.quads[0].Colour >> 24, 0u);
  EXPECT_EQ((d.quads[0].Colour >> 16) & 0xFF, 255u);
}

TEST(Obj2CentresFromTextures, HalfTheImageWhereItIsKnown) {
  auto obj = NewObject();
  Obj2State state;
  obj->TextureCount = 3;
  for (int i = 0; i < 3; ++i) obj->CentreX[i] = obj->CentreY[i] = 7;
  kxtest::TextureGive(&state, 0, 64, 32);
  kxtest::TextureGive(&state, 2, 33, 5);
  KXL::Obj2_CentresFromTextures(obj.get(), state);
  EXPECT_EQ(obj->CentreX[0], 32);
  EXPECT_EQ(obj->CentreY[0], 16);
  EXPECT_EQ(obj->CentreX[1], 7);  // no image information: unchanged
  EXPECT_EQ(obj->CentreX[2], 16);
  EXPECT_EQ(obj->CentreY[2], 2);
}

}  // namespace
