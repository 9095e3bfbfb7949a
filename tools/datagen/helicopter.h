// movie_sample's helicopter "ヘリ.KXP" (KXP 2006000): a rounded cabin with a
// glass canopy, a tail boom with fins, skids, a four-bladed main rotor and a
// tail rotor, about 17 units long with its skids at y = 0, its nose towards
// -x (the movie's camera sees its side). The rotors are bones of their own,
// turned by motion 0. Platform-free.
#pragma once

#include <cstdint>

#include "support/kxp_writer.h"

namespace datagen {

namespace heli_bone {
constexpr int32_t kBody = 0, kRotor = 1, kTailRotor = 2;
}  // namespace heli_bone

// Motion 0, "ローター": the main rotor turns about the vertical through its
// mast, the tail rotor about its axle across the boom, looping.
kxtest::KxpModel HelicopterModel();

}  // namespace datagen
