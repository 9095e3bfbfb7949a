// The Metasequoia text document: a material chunk (names, colours, texture
// files) and objects of vertices and faces, all merged into one model.
// Platform-free.
#pragma once

#include <cstddef>
#include <string_view>

#include "models/import/import_model.h"

namespace KXL {

constexpr size_t kMqoLineMax = 1023;
constexpr int32_t kMqoObjectVertexMax = 160000;
inline constexpr char kMqoHeaderLine1[] = "Metasequoia Document\r\n";
inline constexpr char kMqoHeaderLine2[] = "Format Text Ver 1.0\r\n";

// One token of a document line: blanks and tabs are skipped; a token in
// double quotes is taken without them (to the line end when the closing quote
// is missing); any other token runs to a blank, tab, CR, LF or the end, and a
// '(' inside it takes everything up to the next ')' (blanks included) into
// the token. False when the line holds no further token; `rest` moves past
// the token.
bool MqoTokenGet(std::string_view* rest, std::string_view* token);

// Reads a document. Refused when the first two lines are not exactly the
// header lines above (CR LF included). Reading ends at a line beginning with
// "Eof" or "eof", or at the end of the bytes.
// Loaded: positions are every object's vertices in file order as
// (0.1 x, 0.1 y, -0.1 z); faces every valid face line in file order (2 to 4
// corners, vertex numbers of the face's own object, material M(m) or 0 -
// numbers outside 0..255 become 0), colour index 0, normal index 0, and for a
// textured material uvs appended from UV(...) (0 for missing values), else uv
// index 0. Colour 0 is white, uv 0 is (0, 0). Materials: the chunk's, with
// colour col(r g b a) x 255 (white without), texture index from tex("...")
// (the part after the last backslash, Shift-JIS aware), Mirror from an
// object's "mirror" line; as many as the chunk defines or the faces use
// (1 to 256), each with the tag 10. An object of more than 160,000 vertices
// loses its vertices and faces. Beyond `limits`, vertices and faces are
// dropped with a note.
// Storing adds: the normal computation, texture loads, Rebuild.
ImportModel MqoParse(const void* data, size_t size, const ImportLimits& limits = {});

}  // namespace KXL
