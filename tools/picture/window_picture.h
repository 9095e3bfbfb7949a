// Pictures of a window as the screen shows it, read from outside (from any
// process on the same display), and their PNG files.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kxpicture {

// A picture: top row first, each pixel 0xXXRRGGBB.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned> pixels;
};

// The client area of `window` as the screen shows it; false when it has no
// area or cannot be read.
bool ClientCapture(HWND window, Picture* picture);

// Writes `picture` to `path` as PNG; false when it cannot be written.
bool PictureSave(const Picture& picture, const std::string& path);

}  // namespace kxpicture
