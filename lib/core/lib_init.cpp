// LibInit: turns the statically constructed library into a running one.
#include "kxlib/hooks.h"
#include "kxlib/kx.h"

#include "app_window.h"

namespace KXL {

bool KXLib::LibInit(HINSTANCE instance) {
  LogPrint("KXライブラリ %s", VersionGet());
  AnimationStop = 0;
  WindowStateReset();
  AppPause(true);  // the loop stays paused until the window exists
  WindowTitle = UserWindowTitle;
  if (FAILED(AppWindowCreate(instance))) return false;
  InstanceHandle = instance;
  return true;
}

}  // namespace KXL
