// The library's main window ("D3D Window"), its message procedure and the
// pause counter that decides whether the main loop runs.
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/display/display_state.h"

namespace KXL {

// Command ids (low word of WM_COMMAND's wParam) the library handles itself;
// no menu item or key sends them, a program may post them.
constexpr WORD kCommandDeviceChange = 40002;      // the "Direct3D Settings" dialog
constexpr WORD kCommandFullscreenToggle = 40003;
constexpr WORD kCommandTimeToggle = 40004;        // stop or start the frame timer
constexpr WORD kCommandSingleStep = 40005;
constexpr WORD kCommandClose = 40006;             // same as the close box

// Creates Direct3D, the window and the device; 0 on success, else the failing
// code (already reported fatally).
HRESULT AppWindowCreate(HINSTANCE instance);
LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT MsgProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// true opens a pause, false closes one (never below zero).
void AppPause(bool pause);
int32_t AppActiveGet();
// Makes the window's style and menu fit `Windowed`.
void WindowStyleApply();
// Draws and presents one frame outside the main loop (WM_PAINT while paused);
// nothing while the device is lost.
void RenderOnce();

}  // namespace KXL
