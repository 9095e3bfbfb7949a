/*
 * Turns a playing movie's shown image tracks into textured overlay quads. Each track's texture is
 * looked up, its size gives the quad's corners, and the track's current values place, turn, scale
 * and tint them.
 */
#include "movie/movie_overlay.h"

#include <algorithm>

#include "core/base/format_read.h"
#include "movie/movie_frame.h"
#include "movie/movie_keys.h"

namespace KXL {

void MovieImageQuadsBuild(const Movie& movie, const std::function<int32_t(int32_t)>& image_texture,
                          const TextureLookup& textures, std::vector<OverlayQuad>* out) {
  if (movie.State != kMoviePlaying) return;
  // Limited by the track vector too, so a track count above the tracks held reads none past the
  // end.
  const int32_t count = std::min(movie.TrackCount, int32_t(movie.Tracks.size()));
  const MathApi math;
  for (int32_t i = 0; i < count; ++i) {
    const MovieTrack& track = movie.Tracks[size_t(i)];
    if (track.Kind != kMovieImage || track.File.empty() || !MovieImageShown(track)) continue;
    OverlayQuad quad;
    float width = 0.0f, height = 0.0f;
    if (!textures(image_texture(i), &quad.Texture, &width, &height)) continue;
    const MovieTrackValues v = MovieTrackCurrentValues(track);
    Mat4 m;
    math.Mat_EulerSRT(&m, v.Position.x, v.Position.y, 0.0f, 0.0f, 0.0f, -v.Rotation.z, v.Scale.x,
                      v.Scale.y, 0.0f);
    const float hw = width * 0.5f, hh = height * 0.5f;
    // Corners run around the quad: a 64 by 32 texture gives x of -32, 32, 32, -32 and y of -16,
    // -16, 16, 16.
    const float cx[4] = {-hw, hw, hw, -hw}, cy[4] = {-hh, -hh, hh, hh};
    for (int c = 0; c < 4; ++c) {
      Vec3 p;
      math.Vec3_Transform(&p, cx[c], cy[c], 0.0f, m);
      quad.X[c] = TruncateToInt(p.x);
      quad.Y[c] = TruncateToInt(p.y);
    }
    // A value of 300.7 becomes 255 and -3 becomes 0.
    auto channel = [](float value) { return std::clamp(TruncateToInt(value), int32_t(0), int32_t(255)); };
    quad.Colour = ColourPack(channel(v.Colour.r), channel(v.Colour.g), channel(v.Colour.b), channel(v.Colour.a));
    quad.BlendType = kBlendUnchanged;
    out->push_back(quad);
  }
}

}  // namespace KXL
