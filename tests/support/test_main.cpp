// The test programs' entry: GoogleTest's, and then how the run ended, for the
// runner that asked for it (support/result_file.h).
//
// A run that repeats the tests to meet rare thread interleavings may be
// bounded by time as well as by count:
//   --kx_repeat=MAX --kx_repeat_min=MIN --kx_repeat_seconds=S
// runs all tests up to MAX times, and stops after any run that ends S seconds
// or more after the start once MIN runs are done: a loaded machine still makes
// MIN runs, an idle one all MAX. Each run has a new shuffle seed when
// shuffling. GoogleTest's own --gtest_repeat knows no time.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/result_file.h"

namespace {

struct Repeat {
  int max = 1;
  int min = 1;
  double seconds = 0;
};

// Takes the --kx_repeat* flags out of argv.
Repeat RepeatFlagsTake(int* argc, char** argv) {
  Repeat r;
  int out = 1;
  for (int i = 1; i < *argc; ++i) {
    const char* a = argv[i];
    if (std::strncmp(a, "--kx_repeat=", 12) == 0) {
      r.max = std::atoi(a + 12);
    } else if (std::strncmp(a, "--kx_repeat_min=", 16) == 0) {
      r.min = std::atoi(a + 16);
    } else if (std::strncmp(a, "--kx_repeat_seconds=", 20) == 0) {
      r.seconds = std::atof(a + 20);
    } else {
      argv[out++] = argv[i];
    }
  }
  *argc = out;
  argv[out] = nullptr;
  if (r.max < 1) r.max = 1;
  if (r.min < 1) r.min = 1;
  if (r.min > r.max) r.min = r.max;
  return r;
}

double SecondsSince(LONGLONG start) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart - start) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  const Repeat repeat = RepeatFlagsTake(&argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return kxtest::ResultFileRun([&] {
    if (repeat.max == 1) return RUN_ALL_TESTS();
    int code = 0;
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    int seed = GTEST_FLAG_GET(random_seed);
    for (int run = 1; run <= repeat.max; ++run) {
      if (GTEST_FLAG_GET(shuffle)) {
        // A new order each run: the next seed (1..99999, as GoogleTest's own).
        seed = seed <= 0 ? static_cast<int>(GetTickCount() % 99999) + 1 : seed % 99999 + 1;
        GTEST_FLAG_SET(random_seed, seed);
      }
      std::printf("\nkx: run %d of at most %d (%.1f s so far)\n", run, repeat.max, SecondsSince(start.QuadPart));
      std::fflush(stdout);
      if (RUN_ALL_TESTS() != 0) code = 1;
      const double spent = SecondsSince(start.QuadPart);
      if (run < repeat.max && run >= repeat.min && repeat.seconds > 0 && spent >= repeat.seconds) {
        std::printf("kx: %d runs in %.1f s: the time for repeating is up, so no more runs\n", run, spent);
        break;
      }
    }
    return code;
  });
}
