#include "app/lib_wiring.h"

#include "anim2d/anim2d_scene.h"
#include "movie/movie_scene.h"
#include "render/render_hooks.h"

namespace KXL {

void LibWire() {
  // The frame asks the movie what it shows.
  RenderHooks render;
  render.MoviePlaying = MoviePlaying;
  render.MovieImagesDraw = MovieImagesDraw;
  render.SubtitlesGet = MovieSubtitlesGet;
  RenderHooksSet(render);
  // The movie follows the deletions of the effect instances it started.
  Effects().InstanceDeleted = SceneMovieInstanceDeleted;
}

}  // namespace KXL
