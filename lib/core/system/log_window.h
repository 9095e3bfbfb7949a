// The log window's handles and line count, for the code and tests that look
// at the log window itself. Writing goes through KX.LogPrint only.
#pragma once

#include <windows.h>

#include <cstdint>

namespace KXL {

// Window procedure of the class "LogWin".
LRESULT CALLBACK LogWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Null until KX.LogWindowCreate made them; they stay set after the user
// closed the log window.
HWND LogWindowHandle();
HWND LogListBoxHandle();
// Lines added to the list box so far.
int32_t LogLineCount();

}  // namespace KXL
