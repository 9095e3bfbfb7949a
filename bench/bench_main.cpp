/*
 * Keeps the list of self-registered sections and the timing they use, and runs them from main.
 * Each Register appends its name and function to a shared list. main calls every listed section in
 * list order, or only the one named exactly by the first argument. Pair timing alternates which
 * side leads each round and, given a device, waits in each round for the device to finish.
 */
#include <windows.h>
#include <d3d9.h>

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
// A function-local static is built on first use, so Register objects in other files can append to
// it whatever order their static initialisers run in.
std::vector<Entry>& Sections() {
  static std::vector<Entry> sections;
  return sections;
}

}  // namespace

Register::Register(const char* name, Section section) { Sections().push_back({name, section}); }

namespace {

// Sorts in place and takes the middle element: for 5 samples the third smallest, and for an even
// count such as 4 the upper of the two middle ones (index 2).
double Median(std::vector<double>& samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// Nanoseconds per call of one round of `iterations` calls, up to when the
// device, if any, has finished them.
double RoundNs(const std::function<void()>& op, int iterations, IDirect3DDevice9* device = nullptr) {
  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&t0);
  for (int i = 0; i < iterations; ++i) op();
  if (device) DeviceFinish(device);
  QueryPerformanceCounter(&t1);
  // Converts ticks to nanoseconds per call: with a frequency of 10,000,000 and 2,500 ticks over 10
  // iterations, 2,500 * 1e9 / 1e7 / 10 = 25,000 ns.
  return double(t1.QuadPart - t0.QuadPart) * 1e9 / double(freq.QuadPart) / iterations;
}

}  // namespace

double NsPerOp(const std::function<void()>& op, int iterations, int reps) {
  std::vector<double> samples;
  for (int r = 0; r < reps; ++r) samples.push_back(RoundNs(op, iterations));
  return Median(samples);
}

PairNs NsPerOpPair(const std::function<void()>& kx, const std::function<void()>& peer, int iterations, int rounds,
                   IDirect3DDevice9* device) {
  // Whatever the device still has to do from before is not the first round's.
  if (device) DeviceFinish(device);
  std::vector<double> kx_samples, peer_samples;
  for (int r = 0; r < rounds; ++r) {
    // Even rounds run kx first and odd ones run peer first; with the default 9 rounds kx leads 5
    // times and peer 4.
    if (r % 2 == 0) {
      kx_samples.push_back(RoundNs(kx, iterations, device));
      peer_samples.push_back(RoundNs(peer, iterations, device));
    } else {
      peer_samples.push_back(RoundNs(peer, iterations, device));
      kx_samples.push_back(RoundNs(kx, iterations, device));
    }
  }
  return PairNs{Median(kx_samples), Median(peer_samples)};
}

void DeviceFinish(IDirect3DDevice9* device) {
  // An event query is done once everything issued before it is done.
  IDirect3DQuery9* query = nullptr;
  if (FAILED(device->CreateQuery(D3DQUERYTYPE_EVENT, &query))) return;
  query->Issue(D3DISSUE_END);
  while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) SwitchToThread();
  query->Release();
}

void Row(const char* name, double kx_ns, double peer_ns) {
  std::printf("%-*s %12.1f %12.1f %8.2f\n", kNameWidth, name, kx_ns, peer_ns, kx_ns / peer_ns);
}

PairNs RowPair(const char* name, const std::function<void()>& kx, const std::function<void()>& peer, int iterations,
               int rounds, IDirect3DDevice9* device) {
  const PairNs ns = NsPerOpPair(kx, peer, iterations, rounds, device);
  Row(name, ns);
  return ns;
}

}  // namespace kxbench

int main(int argc, char** argv) {
  const char* only = argc > 1 ? argv[1] : nullptr;
  std::printf("%-*s %12s %12s %8s\n", kxbench::kNameWidth, "operation", "kxlib ns/op", "peer ns/op", "ratio");
  for (const auto& entry : kxbench::Sections()) {
    if (only && std::strcmp(only, entry.name) != 0) continue;
    std::printf("-- %s\n", entry.name);
    entry.section();
  }
  return 0;
}
