#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench.h"

namespace kxbench {
namespace {

struct Entry {
  const char* name;
  Section section;
};
std::vector<Entry>& Sections() {
  static std::vector<Entry> sections;
  return sections;
}

}  // namespace

Register::Register(const char* name, Section section) { Sections().push_back({name, section}); }

double NsPerOp(const std::function<void()>& op, int iterations, int reps) {
  LARGE_INTEGER freq;
  QueryPerformanceFrequency(&freq);
  std::vector<double> samples;
  for (int r = 0; r < reps; ++r) {
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    for (int i = 0; i < iterations; ++i) op();
    QueryPerformanceCounter(&t1);
    samples.push_back(double(t1.QuadPart - t0.QuadPart) * 1e9 / double(freq.QuadPart) / iterations);
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

void Row(const char* name, double kx_ns, double d3dx_ns) {
  std::printf("%-34s %12.1f %12.1f %8.2f\n", name, kx_ns, d3dx_ns, kx_ns / d3dx_ns);
}

}  // namespace kxbench

int main(int argc, char** argv) {
  const char* only = argc > 1 ? argv[1] : nullptr;
  std::printf("%-34s %12s %12s %8s\n", "operation", "kxlib ns/op", "D3DX ns/op", "ratio");
  for (const auto& entry : kxbench::Sections()) {
    if (only && std::strcmp(only, entry.name) != 0) continue;
    std::printf("-- %s\n", entry.name);
    entry.section();
  }
  return 0;
}
