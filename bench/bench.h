// A tiny harness: each section registers itself and prints rows of
// "name  kxlib ns/op  D3DX ns/op  ratio".
#pragma once

#include <cstdint>
#include <functional>

namespace kxbench {

// Median nanoseconds per call of `op` over `reps` repetitions of `iterations`
// calls each (QueryPerformanceCounter).
double NsPerOp(const std::function<void()>& op, int iterations, int reps = 5);

// Prints one comparison row.
void Row(const char* name, double kx_ns, double d3dx_ns);

using Section = void (*)();
struct Register {
  Register(const char* name, Section section);
};

}  // namespace kxbench
