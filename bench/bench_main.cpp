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

namespace {

double Median(std::vector<double>& samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// Nanoseconds per call of one round of `iterations` calls.
double RoundNs(const std::function<void()>& op, int iterations) {
  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&t0);
  for (int i = 0; i < iterations; ++i) op();
  QueryPerformanceCounter(&t1);
  return double(t1.QuadPart - t0.QuadPart) * 1e9 / double(freq.QuadPart) / iterations;
}

}  // namespace

double NsPerOp(const std::function<void()>& op, int iterations, int reps) {
  std::vector<double> samples;
  for (int r = 0; r < reps; ++r) samples.push_back(RoundNs(op, iterations));
  return Median(samples);
}

PairNs NsPerOpPair(const std::function<void()>& kx, const std::function<void()>& peer, int iterations, int rounds) {
  std::vector<double> kx_samples, peer_samples;
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      kx_samples.push_back(RoundNs(kx, iterations));
      peer_samples.push_back(RoundNs(peer, iterations));
    } else {
      peer_samples.push_back(RoundNs(peer, iterations));
      kx_samples.push_back(RoundNs(kx, iterations));
    }
  }
  return PairNs{Median(kx_samples), Median(peer_samples)};
}

void Row(const char* name, double kx_ns, double peer_ns) {
  std::printf("%-34s %12.1f %12.1f %8.2f\n", name, kx_ns, peer_ns, kx_ns / peer_ns);
}

PairNs RowPair(const char* name, const std::function<void()>& kx, const std::function<void()>& peer, int iterations,
               int rounds) {
  const PairNs ns = NsPerOpPair(kx, peer, iterations, rounds);
  Row(name, ns);
  return ns;
}

}  // namespace kxbench

int main(int argc, char** argv) {
  const char* only = argc > 1 ? argv[1] : nullptr;
  std::printf("%-34s %12s %12s %8s\n", "operation", "kxlib ns/op", "peer ns/op", "ratio");
  for (const auto& entry : kxbench::Sections()) {
    if (only && std::strcmp(only, entry.name) != 0) continue;
    std::printf("-- %s\n", entry.name);
    entry.section();
  }
  return 0;
}
