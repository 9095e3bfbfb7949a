// The library's movie: the one MoviePlayer of the scene and the host that
// connects it to the library's tables, files, sounds and camera. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "anim2d/movie_player.h"
#include "kxlib/math.h"

namespace KXL {

// The 3D side a movie drives (3D objects, model slots, model loads and
// motions), handed in by the model layer that owns those tables. An unset
// entry means the movie gets no object or model (-1) and drives none.
struct MovieModelHooks {
  std::function<int32_t()> ObjectCreate;
  std::function<void(int32_t object)> ObjectRelease;
  // The object shows `model` and is marked as the movie's.
  std::function<void(int32_t object, int32_t model)> ObjectModelSet;
  std::function<void(int32_t object, const Vec3& position, const Vec3& rotation, const Vec3& scale)>
      ObjectPlace;
  std::function<int32_t()> ModelReserve;
  std::function<void(int32_t model)> ModelDelete;
  // Loads a model file of the working directory and waits for it; id or -1.
  std::function<int32_t(const char* file)> ModelLoad;
  std::function<void(int32_t model, int32_t shadow)> ModelSetup;
  std::function<bool(int32_t model, int32_t frame, int32_t motion, uint8_t shown)> ModelApply;
  std::function<std::vector<int32_t>(int32_t model)> ModelMotionFrames;
};
MovieModelHooks& MovieModels();

// The scene's movie player, made on first use; it follows the deletions of
// effect instances.
MoviePlayer& SceneMovie();

// The texture id of image track `track`.
int32_t MovieImageTexture(int32_t track);

}  // namespace KXL
