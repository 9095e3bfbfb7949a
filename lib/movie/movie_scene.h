// The library's movie: the one MoviePlayer of the scene and the host that
// connects it to the library's tables, files, sounds and camera. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "movie/movie_player.h"
#include "kxlib/math.h"

namespace KXL {

// The scene's movie player, made on first use; it follows the deletions of
// effect instances.
MoviePlayer& SceneMovie();
// The player when something has made it, else null: what only asks about
// the movie leaves a game that plays none without one.
MoviePlayer* SceneMovieMade();
// The library's shutdown of the movie, when one was made: its objects,
// models and effects go back.
void SceneMovieFree();

// The texture id of image track `track`.
int32_t MovieImageTexture(int32_t track);

// The movie whose subtitles the text pass draws while it is loaded; null
// until the library's movie is first made or loaded.
extern const Movie* ScreenTextMovie;

// What the frame asks of the movie (the renderer's hooks, RenderHooks):
// whether the library's movie plays, its image layer of the overlay pass,
// and the subtitles of this frame's text pass.
bool MoviePlaying();
void MovieImagesDraw();
bool MovieSubtitlesGet(std::vector<const char*>* lines);
// Effect instance `deleted` of the scene's store is gone (the store's
// InstanceDeleted call).
void SceneMovieInstanceDeleted(int32_t deleted);

}  // namespace KXL
