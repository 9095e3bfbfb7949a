// Key search and interpolation of a movie track. A track takes the first key
// segment that holds the frame and rests on its last key outside every
// segment (before the first key's frame too); between keys each channel is a
// Catmull-Rom curve whose neighbours repeat the end keys. Platform-free.
#pragma once

#include <cstdint>

#include "movie/movie_records.h"

namespace KXL {

// Where a frame falls among a track's keys: between key Current (fraction
// 0) and key Next (fraction 1). Current = Next = -1 for a track without keys.
struct MovieKeyPosition {
  int32_t Current;
  int32_t Next;
  float Fraction;  // 0..1; 0 when both keys share a frame
};

// The first i below K - 1 with f(i) <= frame < f(i + 1) gives (i, i + 1);
// without one, both are K - 1. Any key frames are accepted (out of order,
// repeated, negative).
MovieKeyPosition MovieTrackKeyFind(const MovieTrack& track, int32_t frame);

// The track's channels between key `key` and the next at fraction `t`
// (neighbour keys clamp at both ends; the reserved floats are not
// interpolated). A key outside the track's keys is clamped to them; a track
// without keys gives all zeros.
MovieTrackValues MovieTrackInterpolate(const MovieTrack& track, int32_t key, float t);

// MovieTrackInterpolate at the key position stored by the last MovieKeyFind.
MovieTrackValues MovieTrackCurrentValues(const MovieTrack& track);

}  // namespace KXL
