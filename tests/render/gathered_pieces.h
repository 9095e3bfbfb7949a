// What a gathering of whole triangles handed on through its flush, for the
// tests of the platform-free gatherers: the vertices in order and the size
// of each piece.
#pragma once

#include <cstdint>
#include <vector>

namespace kxtest {

template <class Vertex>
struct GatheredPieces {
  std::vector<Vertex> vertices;
  std::vector<int32_t> pieces;
  int32_t triangles = 0;  // what the gatherer returned

  // The flush: `context` is the GatheredPieces.
  static void Collect(void* context, const Vertex* v, int32_t count) {
    auto* g = static_cast<GatheredPieces*>(context);
    g->vertices.insert(g->vertices.end(), v, v + count);
    g->pieces.push_back(count);
  }
};

}  // namespace kxtest
