// The heap use of the whole benchmark program through operator new, counted
// between a start and a stop, so a section can show that its steady passes
// allocate nothing.
#pragma once

#include <cstddef>

namespace kxbench {

struct HeapUse {
  size_t bytes = 0;
  size_t allocations = 0;
};

// Counting from now on, from zero.
void HeapCountStart();
// What was allocated since HeapCountStart; counting stops.
HeapUse HeapCountStop();

}  // namespace kxbench
