/*
 * Runs the samples' common start-up and main loop, and handles the keys and menu commands they
 * share.
 */
#include "common/sample_frame.h"

#include <kxlib/kxlib.h>

namespace kxsample {

int FrameRun(HINSTANCE instance, void (*load)()) {
  KXL::KX.LogWindowCreate();
  KXL::KX.LogPrint("012abcABC漢字もＯＫ！");
  // If the library fails to start, the sample returns -1 before its load runs.
  if (!KXL::KX.LibInit(instance)) {
    KXL::KX.MessageShow("初期化に失敗しました。");
    return -1;
  }
  if (load) load();
  KXL::KX.MainLoop();
  return 0;
}

void CommonMsg(HWND window, UINT message, WPARAM wparam, LPARAM, UINT exit_box_style) {
  if (message == WM_KEYUP && wparam == VK_ESCAPE) {
    SendMessageA(window, WM_CLOSE, 0, 0);
  } else if (message == WM_COMMAND && wparam == 40011) {
    KXL::KX.ShellOpen(KXL::KX.HomePageUrl);  // the one address, recorded by LibInit
  } else if (message == WM_COMMAND && wparam == 40012) {
    if (MessageBoxA(window, "終了しますか？", UserWindowTitle, exit_box_style) == IDYES) {
      SendMessageA(window, WM_CLOSE, 0, 0);
    }
    // Restarts the frame timer after the modal box, whatever the answer.
    KXL::KX.FrameTimerReset();
  }
}

}  // namespace kxsample
