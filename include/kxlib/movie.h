// The real-time movie: the operations of `KX` that load, play and clear the
// library's one movie (a KXV file of up to 256 tracks driving images, 2D
// objects, bone meshes, models, the camera, sounds, subtitles and effects).
// Main thread only.
#pragma once

#include <cstdint>

namespace KXL {

struct Movie;

// Movie states (MovieStateGet).
constexpr int32_t kMovieStateIdle = 0;
constexpr int32_t kMovieStatePlaying = 1;
constexpr int32_t kMovieStateOpenFailed = 2;  // the last MovieLoad could not open its file

class MovieApi {
 public:
  // Clears the movie and sets up a new one (two tracks, 180 frames).
  void MovieNew();
  // Stops the movie and gives back the 3D objects and model slots it took.
  // Refused (with a log line) while MovieLoad runs.
  void MovieClear();
  // Loads a KXV file (relative to the working directory) with the resources
  // its tracks name and starts playing it. The working directory is left in
  // the folder of the last track that names one. Refused (with a log line)
  // while another MovieLoad runs.
  void MovieLoad(const char* file);
  // One pass of the player: the next movie frame; called by the animation
  // update of every pass.
  void MovieUpdate();
  int32_t MovieStateGet() const;
  // The library's one movie record, for reading: the same record from
  // start-up to exit (no tracks and idle until the first MovieNew or
  // MovieLoad), so a reference kept from any time shows the current movie.
  const Movie& MovieGet() const;
};

}  // namespace KXL
