// Gathers small 2D primitives into one list per run of equal drawing state,
// so that a frame of many quads, lines or points costs a few draw calls
// instead of one each. Platform-free: the drawing itself is the sink's.
//
// A run is drawn when the next primitive cannot join it, when it is full, and
// on Flush. Joining never changes the picture: vertices join only a run that
// is drawn with the same primitive type, texture and blend state they would
// have had if drawn at once.
#pragma once

#include <cstdint>
#include <vector>

#include "kxlib/draw.h"

namespace KXL {

// Primitive types, with Direct3D's values.
constexpr int32_t kBatchPoints = 1;     // D3DPT_POINTLIST
constexpr int32_t kBatchLines = 2;      // D3DPT_LINELIST
constexpr int32_t kBatchTriangles = 4;  // D3DPT_TRIANGLELIST

// Blend of a run: the device's blend state as it stands (points, lines,
// triangles), or a blend type applied for the run and type 0 applied after it
// (quads).
constexpr int32_t kBatchBlendAsIs = -1;

struct BatchKey {
  int32_t Primitive;
  int32_t Blend;        // kBatchBlendAsIs or a blend type 0..3
  const void* Texture;  // the stage-0 texture when the vertices came (not owned)
};

class DrawBatch {
 public:
  // Draws `count` vertices of one run. The vertices stay valid only for the call.
  using Sink = void (*)(void* context, const BatchKey& key, const ScreenVertex* vertices, int count);

  // Vertices of one run at most (a multiple of 2 and of 3).
  static constexpr int kCapacity = 30000;

  DrawBatch(Sink sink, void* context);
  DrawBatch(const DrawBatch&) = delete;
  DrawBatch& operator=(const DrawBatch&) = delete;

  // Appends the vertices of one primitive (`count` is 1, 2, 3 or a multiple
  // of 3 for triangles, at most kCapacity), drawing the pending run first
  // when they cannot join it or it has no room.
  void Add(const BatchKey& key, const ScreenVertex* vertices, int count);
  // Draws the pending run, if any.
  void Flush();
  // Forgets the pending run without drawing it.
  void Discard() { count_ = 0; }
  int Pending() const { return count_; }

  // True when vertices of `next` may join a run of `pending`: the same
  // primitive and texture, and the same blend, or triangles drawn as they
  // stand after quads of type 0 (which leave type 0 on the device).
  static bool Joins(const BatchKey& pending, const BatchKey& next);

 private:
  Sink sink_;
  void* context_;
  BatchKey key_{};
  int count_ = 0;
  std::vector<ScreenVertex> vertices_;
};

}  // namespace KXL
