// Text files as lists of lines, for the writers of the line-based model
// formats: a test edits the lines it needs and joins them with the line end
// it tests. Platform-free.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "support/byte_writer.h"

namespace kxtest {

using Lines = std::vector<std::string>;

// The lines, each followed by `eol` (the last one too unless `final_eol` is
// false).
inline Bytes LinesJoin(const Lines& lines, const std::string& eol, bool final_eol = true) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (final_eol || i + 1 < lines.size()) text += eol;
  }
  return Bytes(text.begin(), text.end());
}

// A number as a file writes it: the shortest of "%g" that reads back exactly
// for ordinary values.
inline std::string Num(double v, const char* format = "%g") {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

}  // namespace kxtest
