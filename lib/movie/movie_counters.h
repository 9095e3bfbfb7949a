// Motion counters of bone-mesh and model tracks: for each movie frame, the
// frame of the motion the track's model or mesh shows. The counter restarts
// at 0 whenever the key of the frame asks for another motion (its
// parameter) and wraps at that motion's frame count. Platform-free.
#pragma once

#include <cstdint>
#include <vector>

#include "movie/movie_records.h"

namespace KXL {

// Builds the counters of movie frames 0..length-1 (length clamped to
// 1..kMovieLengthMax) into track->MotionRuns. The key of frame j is the first
// key i with f(i) <= j < u, u being f(i + 1) when that is greater than f(i)
// and kMovieLengthMax otherwise, or key 0 when none holds j.
// motion_frames[m] is the frame count of motion m; a motion outside the list
// or with a count of 0 or less does not wrap. Tracks of other kinds than
// bone mesh and model, and tracks without keys, get no counters.
void MovieMotionCountersBuild(MovieTrack* track, int32_t length, const std::vector<int32_t>& motion_frames);

// The counter of movie frame `frame`: 0 outside 0..length-1 and for a track
// without counters.
int32_t MovieMotionCounter(const MovieTrack& track, int32_t frame);

}  // namespace KXL
