// What the tests of the format readers share.
#pragma once

#include <cstddef>

#include "core/base/format_read.h"

namespace kxtest {

// The result a reader gives for the first `n` bytes of a good file of `size`
// bytes whose magic takes `magic_size` bytes before an int32 version.
inline KXL::FormatRead PrefixResult(size_t n, size_t size, size_t magic_size) {
  if (n == size) return KXL::FormatRead::Loaded;
  if (n < magic_size) return KXL::FormatRead::WrongKind;
  if (n < magic_size + 4) return KXL::FormatRead::Malformed;
  return KXL::FormatRead::Truncated;
}

}  // namespace kxtest
