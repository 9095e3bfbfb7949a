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

// The client area of `window` as it draws it, whatever lies over it on the
// screen: the window is first raised (without being activated) over the
// windows that cover it, and put back under them once it has been read, so
// that the stacking the user sees is as before. A window that stays covered
// (a topmost window of another program over it) or whose program does not
// answer within 20 seconds gives no picture: false, with the reason in `why`.
bool UncoveredCapture(HWND window, Picture* picture, std::string* why);

// The file name of the program that made `window`, without its folder; empty
// when it cannot be told.
std::string ProgramOf(HWND window);

// Writes `picture` to `path` as PNG; false when it cannot be written.
bool PictureSave(const Picture& picture, const std::string& path);

}  // namespace kxpicture
