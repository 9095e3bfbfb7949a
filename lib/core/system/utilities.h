// Module values written by the file, light and text setters of KX.
#pragma once

#include <cstdint>

namespace KXL {

// Colour r, g, b, a (0-255) that TextDraw gives each new screen-text entry;
// white until TextColorSet.
extern int32_t TextColor[4];
// The level FadeLevelSet stored last; -1 until its first call.
extern float LastFadeLevel;
// Set by FileNameSet; at most 255 bytes and a terminating zero.
extern char CurrentFileName[256];

// The WinVer class of the running system (0 when it cannot be had).
int32_t WinVerGet();

}  // namespace KXL
