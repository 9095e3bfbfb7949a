// Multi-part motion objects: one pass over 16 full slots of 32 parts (frame
// clock, key search, nine curves and one matrix per part, the chaining), in
// microseconds per pass and heap allocations made meanwhile, beside D3DX
// building the same 512 part matrices from fixed values and chaining them.
#include <d3dx9.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench.h"
#include "heap_count.h"
#include "models/parts_objects.h"

namespace {

using namespace KXL;

constexpr int32_t kKeys = 12;
constexpr int32_t kFrames = 120;

// Slot s: 32 parts in a tree (each part's parent an earlier one), two
// motions of 12 keys each with random values.
bool SlotFill(PartsObjectTable* table, int32_t s, std::mt19937& rng) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<int32_t> frames;
  for (int32_t k = 0; k < kKeys; ++k) frames.push_back(k * kFrames / kKeys);
  const PartsMotionDesc motions[2] = {{kFrames, kKeys, frames.data()}, {kFrames, kKeys, frames.data()}};
  std::vector<std::vector<PartsKey>> keys(kPartsPartMax * 2);
  std::vector<const PartsKey*> pointers(kPartsPartMax * 2);
  std::vector<PartsPartDesc> parts(kPartsPartMax);
  for (int32_t i = 0; i < kPartsPartMax; ++i) {
    for (int32_t m = 0; m < 2; ++m) {
      std::vector<PartsKey>& list = keys[size_t(i * 2 + m)];
      for (int32_t k = 0; k < kKeys; ++k) {
        list.push_back(PartsKey{{u(rng), u(rng), u(rng)},
                                {90 * u(rng), 90 * u(rng), 90 * u(rng)},
                                {1 + 0.2f * u(rng), 1 + 0.2f * u(rng), 1 + 0.2f * u(rng)}});
      }
      pointers[size_t(i * 2 + m)] = list.data();
    }
    const int32_t parent = i == 0 ? 0 : std::uniform_int_distribution<int32_t>(0, i - 1)(rng);
    parts[size_t(i)] = PartsPartDesc{parent, -1, 1, &pointers[size_t(i * 2)]};
  }
  return PartsObjectFill(table, s, kPartsPartMax, parts.data(), 2, motions);
}

// The peer: the same composition of scale, three turns and a move per part
// by D3DX, and the same chaining.
void D3dxParts(const std::vector<PartsKey>& values, const int32_t* parents, D3DXMATRIX* out) {
  const float r = D3DX_PI / 180.0f;
  for (int32_t s = 0; s < kPartsSlotMax; ++s) {
    D3DXMATRIX* m = out + s * kPartsPartMax;
    D3DXMatrixIdentity(&m[0]);
    for (int32_t i = 1; i < kPartsPartMax; ++i) {
      const PartsKey& v = values[size_t(s * kPartsPartMax + i)];
      D3DXMATRIX sc, rx, ry, rz, t;
      D3DXMatrixScaling(&sc, v.Scale.x, v.Scale.y, v.Scale.z);
      D3DXMatrixRotationX(&rx, v.Rotation.y * r);
      D3DXMatrixRotationY(&ry, v.Rotation.x * r);
      D3DXMatrixRotationZ(&rz, -v.Rotation.z * r);
      D3DXMatrixTranslation(&t, v.Translation.x, v.Translation.y, v.Translation.z);
      D3DXMatrixMultiply(&m[i], &sc, &rx);
      D3DXMatrixMultiply(&m[i], &m[i], &ry);
      D3DXMatrixMultiply(&m[i], &m[i], &rz);
      D3DXMatrixMultiply(&m[i], &m[i], &t);
    }
    for (int32_t j = 1; j < kPartsPartMax; ++j) D3DXMatrixMultiply(&m[j], &m[j], &m[parents[s * kPartsPartMax + j]]);
  }
}

void PartsSection() {
  std::mt19937 rng(23);
  auto table = std::make_unique<PartsObjectTable>();
  for (int32_t s = 0; s < kPartsSlotMax; ++s) {
    if (!SlotFill(table.get(), s, rng)) {
      std::printf("parts: slot %d refused\n", s);
      return;
    }
  }
  // A whole frame per pass, as with V-sync at the display's rate.
  const auto pass = [&] {
    PartsObjectFramesAdvance(table.get(), 1.0f);
    PartsObjectUpdate(table.get());
  };
  // The passes alone (the timing harness keeps its samples on the heap).
  constexpr int kCountedPasses = 10000;
  kxbench::HeapCountStart();
  for (int i = 0; i < kCountedPasses; ++i) pass();
  const size_t allocations = kxbench::HeapCountStop().allocations;

  std::vector<PartsKey> values;
  std::vector<int32_t> parents;
  for (int32_t s = 0; s < kPartsSlotMax; ++s) {
    for (int32_t i = 0; i < kPartsPartMax; ++i) {
      values.push_back(table->Record(s)->Parts[i].Values);
      parents.push_back(table->Record(s)->Parts[i].Parent);
    }
  }
  std::vector<D3DXMATRIX> out(size_t(kPartsSlotMax * kPartsPartMax));
  const double ns =
      kxbench::RowPair("PartsObjectUpdate 16 x 32 / D3DX fixed-value matrices", pass,
                       [&] { D3dxParts(values, parents.data(), out.data()); }, 2000)
          .kx;
  std::printf("%-*s %12.2f %12s %8s   (us per pass, %u allocations in %d passes)\n", kxbench::kNameWidth,
              "  per pass", ns * 1e-3, "", "", unsigned(allocations), kCountedPasses);
}

const kxbench::Register kRegister("parts", &PartsSection);

}  // namespace
