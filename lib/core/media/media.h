// Media playback in an MCI window, a child of the main window sized to it.
// The window belongs to the main thread; its mode notifications reach the
// main window's message procedure, which hands them to `MediaStopCheck`.
#pragma once

#include <windows.h>

#include <cstdint>

namespace KXL {

constexpr size_t kMediaFileBytes = 260;

extern HWND MediaWindow;               // null while no media window exists
extern char MediaFile[kMediaFileBytes];  // last name played; kept after a stop
extern uint8_t MediaPlaying;           // 1 from a successful MediaPlay until MediaStop
// 1 while the current file's extension is exactly "AVI", "MPG", "WMV" or
// "ASX". Others ask MediaVideoPlaying.
extern uint8_t MediaVideo;
extern uint8_t MediaLoop;              // loop argument of the last successful MediaPlay

// True while a video plays in the media window: the main loop, the
// presentation and the animation update then stop.
inline bool MediaVideoPlaying() { return MediaVideo != 0; }

// The media-stop check of the main window's message procedure, for every
// message after its own handling: when the media window reports the stopped
// mode (MCIWNDM_NOTIFYMODE with MCI_MODE_STOP) the file starts again if it
// loops, else the window is closed. Notifications that the library causes
// itself while it starts or stops a file, and those of windows it already
// closed, are ignored.
void MediaStopCheck(UINT message, WPARAM wparam, LPARAM lparam);

// Moves the media window, if any, to (0, 0) with the given size, repainting.
void MediaWindowResize(int32_t width, int32_t height);

}  // namespace KXL
