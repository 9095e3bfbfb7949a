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

// How long UncoveredCapture waits at most, in milliseconds. A picture holds
// the display's turn for at most uncover_ms + put_back_ms and the copy.
struct CaptureLimits {
  // For the pictures of other windows on the display (other threads or
  // processes) that are being taken, and for the one that comes before.
  DWORD turn_ms = 60000;
  // For the window to be raised over its covers and to draw after that, all
  // raises together: a sample draws its frames well within it even on a
  // loaded machine.
  DWORD uncover_ms = 20000;
  // For a raise still under way to land, and then for the windows that were
  // over it to be put back.
  DWORD put_back_ms = 20000;
};

// The turn of the pictures on one display (the calling thread's desktop),
// shared by the threads of every process there. UncoveredCapture holds it
// from its first look at the stacking to the end of its put-back, so that no
// other picture's raise or put-back comes between; whatever else lifts
// windows off others for a moment should hold it too. A turn whose holder
// ended without giving it back (its process killed) is free.
class DisplayTurn {
 public:
  DisplayTurn();
  ~DisplayTurn();  // gives the turn back
  DisplayTurn(const DisplayTurn&) = delete;
  DisplayTurn& operator=(const DisplayTurn&) = delete;

  // Waits up to `ms` for the turn; false, with the reason in `why`, when it
  // did not come.
  bool Take(DWORD ms, std::string* why);

 private:
  HANDLE mutex_;
  bool held_ = false;
};

// The client area of `window` as it draws it, whatever lies over it on the
// screen: the window is raised (without being activated) over the windows
// that cover it, and put back under them once it has been read, so that the
// stacking the user sees is as before. Windows that do not cover it stay
// where they are. A window that comes over it meanwhile (a program opens one,
// or the system activates one when another program's window closes) is
// lifted off too, a few times at most, and stays on top afterwards.
//
// Pictures on one display take turns (DisplayTurn).
//
// False, with the reason in `why` and `picture` empty, when there is no
// picture: the turn did not come; the window stays covered (a topmost window
// of another program over it, or windows that keep coming); its program does
// not take the raise or answer in time; or the windows over it could not all
// be put back (`why` names the first that could not). A picture that was read
// is dropped in that last case too: false always means that something went
// wrong, and a caller that keeps pictures only on true keeps none of a screen
// it left changed. When the raise has not landed by the end of the put-back
// time, nothing is put back (the raise may land at any moment, and would then
// lift the window over the windows just put back) and `why` says so.
bool UncoveredCapture(HWND window, Picture* picture, std::string* why, const CaptureLimits& limits = {});

// The file name of the program that made `window`, without its folder; empty
// when it cannot be told.
std::string ProgramOf(HWND window);

// Writes `picture` to `path` as PNG; false when it cannot be written.
bool PictureSave(const Picture& picture, const std::string& path);

}  // namespace kxpicture
