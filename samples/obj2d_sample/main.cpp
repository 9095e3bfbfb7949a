// obj2d_sample: 2D model objects loaded from KXA files, posed and animated by
// the library every pass, under the frame rate.
//
// Keys: Esc quits, F1 toggles full screen, F2 toggles anti-aliasing. Menu:
// "終了" asks before quitting, "ホームページ" opens the library's home page.
#include <kxlib/kxlib.h>

#include "common/sample_frame.h"

using KXL::KX;

const char UserWindowTitle[] = " ２Ｄモデル オブジェクト";

namespace {

struct SampleApp {
  void UserLoad() {
    KX.BackColorSet(128, 128, 128);
    KX.Obj2_Load("2D/KXA_オブジェクト", "2004.KXA");
    KX.Obj2_Load("2D/KXA_オブジェクト", "親子.KXA");
    KX.Obj2_Load("2D/KXA_オブジェクト", "親子.KXA");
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

  void SampleUpdate() {
    KXL::Obj2_PosSet(KX.Obj2_Get(0), 960, 360);
    KXL::Obj2_PosSet(KX.Obj2_Get(1), 300, 350);
    KXL::Obj2_PosSet(KX.Obj2_Get(2), 500, 200);
  }

  void SampleDraw() { KX.TextDraw(5, 5, "%dFPS", KX.FpsGet()); }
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
