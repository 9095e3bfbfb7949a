// What the overlay pass draws of the movie: its image tracks as the overlay's
// textured quads. Platform-free.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "anim2d/overlay_build.h"
#include "movie/movie_records.h"

namespace KXL {

// The quads of a playing movie's shown image tracks, in track order: the
// texture of track i (texture id `image_texture(i)`) at its own size, centred
// on the track's position, turned by its rotation z, scaled by its scale x
// and y and tinted by its colour (each channel truncated and clamped to
// 0..255). Nothing while the movie is not playing; a track without a file,
// a texture or a shown current key draws nothing.
void MovieImageQuadsBuild(const Movie& movie, const std::function<int32_t(int32_t)>& image_texture,
                          const TextureLookup& textures, std::vector<OverlayQuad>* out);

}  // namespace KXL
