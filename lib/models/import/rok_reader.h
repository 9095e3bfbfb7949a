// The rok format: a text polyhedron of numbered points, edges between points,
// faces made of edges and a 13-colour palette, one value per line (lines cut
// at 19 characters, any line ends). Platform-free.
#pragma once

#include <cstddef>

#include "models/import/import_model.h"

namespace KXL {

constexpr size_t kRokLineMax = 19;
constexpr int32_t kRokPaletteSize = 13;

// Reads a rok file. Loaded: face j has the corner count of the file, material
// 0 and positions and colours 4j to 4j + 3 (10 x the point with y reversed;
// the face's palette colour x 255; the fourth slot of a triangle stays zero),
// uv and normal index 0; one uv (0, 0); one flat double-sided material.
// Refused on any format error: a missing marker, a number out of order, a
// point, edge or palette number outside 1..count (palette 0..13), a corner
// count other than 3 or 4, or a palette of other than 13 entries. Faces
// beyond `limits` are dropped with the FacesCut note.
// Storing adds: the normal computation, Rebuild, a frame-timer reset.
ImportModel RokParse(const void* data, size_t size, const ImportLimits& limits = {});

}  // namespace KXL
