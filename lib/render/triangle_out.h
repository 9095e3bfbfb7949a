// Whole triangles gathered into a caller's scratch array and handed on when
// it is full, so that a drawing larger than the scratch goes out in several
// pieces instead of past its end, and a drawing of many small pieces goes out
// in few calls; and patches (small meshes of indexed triangles) gathered the
// same way. Platform-free: what is done with each piece is the caller's.
#pragma once

#include <cstdint>
#include <cstring>

namespace KXL {

// The vertices one draw call of gathered triangles sends at most, whatever
// the size of the scratch they are gathered in. On this platform (Wine's
// Direct3D 9 on Mesa's llvmpipe) a frame of transformed vertices draws
// fastest in calls of 150 to 600, all within a few per cent of each other.
// Against calls of 450, a frame of 153,600 vertices took 1.35 times as long
// in calls of 900, 1.5 in calls of 1,500, 2.2 in calls of 6,000 and 2.4 in
// one call, and a frame of 48,600 (curved triangles at level 8 as plain
// triangles) 1.07, 1.2, 1.7 and 2.1 times (medians of three runs of the
// "draw batch" benchmark). Calls of 450 beat calls of 600 by 2 to 7 per cent
// on the larger frame and matched them on the smaller; from 300 down each
// call's own cost begins to show on the smaller.
constexpr int32_t kDrawBatchVertices = 450;

template <class Vertex>
class TriangleOut {
 public:
  // Receives `count` vertices (whole triangles); they stay valid only for the
  // call.
  using Flush = void (*)(void* context, const Vertex* vertices, int32_t count);

  // `capacity` vertices of `scratch` are used, rounded down to whole
  // triangles; it must hold one triangle at least.
  TriangleOut(Vertex* scratch, int32_t capacity, Flush flush, void* context)
      : scratch_(scratch), capacity_(capacity - capacity % 3), flush_(flush), context_(context) {}
  TriangleOut(const TriangleOut&) = delete;
  TriangleOut& operator=(const TriangleOut&) = delete;

  void Add(const Vertex* triangle) {
    if (count_ + 3 > capacity_) Send();
    std::memcpy(scratch_ + count_, triangle, 3 * sizeof(Vertex));
    count_ += 3;
    ++triangles_;
  }
  // Hands on what the scratch holds and starts it again at its beginning.
  void Send() {
    if (count_ > 0 && flush_) flush_(context_, scratch_, count_);
    count_ = 0;
  }
  int32_t Triangles() const { return triangles_; }

 private:
  Vertex* scratch_;
  int32_t capacity_;
  Flush flush_;
  void* context_;
  int32_t count_ = 0;
  int32_t triangles_ = 0;
};

// Patches, each its vertices once and its triangles as indices into them,
// gathered into a caller's vertex and index scratch and handed on together,
// the indices renumbered into the scratch's vertices, when the next patch
// would not fit. A patch larger than either scratch goes out a triangle at a
// time, each triangle a patch of its own three vertices, so that any patch
// fits and the triangles keep their order.
template <class Vertex>
class PatchOut {
 public:
  // Receives `vertex_count` vertices and `index_count` 16-bit indices into
  // them (whole triangles); they stay valid only for the call.
  using Flush = void (*)(void* context, const Vertex* vertices, int32_t vertex_count, const uint16_t* indices,
                         int32_t index_count);

  // `vertex_capacity` vertices of `vertices` (65,536 at most, as 16-bit
  // indices reach) and `index_capacity` indices of `indices`, rounded down
  // to whole triangles, are used; each must hold one triangle at least.
  PatchOut(Vertex* vertices, int32_t vertex_capacity, uint16_t* indices, int32_t index_capacity, Flush flush,
           void* context)
      : vertices_(vertices),
        vertex_capacity_(vertex_capacity < kIndexReach ? vertex_capacity : kIndexReach),
        indices_(indices),
        index_capacity_(index_capacity - index_capacity % 3),
        flush_(flush),
        context_(context) {}
  PatchOut(const PatchOut&) = delete;
  PatchOut& operator=(const PatchOut&) = delete;

  // Adds the patch of `vertex_count` vertices whose triangles are the
  // `index_count` indices (whole triangles, each below vertex_count).
  void Add(const Vertex* vertices, int32_t vertex_count, const uint16_t* indices, int32_t index_count) {
    if (vertex_count > vertex_capacity_ || index_count > index_capacity_) {
      if (vertex_capacity_ < 3 || index_capacity_ < 3) return;
      const uint16_t corners[3] = {0, 1, 2};
      for (int32_t i = 0; i + 2 < index_count; i += 3) {
        const Vertex triangle[3] = {vertices[indices[i]], vertices[indices[i + 1]], vertices[indices[i + 2]]};
        Add(triangle, 3, corners, 3);
      }
      return;
    }
    if (vertex_count_ + vertex_count > vertex_capacity_ || index_count_ + index_count > index_capacity_) Send();
    std::memcpy(vertices_ + vertex_count_, vertices, size_t(vertex_count) * sizeof(Vertex));
    for (int32_t i = 0; i < index_count; ++i) indices_[index_count_ + i] = uint16_t(vertex_count_ + indices[i]);
    vertex_count_ += vertex_count;
    index_count_ += index_count;
    triangles_ += index_count / 3;
  }
  // Hands on what the scratch holds and starts it again at its beginning.
  void Send() {
    if (index_count_ > 0 && flush_) flush_(context_, vertices_, vertex_count_, indices_, index_count_);
    vertex_count_ = 0;
    index_count_ = 0;
  }
  int32_t Triangles() const { return triangles_; }

 private:
  static constexpr int32_t kIndexReach = 65536;
  Vertex* vertices_;
  int32_t vertex_capacity_;
  uint16_t* indices_;
  int32_t index_capacity_;
  Flush flush_;
  void* context_;
  int32_t vertex_count_ = 0;
  int32_t index_count_ = 0;
  int32_t triangles_ = 0;
};

}  // namespace KXL
