// Key search of the keyed animations (2D objects, bone meshes, particle
// effects, model bones and tracks): which key is current at a frame, how far the frame is towards the
// next one, and which keys are the neighbours of the interpolation.
// Platform-free; every key type has an int32 `Frame`.
#pragma once

#include <cstdint>

namespace KXL {

// Frames are int32 read from files; their differences are taken in 64 bits so
// that extreme values cannot overflow.
inline float FrameRatio(int64_t distance, int64_t span) {
  if (span <= 0) return 0.0f;
  return static_cast<float>(distance) / static_cast<float>(span);
}

// The looping search of 2D objects and bone meshes over `count` keys in a
// motion of `frame_count` frames: the last key at or before `frame`; before
// the first key, or on the last one, the segment runs from the last key over
// the motion end to the first key. Fewer than two keys give key 0 and 0. A
// segment of no length (or one that wraps backwards) gives a fraction of 0.
template <typename Key>
void WrappedKeyFind(const Key* keys, int32_t count, int32_t frame, int32_t frame_count,
                    int32_t* key, float* fraction) {
  if (count < 2) {
    *key = 0;
    *fraction = 0.0f;
    return;
  }
  // The last key at or before the frame is the first one from the end.
  int32_t current = 0;
  for (int32_t i = count - 1; i >= 0; --i) {
    if (keys[i].Frame <= frame) {
      current = i;
      break;
    }
  }
  const int64_t first = keys[0].Frame, last = keys[count - 1].Frame;
  if (frame < first || current == count - 1) {
    const int64_t span = int64_t(frame_count) - last + first;
    const int64_t distance = frame < first ? int64_t(frame_count) - last + frame : frame - last;
    *key = count - 1;
    *fraction = FrameRatio(distance, span);
    return;
  }
  *key = current;
  *fraction = FrameRatio(int64_t(frame) - keys[current].Frame,
                         int64_t(keys[current + 1].Frame) - keys[current].Frame);
}

// The neighbours of key k among `count` keys, for a Catmull-Rom segment from
// k to Next.
struct KeyNeighbours {
  int32_t Previous, Next, AfterNext;
};

// Looping neighbours: before the first key comes the last, after the last the
// first. `k` must be in 0..count-1.
inline KeyNeighbours WrappedNeighbours(int32_t k, int32_t count) {
  KeyNeighbours n;
  n.Previous = k == 0 ? count - 1 : k - 1;
  n.Next = k + 1 == count ? 0 : k + 1;
  n.AfterNext = n.Next + 1 == count ? 0 : n.Next + 1;
  return n;
}

// Held neighbours: the end keys stand for the keys beyond them. `k` must be
// in 0..count-1.
inline KeyNeighbours ClampedNeighbours(int32_t k, int32_t count) {
  KeyNeighbours n;
  n.Previous = k > 0 ? k - 1 : 0;
  n.Next = k + 1 < count ? k + 1 : count - 1;
  n.AfterNext = n.Next + 1 < count ? n.Next + 1 : count - 1;
  return n;
}

// The segment search of particle effects: the first key i below count - 1
// with f(i) <= frame < f(i + 1) is current and i + 1 next; outside every
// segment both are the last key and the ratio is 0. With no key both are -1:
// such a part has no key to show or emit by.
template <typename Key>
void SegmentKeyFind(const Key* keys, int32_t count, int32_t frame, int32_t* current, int32_t* next,
                    float* ratio) {
  if (count <= 0) {
    *current = *next = -1;
    *ratio = 0.0f;
    return;
  }
  int32_t c = count - 1, n = count - 1;
  for (int32_t i = 0; i + 1 < count; ++i) {
    if (keys[i].Frame <= frame && frame < keys[i + 1].Frame) {
      c = i;
      n = i + 1;
      break;
    }
  }
  *current = c;
  *next = n;
  *ratio = FrameRatio(int64_t(frame) - keys[c].Frame, int64_t(keys[n].Frame) - keys[c].Frame);
}

}  // namespace KXL
