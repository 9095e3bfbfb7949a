// A tiny harness: each section registers itself and prints rows of
// "name  kxlib ns/op  peer ns/op  ratio", the peer being D3DX, a plain loop or
// a plain draw call doing the same work (a row whose peer does other work says
// so in its name).
#pragma once

#include <cstdint>
#include <functional>

struct IDirect3DDevice9;

namespace kxbench {

// Median nanoseconds per call of `op` over `reps` repetitions of `iterations`
// calls each (QueryPerformanceCounter).
double NsPerOp(const std::function<void()>& op, int iterations, int reps = 5);

// Median nanoseconds per call of `kx` and of `peer`, timed in alternating
// rounds of `iterations` calls each (the side that goes first swaps every
// round), so that a change of load on a shared machine weighs on both sides
// alike instead of going straight into their ratio.
//
// Rows that draw give their `device`: the device does the work of a frame
// after Present has returned, so every round ends, inside its timing, when
// the device has finished what the round gave it. Otherwise the last frames
// of one side would be drawn while the other side's round is timed.
struct PairNs {
  double kx;
  double peer;
};
PairNs NsPerOpPair(const std::function<void()>& kx, const std::function<void()>& peer, int iterations,
                   int rounds = 9, IDirect3DDevice9* device = nullptr);

// The width of the name column of every row, those of single figures too.
constexpr int kNameWidth = 56;

// Prints one comparison row.
void Row(const char* name, double kx_ns, double peer_ns);
inline void Row(const char* name, PairNs ns) { Row(name, ns.kx, ns.peer); }

// Times a pair in turns and prints its row; returns the figures.
PairNs RowPair(const char* name, const std::function<void()>& kx, const std::function<void()>& peer, int iterations,
               int rounds = 9, IDirect3DDevice9* device = nullptr);

// Returns once `device` has done everything it was given so far.
void DeviceFinish(IDirect3DDevice9* device);

using Section = void (*)();
struct Register {
  Register(const char* name, Section section);
};

}  // namespace kxbench
