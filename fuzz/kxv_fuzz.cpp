// KXV parsing into the new movie, then what a load and a play do with the
// result: counters for every track and every frame evaluated once.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "movie/kxv_reader.h"
#include "movie/movie_counters.h"
#include "movie/movie_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KXL::Movie movie = KXL::MovieRecordNew();
  KXL::KxvReadInfo info;
  const KXL::KxvParse result = KXL::KxvRead(data, size, &movie, &info);
  if (result != KXL::KxvParse::Loaded && result != KXL::KxvParse::VersionUnread) return 0;
  const std::vector<int32_t> motion_frames = {30, 0, 7, -1};
  for (KXL::MovieTrack& track : movie.Tracks) KXL::MovieMotionCountersBuild(&track, movie.Length, motion_frames);
  for (int32_t i = 0; i < movie.TrackCount; ++i) (void)KXL::MovieTrackLoadGet(movie, i);
  KXL::MovieStart(&movie);
  std::vector<KXL::MovieTrackFrame> frame;
  // Every frame of a short movie; a long one is sampled so one input stays fast.
  while (KXL::MovieFrameAdvance(&movie, &frame).Applied) {
    for (const KXL::MovieTrack& track : movie.Tracks) {
      (void)KXL::MovieSubtitleText(movie, track);
      (void)KXL::MovieTrackCurrentValues(track);
    }
    if (movie.Frame > 300) movie.Frame += 97;
  }
  return 0;
}
