// The content of movie_sample: the movie "ヘリ離陸.KXV" with the model, bone
// mesh, effect, images and sounds it names, written into
// "Movie_リアルタイムムービー_KXV\ヘリ離陸" below the working directory (the
// sample's data folder).
#pragma once

#include <cstdint>

namespace datagen {

// The title image the smoke run looks for, at (640, 100) from movie frame 10
// to the end.
constexpr uint32_t kMovieTitleColour = 0xe0b020;
constexpr int32_t kMovieLength = 300;

bool MovieContentWrite();

}  // namespace datagen
