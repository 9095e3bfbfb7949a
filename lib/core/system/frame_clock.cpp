// The frame clock's state and the KX operations on it.
#include "core/system/frame_clock.h"

#include "core/system/platform_seams.h"
#include "kxlib/kx.h"

namespace KXL {

double FrameBaseTime = 0.0;
int32_t FrameSkip = 0;

namespace {

// FrameTimer state in counter ticks. Without a performance counter the ticks
// are timeGetTime milliseconds, so every command works the same way.
struct TimerState {
  bool probed = false;
  bool perf = false;
  int64_t ticks_per_second = 1000;
  int64_t base = 0;
  int64_t stop = 0;
  int64_t last_elapsed = 0;
  bool stopped = false;
} g_timer;

void TimerProbe() {
  if (g_timer.probed) return;
  g_timer.probed = true;
  LARGE_INTEGER frequency;
  // A zero frequency would divide by zero below; treat it as no counter.
  if (seams::PerfFrequency(&frequency) && frequency.QuadPart > 0) {
    g_timer.perf = true;
    g_timer.ticks_per_second = frequency.QuadPart;
  } else {
    g_timer.perf = false;
    g_timer.ticks_per_second = 1000;
  }
}

int64_t TimerRead() {
  if (g_timer.perf) {
    LARGE_INTEGER now;
    if (seams::PerfCounter(&now)) return now.QuadPart;
    return g_timer.last_elapsed;
  }
  return seams::ClockNow();
}

float TimerSeconds(int64_t ticks) {
  return static_cast<float>(static_cast<double>(ticks) / static_cast<double>(g_timer.ticks_per_second));
}

}  // namespace

void FrameTimerProbeClear() { g_timer.probed = false; }

void KXLib::FrameTimerReset() { FrameBaseTime = seams::ClockNow(); }

void KXLib::FrameSkipSet(int32_t skip) { FrameSkip = skip; }

bool KXLib::UpdateAllowed() const { return FrameSkip == 0; }

float KXLib::FrameTimer(int32_t command) {
  TimerProbe();
  TimerState& t = g_timer;
  // While stopped, time stands at the stop time, except for a start and the
  // absolute time, which always read the counter.
  const int64_t now = (t.stopped && command != 1 && command != 4) ? t.stop : TimerRead();
  switch (command) {
    case kTimerReset:
      t.base = now;
      t.last_elapsed = now;
      t.stop = 0;
      t.stopped = false;
      return 0.0f;
    case kTimerStart:
      if (t.stopped) t.base += now - t.stop;
      t.stop = 0;
      t.last_elapsed = now;
      t.stopped = false;
      return 0.0f;
    case kTimerStop:
      if (!t.stopped) {
        t.stop = now;
        t.last_elapsed = now;
        t.stopped = true;
      }
      return 0.0f;
    case kTimerAdvance:
      t.stop += t.ticks_per_second / 10;
      return 0.0f;
    case kTimerAbsolute:
      return TimerSeconds(now);
    case kTimerApplication:
      return TimerSeconds(now - t.base);
    case kTimerElapsed: {
      const int64_t previous = t.last_elapsed;
      t.last_elapsed = now;
      return TimerSeconds(now - previous);
    }
    default:
      return -1.0f;
  }
}

}  // namespace KXL
