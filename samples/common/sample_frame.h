// The frame every sample program shares: the course of WinMain from the log
// window to the main loop, and the keys and menu commands all programs handle
// alike.
#pragma once

#include <windows.h>

namespace kxsample {

// WinMain after the program has set its LibConfig fields: opens the log
// window with its first line, starts the library, runs `load` (the program's
// UserLoad and any loop settings), then the main loop. Returns the process
// exit code: 0 when the main loop ends, -1 when the library cannot start (the
// player is told by the box "初期化に失敗しました。", and `load` never runs).
int FrameRun(HINSTANCE instance, void (*load)());

// What every program does with its window's messages, called first by its
// message handler: Esc (on release) closes the program, the menu command
// 40011 opens the library's home page, and 40012 asks "終了しますか？" (a box
// of `exit_box_style`) and closes on Yes.
void CommonMsg(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT exit_box_style = MB_YESNO);

}  // namespace kxsample
