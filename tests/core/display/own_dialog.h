// Finding this process's "Direct3D Settings" dialog (other test programs may
// show theirs on the same desktop at the same time) and acting on it from
// another thread while the main thread runs it modally.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstring>
#include <thread>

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

// The cascade runs through posted notifications; it has reached its end when
// the last list (presentation intervals) is filled. Then a little longer, for
// the notifications still queued behind it.
inline void CascadeSettle(HWND dialog) {
  for (int i = 0; i < 100 && SendDlgItemMessageA(dialog, 1010, CB_GETCOUNT, 0, 0) <= 0; ++i) Sleep(20);
  Sleep(100);
}

// Another vertex processing than the one in force: the settings dialog can
// then only apply its choice on a new device.
inline void ChooseOtherVertexProcessingThenOk(HWND dialog) {
  HWND combo = GetDlgItem(dialog, 1009);
  const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
  if (count > 1) {
    const LRESULT current = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>((current + 1) % count), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1009, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    CascadeSettle(dialog);
  }
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

// Acts on the dialog once this process shows it (looking for five seconds),
// after its cascade has settled.
class DialogDriver {
 public:
  explicit DialogDriver(void (*act)(HWND dialog))
      : thread_([this, act] {
          for (int i = 0; i < 250 && !found_; ++i) {
            HWND dialog = OwnSettingsDialog();
            if (dialog) {
              found_ = true;
              CascadeSettle(dialog);
              act(dialog);
              return;
            }
            Sleep(20);
          }
        }) {}
  ~DialogDriver() { thread_.join(); }
  bool Found() const { return found_; }

 private:
  std::atomic<bool> found_{false};
  std::thread thread_;
};

}  // namespace kxtest
