// The content of movie_sample: the movie "ヘリ離陸.KXV" with the model, bone
// mesh, effect, images and sounds it names, written into
// "Movie_リアルタイムムービー_KXV\ヘリ離陸" below the working directory (the
// sample's data folder).
#pragma once

#include <cstdint>

namespace datagen {

// The title image, shown centred at (640, 100) from movie frame 10 to the
// end: its ground has this colour, which the smoke run looks for left of the
// title's text.
constexpr uint32_t kMovieTitleColour = 0xe0b020;
constexpr int kMovieTitleWidth = 256, kMovieTitleHeight = 64;
constexpr int32_t kMovieLength = 300;

bool MovieContentWrite();

}  // namespace datagen
