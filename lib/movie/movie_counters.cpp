#include "movie/movie_counters.h"

#include <algorithm>

namespace KXL {

namespace {

// The key that decides the motion of movie frame j.
int32_t CounterKey(const std::vector<MovieKey>& keys, int32_t j) {
  const size_t count = keys.size();
  for (size_t i = 0; i < count; ++i) {
    const int32_t from = keys[i].Frame;
    const int32_t until = i + 1 < count && keys[i + 1].Frame > from ? keys[i + 1].Frame : kMovieLengthMax;
    if (from <= j && j < until) return int32_t(i);
  }
  return 0;
}

// The frames where CounterKey can change: 0 and every key frame inside the
// movie (a segment ends at the next key's frame or past the longest movie).
std::vector<int32_t> CounterBreaks(const std::vector<MovieKey>& keys, int32_t length) {
  std::vector<int32_t> breaks{0};
  for (const MovieKey& key : keys)
    if (key.Frame > 0 && key.Frame < length) breaks.push_back(key.Frame);
  std::sort(breaks.begin(), breaks.end());
  breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
  return breaks;
}

}  // namespace

void MovieMotionCountersBuild(MovieTrack* track, int32_t length, const std::vector<int32_t>& motion_frames) {
  track->MotionRuns.clear();
  if (track->Kind != kMovieBoneMesh && track->Kind != kMovieModel) return;
  if (track->Keys.empty()) return;
  length = std::clamp(length, 1, kMovieLengthMax);
  int32_t motion = 0;
  for (int32_t at : CounterBreaks(track->Keys, length)) {
    const int32_t next = track->Keys[size_t(CounterKey(track->Keys, at))].Parameter;
    if (at > 0 && next == motion) continue;
    motion = next;
    const bool listed = motion >= 0 && size_t(motion) < motion_frames.size();
    track->MotionRuns.push_back(MovieCounterRun{at, listed ? motion_frames[size_t(motion)] : 0});
  }
  // Closing run: a wrap of 1 keeps every frame from the length on at 0.
  track->MotionRuns.push_back(MovieCounterRun{length, 1});
}

int32_t MovieMotionCounter(const MovieTrack& track, int32_t frame) {
  const std::vector<MovieCounterRun>& runs = track.MotionRuns;
  if (runs.empty() || frame < runs.front().Start) return 0;
  const auto after = std::upper_bound(runs.begin(), runs.end(), frame,
                                      [](int32_t f, const MovieCounterRun& run) { return f < run.Start; });
  const MovieCounterRun& run = *(after - 1);
  const int32_t counter = frame - run.Start;
  return run.Wrap > 0 ? counter % run.Wrap : counter;
}

}  // namespace KXL
