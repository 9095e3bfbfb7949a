// Finding this process's "Direct3D Settings" dialog: other test programs may
// show theirs on the same desktop at the same time.
#pragma once

#include <windows.h>

#include <cstring>

namespace kxtest {

inline BOOL CALLBACK OwnSettingsDialogMatch(HWND hwnd, LPARAM param) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  char title[64] = {}, cls[16] = {};
  GetWindowTextA(hwnd, title, sizeof title);
  GetClassNameA(hwnd, cls, sizeof cls);
  if (pid == GetCurrentProcessId() && std::strcmp(cls, "#32770") == 0 &&
      std::strcmp(title, "Direct3D Settings") == 0) {
    *reinterpret_cast<HWND*>(param) = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The dialog, or null while this process shows none.
inline HWND OwnSettingsDialog() {
  HWND found = nullptr;
  EnumWindows(OwnSettingsDialogMatch, reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace kxtest
