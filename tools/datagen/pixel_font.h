// A 5 x 7 pixel font of capital letters, digits and a few signs, for the
// texts the generator draws into its pictures (titles). Platform-free.
#pragma once

#include <cstdint>
#include <string>

namespace datagen {

// Whether the glyph of `c` has ink at column x (0..4), row y (0..6); false
// for characters the font has no glyph for (they draw as spaces).
bool GlyphInk(char c, int x, int y);

// Width in pixels of `text` drawn at `scale` pixels per font pixel, one
// font pixel between characters.
int TextWidth(const std::string& text, int scale);

// Whether `text`, drawn at `scale` with its top left corner at (0, 0), has
// ink at pixel (x, y).
bool TextInk(const std::string& text, int scale, int x, int y);

}  // namespace datagen
