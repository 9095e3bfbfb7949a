// draw2d_sample: opens the library's window and device and clears every
// frame to blue-grey; it draws nothing else yet.
//
// Keys: Esc quits, F1 toggles full screen, F2 toggles anti-aliasing. Menu: "終了" asks before quitting, "ホームページ" opens the
// library's home page.
#include <kxlib/kxlib.h>

#include "common/sample_frame.h"

using KXL::KX;

const char UserWindowTitle[] = " ２Ｄ描画";

namespace {

struct SampleApp {
  float clock = 0;

  void UserLoad() {
    KX.BackColorSet(64, 64, 128);
    KX.FrameTimerReset();
  }

  void SampleMsg(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    kxsample::CommonMsg(window, message, wparam, lparam);
    if (message == WM_KEYUP && wparam == VK_F1) {
      KXL::FullscreenToggle();
    } else if (message == WM_KEYUP && wparam == VK_F2) {
      KX.AntiAliasSet(KX.AntiAlias != 1 ? 1 : 0);
    }
  }

  void SampleUpdate() { clock += 0.1f; }

  void SampleDraw() {}
};

SampleApp App;

}  // namespace

LRESULT UserMsgProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  App.SampleMsg(window, message, wparam, lparam);
  return 0;
}
void UserUpdate() { App.SampleUpdate(); }
void UserDraw() { App.SampleDraw(); }

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return kxsample::FrameRun(instance, [] { App.UserLoad(); });
}
