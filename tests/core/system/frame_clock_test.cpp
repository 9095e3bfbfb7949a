// KX.FrameTimer on a performance counter and a millisecond clock the tests
// move by hand.
#include "core/system/frame_clock.h"

#include <gtest/gtest.h>

#include <kxlib/kx.h>

#include "core/system/platform_seams.h"

namespace KXL {
namespace {

uint32_t g_now = 0;
uint32_t FakeClock() { return g_now; }

// A performance counter the test moves by hand.
int64_t g_ticks = 0;
BOOL WINAPI FakeFrequency(LARGE_INTEGER* out) {
  out->QuadPart = 1000000;
  return TRUE;
}
BOOL WINAPI FakeCounter(LARGE_INTEGER* out) {
  out->QuadPart = g_ticks;
  return TRUE;
}
BOOL WINAPI NoFrequency(LARGE_INTEGER*) { return FALSE; }

class FrameTimerTest : public testing::Test {
 protected:
  void TearDown() override {
    seams::PerfCounterSet(nullptr, nullptr);
    seams::ClockSet(nullptr);
    FrameTimerProbeClear();
  }
};

TEST_F(FrameTimerTest, CommandsOnThePerformanceCounter) {
  seams::PerfCounterSet(FakeFrequency, FakeCounter);
  FrameTimerProbeClear();
  struct Step {
    int64_t ticks;  // counter value before the command
    int command;
    float result;
  };
  const Step steps[] = {
      {5000000, 0, 0.0f},    // reset at 5 s
      {7000000, 5, 2.0f},    // application time
      {7000000, 6, 2.0f},    // elapsed since the reset
      {7000000, 6, 0.0f},    // elapsed again, no time passed
      {7500000, 4, 7.5f},    // absolute
      {8000000, 2, 0.0f},    // stop at 3 s application time
      {12000000, 5, 3.0f},   // time stands while stopped
      {12000000, 6, 0.0f},   // elapsed since the stop: none
      {12000000, 4, 12.0f},  // absolute still reads the counter
      {12000000, 2, 0.0f},   // a second stop changes nothing
      {12000000, 5, 3.0f},
      {12000000, 3, 0.0f},   // advance one tenth
      {12000000, 5, 3.1f},
      {12000000, 6, 0.1f},
      {20000000, 1, 0.0f},   // start: the stopped time is left out
      {20000000, 5, 3.1f},
      {21000000, 5, 4.1f},
      {21000000, 6, 1.0f},   // elapsed since the start
      {21000000, 1, 0.0f},   // start while running changes nothing
      {21000000, 5, 4.1f},
      {21000000, 7, -1.0f},  // unknown commands
      {21000000, -1, -1.0f},
      {21000000, 100, -1.0f},
      {30000000, 0, 0.0f},   // reset again
      {30500000, 5, 0.5f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "ticks " << s.ticks << " command " << s.command);
    g_ticks = s.ticks;
    EXPECT_NEAR(KX.FrameTimer(s.command), s.result, 1e-5f);
  }
}

TEST_F(FrameTimerTest, WithoutAPerformanceCounterTheMillisecondClockServes) {
  seams::PerfCounterSet(NoFrequency, FakeCounter);
  seams::ClockSet(FakeClock);
  FrameTimerProbeClear();
  g_ticks = 999999999;  // must not be read
  g_now = 5000;
  EXPECT_EQ(KX.FrameTimer(0), 0.0f);
  g_now = 7500;
  EXPECT_NEAR(KX.FrameTimer(5), 2.5f, 1e-6f);
  EXPECT_NEAR(KX.FrameTimer(4), 7.5f, 1e-6f);
  KX.FrameTimer(2);
  KX.FrameTimer(3);
  g_now = 9000;
  EXPECT_NEAR(KX.FrameTimer(5), 2.6f, 1e-6f);
  KX.FrameTimer(1);
  EXPECT_NEAR(KX.FrameTimer(5), 2.6f, 1e-6f);
  EXPECT_EQ(KX.FrameTimer(9), -1.0f);
}

}  // namespace
}  // namespace KXL
