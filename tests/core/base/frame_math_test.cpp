#include "core/base/frame_math.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace KXL {
namespace {

// Runs one V-sync pass of `ms` from a given credit the way the main loop
// does: advance the credit, then spend it in whole updates.
struct PassResult {
  int updates;
  float credit_left;
};
PassResult RunPass(float credit, double ms, bool v_sync) {
  credit = CreditAdvance(credit, StepFactorFromElapsed(ms), v_sync);
  int updates = 0;
  while (credit >= 1.0f) {
    credit -= 1.0f;
    ++updates;
  }
  return {updates, credit};
}

TEST(FrameMath, StepFactorAndUpdatesPerPassWithVSync) {
  struct Case {
    double ms;
    float step;  // the factor handed to the animation
    int updates;
    float credit_left;
  };
  const Case cases[] = {
      {13.0, 0.78f, 0, 0.78f},  // below the snap window: a fraction waits
      {13.3, 0.798f, 0, 0.798f},
      {13.4, 1.0f, 1, 0.0f},  // 0.804: snapped
      {14.0, 1.0f, 1, 0.0f},
      {16.0, 1.0f, 1, 0.0f},
      {17.0, 1.0f, 1, 0.0f},
      {19.0, 1.0f, 1, 0.0f},
      {19.9, 1.0f, 1, 0.0f},  // 1.194: snapped
      {20.0, 1.2f, 1, 0.2f},  // exactly 1.2 lies outside the open window
      {40.0, 2.4f, 2, 0.4f},
      {0.0, 0.0f, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_NEAR(StepFactorFromElapsed(c.ms), c.step, 1e-5f);
    const PassResult r = RunPass(0.0f, c.ms, true);
    EXPECT_EQ(r.updates, c.updates);
    EXPECT_NEAR(r.credit_left, c.credit_left, 1e-5f);
  }
  // The snapped values are exactly 1, not merely close to it.
  EXPECT_EQ(StepFactorFromElapsed(16.0), 1.0f);
  EXPECT_EQ(StepFactorFromElapsed(17.0), 1.0f);
}

TEST(FrameMath, LeftoverCreditCarriesIntoTheNextPass) {
  // Two 13 ms passes: none, then one update with the fractions combined.
  PassResult first = RunPass(0.0f, 13.0, true);
  EXPECT_EQ(first.updates, 0);
  PassResult second = RunPass(first.credit_left, 13.0, true);
  EXPECT_EQ(second.updates, 1);
  EXPECT_NEAR(second.credit_left, 0.56f, 1e-5f);
}

TEST(FrameMath, VSyncOffGivesOneUpdatePerPassWhateverTheTime) {
  for (double ms : {0.0, 5.0, 16.0, 40.0, 1000.0}) {
    SCOPED_TRACE(ms);
    const PassResult r = RunPass(0.0f, ms, false);
    EXPECT_EQ(r.updates, 1);
    EXPECT_EQ(r.credit_left, 0.0f);
  }
  // Credit left over from V-sync passes stays and is spent later.
  EXPECT_EQ(CreditAdvance(0.5f, 2.4f, false), 1.5f);
}

TEST(FrameMath, ElapsedTimeAndCounterWrap) {
  EXPECT_EQ(FrameElapsed(1000.0, 1016u), 16.0);
  EXPECT_EQ(FrameElapsed(1000.0, 1000u), 0.0);
  // The 32-bit millisecond counter wrapped: the base is ahead of now.
  EXPECT_EQ(FrameElapsed(4294967290.0, 5u), 0.0);
  EXPECT_EQ(FrameElapsed(4294967295.0, 4294967295u), 0.0);
  EXPECT_EQ(FrameElapsed(0.0, 4294967295u), 4294967295.0);
}

TEST(FrameMath, FadeReachesItsBoundAfter34UpdatesAndStops) {
  struct Case {
    float level;
    float step;
    float bound;
  };
  for (const Case& c : {Case{1.0f, -0.03f, 0.0f}, Case{0.0f, 0.03f, 1.0f}}) {
    SCOPED_TRACE(c.step);
    float level = c.level;
    float step = c.step;
    for (int i = 1; i <= 33; ++i) FadeAdvance(&level, &step);
    EXPECT_NE(level, c.bound);
    EXPECT_EQ(step, c.step);
    FadeAdvance(&level, &step);  // update 34 passes the bound
    EXPECT_EQ(level, c.bound);
    EXPECT_EQ(step, 0.0f);
    FadeAdvance(&level, &step);
    EXPECT_EQ(level, c.bound);
  }
}

TEST(FrameMath, FadeLevelExactlyOnABoundKeepsItsStepUntilItPassesIt) {
  struct Case {
    float level, step;
    float level_after, step_after;
  };
  const Case cases[] = {
      {0.5f, 0.5f, 1.0f, 0.5f},    // lands on 1: the step stays
      {1.0f, 0.5f, 1.0f, 0.0f},    // then passes it: clamped, cleared
      {0.5f, -0.5f, 0.0f, -0.5f},  // lands on 0
      {0.0f, -0.5f, 0.0f, 0.0f},
      {0.0f, 0.0f, 0.0f, 0.0f},
      {0.25f, 0.0f, 0.25f, 0.0f},
      {0.9f, 5.0f, 1.0f, 0.0f},  // a large step is clamped too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " + " << c.step);
    float level = c.level;
    float step = c.step;
    FadeAdvance(&level, &step);
    EXPECT_EQ(level, c.level_after);
    EXPECT_EQ(step, c.step_after);
  }
}

}  // namespace
}  // namespace KXL

namespace KXL {
namespace {

// lParam halves as the message carries them: positions left of or above the
// client area arrive wrapped to 16 bits and come back negative, one for one.
TEST(FrameMath, MouseCoordinatesKeepTheirSign) {
  struct Case {
    uint16_t word;
    int32_t coord;
  } cases[] = {
      {0, 0}, {1, 1}, {1279, 1279}, {10000, 10000},  // on or right of the client area
      {65535, -1}, {65534, -2}, {65536 - 300, -300}, {10001, 10001 - 65536},
  };
  for (const Case& c : cases) EXPECT_EQ(MouseCoordFromWord(c.word), c.coord) << c.word;
}

TEST(FrameMath, AspectRuleGivesTheOuterHeightForEachWindowsClass) {
  struct Case {
    int32_t width, winver, height;
  } cases[] = {
      // (1280 + 6) x 0.5625 + 46 = 769.375, truncated
      {1280, 6, 769}, {1280, 7, 770}, {1280, 5, 770}, {1280, 4, 761}, {1280, 0, 761},
      // (640 + 6) x 0.5625 + 46 = 409.375; (100 + 6) x 0.5625 + 46 = 105.625
      {640, 6, 409}, {100, 6, 105}, {100, 3, 97},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AspectOuterHeight(c.width, c.winver), c.height) << c.width << " " << c.winver;
}

TEST(FrameMath, WindowsVersionClasses) {
  struct Case {
    uint32_t platform, major, minor;
    int32_t winver;
  } cases[] = {
      {0, 3, 1, 1},                                   // Win32s
      {1, 4, 10, 2},                                  // 95/98/Me
      {2, 4, 0, 3},  {2, 3, 51, 3},                   // NT 4 and older
      {2, 5, 0, 4},  {2, 5, 1, 5},  {2, 5, 2, 5},     // 2000, XP, Server 2003
      {2, 6, 0, 6},  {2, 6, 1, 7},  {2, 10, 0, 6},    // Vista, 7, 10 (reported as 10.0)
      {3, 6, 1, 0},                                   // any other platform
  };
  for (const Case& c : cases)
    EXPECT_EQ(WinVerFromVersion(c.platform, c.major, c.minor), c.winver)
        << c.platform << " " << c.major << "." << c.minor;
}

}  // namespace
}  // namespace KXL
