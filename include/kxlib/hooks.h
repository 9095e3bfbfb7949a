// What a program supplies to the library, under these exact names.
#pragma once

#include <windows.h>

// Every message of the main window, before the library's own handling; the
// result is ignored.
LRESULT UserMsgProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Once per whole update credit (60 a second while V-sync is on).
void UserUpdate();
// Once per drawn frame, inside the 2D overlay pass.
void UserDraw();
// The program's window caption, also the title of the library's message boxes.
extern const char UserWindowTitle[];
