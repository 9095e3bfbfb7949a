// The mx format: a binary file of fixed-size quad records (positions,
// normals, texture coordinates in texels, a colour, a texture and a material
// number each), a table of texture sizes and 16-byte texture names.
// Little-endian. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>

#include "models/import/import_model.h"

namespace KXL {

constexpr size_t kMxHeaderSize = 32;
constexpr size_t kMxSizeUnit = 60;       // the size table is read in units of this many bytes
constexpr int32_t kMxSizeUnitMax = 34;
constexpr size_t kMxFaceSize = 168;
constexpr int32_t kMxFaceMax = 2000;
constexpr size_t kMxNameSize = 16;
constexpr int32_t kMxNameMax = 256;

// Reads an mx file; never refused. The header's three section sizes place the
// sections one after another; negative sizes count as 0, and each section is
// read up to its limit (2,040 bytes of sizes, 2,000 faces, 256 names) and as
// far as the bytes go, whole records only.
// Face record i gives face i: four corners taken in reverse order, positions
// and normals as (x, -y, -z), the record colour with alpha 255, uvs divided
// by the size pair of its texture (0 for a zero size); all four indices of
// corner c are 4i + c. A texture number outside the names and the size table
// counts as none; a material number outside 0..255 becomes 0. Material m's
// TextureIndex is the texture number + 1 of the last face using it.
// Name record k (below 255, the texture table's room after entry 0) becomes
// texture k + 1 ("name.bmp", or unused when empty), and
// each non-empty name, in order, an entry of the program's texture table from
// entry 1 (TableTextures). Materials: one per name record, more when a face
// uses a higher number, at least one.
// Storing adds: the weld (merging equal positions, colours and uvs and
// recomputing the normals) and Rebuild.
ImportModel MxParse(const void* data, size_t size, const ImportLimits& limits = {});

}  // namespace KXL
