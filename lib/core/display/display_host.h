// What the window and the device ask of the layers above them: the frame to
// draw, whether the window may close or the device be made anew now, and who
// sees the window's messages first. The library's start-up fills the record;
// until then every entry is null: a frame is the back buffer cleared to
// black, the window closes and the device changes when asked, and no one
// sees its messages before the library.
#pragma once

#include <windows.h>

namespace KXL {

struct DisplayHost {
  // Draws one frame into the back buffer; the caller presents it.
  void (*FrameRender)() = nullptr;
  // True while a frame is being drawn: a repaint then starts no second one.
  bool (*FrameRendering)() = nullptr;
  // False while the window must not close yet; the close is asked again.
  bool (*CloseAllowed)() = nullptr;
  // False while the device must not be replaced by a new one yet: what
  // lives on it is released with it, and work above may still be making
  // such objects. The change is asked again.
  bool (*DeviceChangeAllowed)() = nullptr;
  // Sees every message of the main window before the library handles it
  // (its result is not used).
  LRESULT (*MessageObserve)(HWND, UINT, WPARAM, LPARAM) = nullptr;
};

void DisplayHostSet(const DisplayHost& host);

// The entries as the display calls them, with the defaults above.
void HostFrameRender();
bool HostFrameRendering();
bool HostCloseAllowed();
bool HostDeviceChangeAllowed();
void HostMessageObserve(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace KXL
