/*
 * Buffers screen vertices under one BatchKey and hands each whole run to the sink at once; Add
 * decides per primitive whether to extend the pending run or flush it first.
 */
#include "render/draw_batch.h"

#include <cassert>
#include <cstring>

namespace KXL {

DrawBatch::DrawBatch(Sink sink, void* context)
    : sink_(sink), context_(context), vertices_(kCapacity) {}

bool DrawBatch::Joins(const BatchKey& pending, const BatchKey& next) {
  if (pending.Primitive != next.Primitive || pending.Texture != next.Texture) return false;
  if (pending.Blend == next.Blend) return true;
  // The only mixed pair that joins is a kBlendAlpha run taking as-is vertices; an as-is run never
  // takes kBlendAlpha vertices.
  return pending.Blend == kBlendAlpha && next.Blend == kBatchBlendAsIs;
}

void DrawBatch::Add(const BatchKey& key, const ScreenVertex* vertices, int count) {
  assert(count > 0 && count <= kCapacity);  // the library's primitives have 1 to 6 vertices
  if (count_ > 0 && (!Joins(key_, key) || count_ + count > kCapacity)) Flush();
  // The key is taken only when a run starts, so a kBlendAlpha run keeps its key while as-is
  // vertices join it.
  if (count_ == 0) key_ = key;
  std::memcpy(&vertices_[static_cast<size_t>(count_)], vertices, sizeof(ScreenVertex) * static_cast<size_t>(count));
  count_ += count;
}

void DrawBatch::Flush() {
  if (count_ == 0) return;
  sink_(context_, key_, vertices_.data(), count_);
  count_ = 0;
}

}  // namespace KXL
