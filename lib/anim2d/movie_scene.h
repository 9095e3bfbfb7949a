// The library's movie: the one MoviePlayer of the scene and the host that
// connects it to the library's tables, files, sounds and camera. Main thread.
#pragma once

#include <cstdint>
#include "anim2d/movie_player.h"
#include "kxlib/math.h"

namespace KXL {

// The scene's movie player, made on first use; it follows the deletions of
// effect instances.
MoviePlayer& SceneMovie();

// The texture id of image track `track`.
int32_t MovieImageTexture(int32_t track);

}  // namespace KXL
