/*
 * Finds where a frame falls among a track's keys and blends the key channels there along
 * Catmull-Rom curves. MovieTrackKeyFind yields the segment and fraction, MovieTrackInterpolate
 * turns a key index and fraction into values from four neighbour keys, and MovieTrackCurrentValues
 * feeds it the position last stored on the track.
 */
#include "movie/movie_keys.h"

#include <algorithm>

#include "core/base/key_interpolation.h"

namespace KXL {

namespace {

Vec3 Curve(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, float t) {
  return Vec3{CatmullRom(p0.x, p1.x, p2.x, p3.x, t), CatmullRom(p0.y, p1.y, p2.y, p3.y, t),
              CatmullRom(p0.z, p1.z, p2.z, p3.z, t)};
}

}  // namespace

MovieKeyPosition MovieTrackKeyFind(const MovieTrack& track, int32_t frame) {
  const int32_t count = int32_t(track.Keys.size());
  if (count == 0) return MovieKeyPosition{-1, -1, 0.0f};
  const MovieKey* keys = track.Keys.data();
  // Both start at the last key, so a frame in no segment rests there: keys at 0, 10, 20 and frame
  // 25 give current = next = 2.
  int32_t current = count - 1, next = count - 1;
  for (int32_t i = 0; i + 1 < count; ++i) {
    if (keys[i].Frame <= frame && frame < keys[i + 1].Frame) {
      current = i;
      next = i + 1;
      break;
    }
  }
  // Differences in 64 bits: key frames are any int32 the file held.
  const int64_t span = int64_t(keys[next].Frame) - keys[current].Frame;
  float fraction = 0.0f;
  // A zero span leaves the fraction at 0 instead of dividing by zero; keys at 0 and 10 with frame
  // 5 give 0.5.
  if (span != 0) fraction = float(int64_t(frame) - keys[current].Frame) / float(span);
  return MovieKeyPosition{current, next, fraction};
}

MovieTrackValues MovieTrackInterpolate(const MovieTrack& track, int32_t key, float t) {
  MovieTrackValues v;
  const int32_t count = int32_t(track.Keys.size());
  if (count == 0) return v;
  const int32_t last = count - 1;
  const int32_t k = std::clamp(key, 0, last);
  // Neighbours clamp at both ends: with three keys and k = 2, k2 and k3 are both key 2.
  const MovieKey& k0 = track.Keys[size_t(std::max(k - 1, 0))];
  const MovieKey& k1 = track.Keys[size_t(k)];
  const MovieKey& k2 = track.Keys[size_t(std::min(k + 1, last))];
  const MovieKey& k3 = track.Keys[size_t(std::min(k + 2, last))];
  v.Position = Curve(k0.Position, k1.Position, k2.Position, k3.Position, t);
  v.Target = Curve(k0.Target, k1.Target, k2.Target, k3.Target, t);
  v.Rotation = Curve(k0.Rotation, k1.Rotation, k2.Rotation, k3.Rotation, t);
  v.Scale = Curve(k0.Scale, k1.Scale, k2.Scale, k3.Scale, t);
  const MovieColour &c0 = k0.Colour, &c1 = k1.Colour, &c2 = k2.Colour, &c3 = k3.Colour;
  // Colour is interpolated unclamped, so the curve may overshoot 0..255.
  v.Colour = MovieColour{CatmullRom(c0.r, c1.r, c2.r, c3.r, t), CatmullRom(c0.g, c1.g, c2.g, c3.g, t),
                         CatmullRom(c0.b, c1.b, c2.b, c3.b, t), CatmullRom(c0.a, c1.a, c2.a, c3.a, t)};
  return v;
}

MovieTrackValues MovieTrackCurrentValues(const MovieTrack& track) {
  return MovieTrackInterpolate(track, track.CurrentKey, track.Fraction);
}

}  // namespace KXL
