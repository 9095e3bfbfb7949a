// The 3DFACE entities of a DXF drawing, read from its text as lines of at
// most 19 characters with blanks and tabs removed. Platform-free.
#pragma once

#include <cstddef>

#include "models/import/import_model.h"

namespace KXL {

constexpr size_t kDxfLineMax = 19;

// Reads the 3DFACE entities of a drawing. After each "3DFACE" the group
// code/value pairs are skipped up to code 10; its value and the codes 20, 30,
// 11, 21, 31, 12, 22, 32, 13, 23, 33 with their values must follow in that
// order. Refused without any "3DFACE", or when a face breaks that order or
// the text ends inside it.
// Loaded: face j has 4 corners at positions 4j to 4j + 3, which hold its
// points 2, 1, 0, 3 (the file's winding reversed), colour, uv and normal
// index 0 and material 0; one white colour, one uv (0, 0); material 0 is
// flat and double-sided with the default grey. A value line that is not a
// number reads as 0. Faces beyond `limits` are dropped with a note.
// Storing adds: the normal computation, Rebuild, a frame-timer reset.
ImportModel DxfParse(const void* data, size_t size, const ImportLimits& limits = {});

}  // namespace KXL
