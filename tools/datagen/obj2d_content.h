// The content of obj2d_sample (also loaded by movie_sample): two KXA 2D
// objects with their images, written into "2D\KXA_オブジェクト" below the
// working directory.
#pragma once

#include <cstdint>

namespace datagen {

// Colours the smoke run looks for: the root square of "2004.KXA" and the
// parent part of "親子.KXA", each under its object's position.
constexpr uint32_t kObj2dRootColour = 0x28a0dc;
constexpr uint32_t kObj2dParentColour = 0xdc3c3c;

bool Obj2dContentWrite();

}  // namespace datagen
