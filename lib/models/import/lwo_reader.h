// The LightWave object in its older IFF layout: big-endian chunks PNTS
// (points), SRFS (surface names), POLS (polygons) and SURF (surface colours in
// a COLR sub-chunk). Platform-free.
#pragma once

#include <cstddef>

#include "models/import/import_model.h"

namespace KXL {

constexpr int32_t kLwoDefaultGrey = 128;

// Reads a LightWave object. Refused when the first byte is not 'F' or one of
// PNTS, SRFS and POLS is missing or names no surface. Chunks are read while
// the form's chunk area lasts and the bytes go; chunks and sub-chunks of
// other kinds are skipped by their size (and the pad byte after an odd
// size); a chunk cut by the end of the bytes gives what it holds in whole
// items. A SURF chunk colours the surface of its name, else the one after the
// previous SURF's; surfaces without COLR are grey 128.
// Loaded: positions are the points x 10; one face per polygon of 1 to 4
// points, corner c at point index c, colour index = the face's number (with
// the surface colour, alpha 255), uv and normal index 0, material = the last
// material of the same colour; polygons with other point counts, points
// outside the list, surfaces outside 1..surfaces, and negative-surface
// polygons with their detail polygons are skipped. One material per surface
// (at most 256), one uv (0, 0). Beyond `limits`, points and faces are dropped
// with a note.
// Storing adds: the normal computation, ColorScale 255, Rebuild.
ImportModel LwoParse(const void* data, size_t size, const ImportLimits& limits = {});

}  // namespace KXL
