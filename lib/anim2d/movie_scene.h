// The library's movie: the one MoviePlayer of the scene and the host that
// connects it to the library's tables, files, sounds and camera. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "anim2d/movie_player.h"
#include "kxlib/math.h"

namespace KXL {

// The 3D objects a movie's tracks place its models with, handed in by the
// layer that owns the scene's object table. An unset entry means the movie
// gets no object (-1) and places none; the models themselves come from the
// model store.
struct MovieObjectHooks {
  std::function<int32_t()> ObjectCreate;
  std::function<void(int32_t object)> ObjectRelease;
  // The object shows `model` and is marked as the movie's.
  std::function<void(int32_t object, int32_t model)> ObjectModelSet;
  std::function<void(int32_t object, const Vec3& position, const Vec3& rotation, const Vec3& scale)>
      ObjectPlace;
};
MovieObjectHooks& MovieObjects();

// The scene's movie player, made on first use; it follows the deletions of
// effect instances.
MoviePlayer& SceneMovie();

// The texture id of image track `track`.
int32_t MovieImageTexture(int32_t track);

}  // namespace KXL
