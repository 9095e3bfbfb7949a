#include "common/sample_frame.h"

#include <kxlib/kxlib.h>

namespace kxsample {

int FrameRun(HINSTANCE instance, void (*load)()) {
  KXL::KX.LogWindowCreate();
  KXL::KX.LogPrint("012abcABC漢字もＯＫ！");
  if (!KXL::KX.LibInit(instance)) {
    KXL::KX.MessageShow("初期化に失敗しました。");
    return -1;
  }
  if (load) load();
  KXL::KX.MainLoop();
  return 0;
}

}  // namespace kxsample
