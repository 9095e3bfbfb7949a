// Whole triangles gathered into a caller's scratch array and handed on when
// it is full, so that a drawing larger than the scratch goes out in several
// pieces instead of past its end, and a drawing of many small pieces goes out
// in few calls. Platform-free: what is done with each piece is the caller's.
#pragma once

#include <cstdint>
#include <cstring>

namespace KXL {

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

}  // namespace KXL
