// What the frame asks of the layer above the renderer, the movie: the
// library's start-up fills the record. Until then every entry is null, which
// reads as "no movie": every object is drawn and no movie image or subtitle
// shows.
#pragma once

#include <vector>

namespace KXL {

struct RenderHooks {
  // True while a movie plays: only the objects it drives are drawn.
  bool (*MoviePlaying)() = nullptr;
  // Draws the movie's image layer of the overlay pass (after the 2D objects,
  // before the effect sprites).
  void (*MovieImagesDraw)() = nullptr;
  // The subtitles of this frame's text pass: false when it draws none;
  // otherwise one entry per subtitle track that has keys, in track order:
  // the text to draw, or null when the track shows none now.
  bool (*SubtitlesGet)(std::vector<const char*>* lines) = nullptr;
};

void RenderHooksSet(const RenderHooks& hooks);
const RenderHooks& RenderHooksGet();

}  // namespace KXL
