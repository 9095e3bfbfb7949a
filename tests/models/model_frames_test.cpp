#include "models/model_frames.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace KXL {
namespace {

const ModelDefaults kDefaults = {"C:\\Data", false};

// The motion change as the skeletal animation makes it, on a blend state of
// the test's own: refused for a motion out of range and for the motion
// already playing while blending.
struct Animation {
  uint8_t blending = 1;
  float factor = 0;
  float step = 0.25f;
  std::vector<int32_t> set_calls;
  int key_finds = 0;
  std::vector<int32_t> frames_seen;  // the frame at each key search
};

bool FakeMotionSet(ModelData* m, int32_t n, void* context) {
  auto* a = static_cast<Animation*>(context);
  a->set_calls.push_back(n);
  if (n < 0 || size_t(n) >= m->Motions.size()) return false;
  if (n == m->CurrentMotion && a->blending == 1) return false;
  m->CurrentMotion = n;
  m->Frame = 0;
  m->Looped = 0;
  a->factor = 0;
  return true;
}

void FakeKeyFind(ModelData* m, void* context) {
  auto* a = static_cast<Animation*>(context);
  ++a->key_finds;
  a->frames_seen.push_back(m->Frame);
}

struct Clock {
  std::unique_ptr<ModelData> model = ModelNew(kDefaults);
  Animation anim;
  void Advance(float step) {
    FrameAdvanceHooks hooks;
    hooks.MotionSet = FakeMotionSet;
    hooks.KeyFind = FakeKeyFind;
    hooks.Context = &anim;
    ModelFrameAdvance(model.get(), FrameBlend{&anim.blending, &anim.factor, &anim.step}, step, hooks);
  }
  // Motion `i` with `frames`, `loop` and `next`, the others default.
  void Motion(int32_t i, int32_t frames, uint8_t loop, int16_t next) {
    if (model->Motions.size() <= size_t(i)) ModelMotionsResize(&model->Motions, i + 1);
    model->Motions[i].Frames = frames;
    model->Motions[i].Loop = loop;
    model->Motions[i].Next = next;
  }
};

TEST(ModelFrameAdvance, WholeFramesOfTheStepMoveTheFrame) {
  Clock r;
  r.Advance(2.5f);
  EXPECT_EQ(r.model->Frame, 2);
  EXPECT_EQ(r.model->FrameFraction, 0.5f);
  EXPECT_EQ(r.anim.key_finds, 2);
  r.Advance(0.5f);
  EXPECT_EQ(r.model->Frame, 3);
  EXPECT_EQ(r.model->FrameFraction, 0.0f);
  EXPECT_EQ(r.anim.frames_seen, (std::vector<int32_t>{1, 2, 3}));
  // The blend factor grows per whole frame and stops at 1.
  EXPECT_EQ(r.anim.factor, 0.75f);
  r.Advance(3.0f);
  EXPECT_EQ(r.anim.factor, 1.0f);
}

TEST(ModelFrameAdvance, TheEndOfAMotionHoldsLoopsOrChains) {
  struct Case {
    const char* what;
    int16_t next;
    uint8_t loop;
    int32_t motions;
    int32_t current_after;
    int32_t frame_after;  // after a step of 3 from frame 58 of 60
    uint8_t looped;
  };
  const Case cases[] = {
      {"hold", -1, 0, 1, 0, 60, 0},
      {"loop", -1, 1, 1, 0, 1, 1},
      // Motion 2 starts inside the step; its frames go on from 0.
      {"chain", 2, 0, 3, 2, 1, 0},
      // The motion itself as next: refused while blending, restarted as a loop.
      {"self", 0, 0, 1, 0, 1, 1},
      // A next motion that does not exist falls back to the loop byte.
      {"missing next, hold", 9, 0, 1, 0, 60, 0},
      {"missing next, loop", 9, 1, 1, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clock r;
    r.Motion(0, 60, c.loop, c.next);
    if (c.motions > 1) r.Motion(c.motions - 1, 30, 1, -1);
    r.model->Frame = 58;
    r.Advance(3.0f);
    EXPECT_EQ(r.model->CurrentMotion, c.current_after);
    EXPECT_EQ(r.model->Frame, c.frame_after);
    EXPECT_EQ(r.model->Looped, c.looped);
    EXPECT_EQ(r.anim.key_finds, 3);
    if (c.next != -1) {
      EXPECT_EQ(r.anim.set_calls.front(), c.next);
    }
  }
}

TEST(ModelFrameAdvance, AHeldMotionStaysAtItsEndWhileTheFractionCollects) {
  Clock r;
  r.Motion(0, 60, 0, -1);
  r.model->Frame = 60;
  for (int pass = 0; pass < 3; ++pass) r.Advance(1.25f);
  EXPECT_EQ(r.model->Frame, 60);
  EXPECT_EQ(r.model->FrameFraction, 0.75f);
}

TEST(ModelFrameAdvance, TheMotionCurrentAtTheStartIsTheOneTested) {
  // Motion 0 (60 frames) chains to motion 1 (100 frames): the remaining
  // whole frames of the step still test 60, so frame 60 of motion 1 is
  // taken for its end as well and chains again (to itself: restarts).
  Clock r;
  r.Motion(0, 60, 0, 1);
  r.Motion(1, 100, 0, 1);
  r.model->Frame = 59;
  r.Advance(62.0f);
  EXPECT_EQ(r.model->CurrentMotion, 1);
  EXPECT_EQ(r.model->Frame, 1);
}

TEST(ModelFrameAdvance, WithoutMotionsFramesStillCountAndTexturesScroll) {
  Clock r;
  r.model->Motions.clear();
  r.model->CurrentMotion = 0;
  r.model->Materials[0].UvScroll = 1;
  r.model->Materials[0].ScrollSpeedU = 2.0f;
  r.Advance(3.0f);
  EXPECT_EQ(r.model->Frame, 3);
  EXPECT_DOUBLE_EQ(r.model->Materials[0].ScrollOffsetU, 3 * 2.0 * 0.001);
  EXPECT_TRUE(r.anim.set_calls.empty());
}

TEST(ModelFrameAdvance, AnEnormousStepStillEnds) {
  Clock r;
  r.Advance(1e30f);
  EXPECT_GT(r.model->Frame, 0);
  EXPECT_LT(r.model->FrameFraction, 1.0f);
}

}  // namespace
}  // namespace KXL
