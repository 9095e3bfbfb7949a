// vbtype_sample: one model drawn by each of the library's draw types in turn,
// with the frame rate and the model's polygon count, so the types can be
// compared. The loop runs without V-sync and keeps the processor, one update
// per pass, so the frame rate measures the draw type.
//
// Keys: Esc quits, 1 to 6 (also on the numeric keypad) select OFF, CPU, ON,
// INDEX, GROUP and HLSL. Menu: "終了" asks before quitting, "ホームページ"
// opens the library's home page.
#include <kxlib/kxlib.h>

#include "common/sample_frame.h"

using KXL::KX;

const char UserWindowTitle[] = " VB描画タイプ";

namespace {

constexpr const char* kTypeLines[6] = {"現在 -> 1:OFF",   "現在 -> 2:CPU",   "現在 -> 3:ON",
                                       "現在 -> 4:INDEX", "現在 -> 5:GROUP", "現在 -> 6:HLSL"};

// The draw type a key selects (0 to 5), or -1. The keypad's keys count from
// their own first code: 97 is keypad 1.
int32_t TypeOfKey(WPARAM key) {
  if (key >= '1' && key <= '6') return int32_t(key - '1');
  if (key >= VK_NUMPAD1 && key <= VK_NUMPAD6) return int32_t(key - VK_NUMPAD1);
  return -1;
}

struct SampleApp {
  KXL::ModelData* Model = nullptr;
  int32_t Type = 0;

  void UserLoad() {
    KX.BackColorSet(128, 128, 128);
    KX.DirSet("Morvix_2006");
    Model = KXL::ModelGet(KX.ModelLoad("woman.KXP"));
    if (Model) {
      KXL::ModelVBTypeSet(Model, Type);
      KXL::ModelMotionSet(Model, 0);
    } else {
      // Without the file the program still runs, showing no model and 0
      // polygons.
      KX.LogPrint("Morvix_2006/woman.KXP がないのでモデルなしで続けます。");
    }
    KX.ObjectCreate();
    KX.DirSet("../");
    KX.FrameTimerReset();
  }

  void SampleMsg(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    kxsample::CommonMsg(window, message, wparam, lparam);
    const int32_t type = message == WM_KEYUP ? TypeOfKey(wparam) : -1;
    if (type >= 0) {
      Type = type;
      KXL::ModelVBTypeSet(Model, Type);
    }
  }

  void SampleUpdate() {
    KXL::OBJECT* object = KX.ObjectGet(0);
    KXL::ObjectPosSet(object, {0, 0, 0});
    KXL::ObjectRotSet(object, {0, 0, 0});
    KX.CameraPosSet(0, 15, -32);
    KX.CameraTargetSet(0, 10, 0);
    KX.LightPosSet(0, 20, -32);
    KX.LightColorSet(1, 1, 1);
    KX.AmbientSet(0.15f, 0.15f, 0.15f);
  }

  void SampleDraw() {
    KX.TextDraw(5, 5, "%dFPS　%dポリゴン", KX.FpsGet(), int(KXL::ModelFaceCountGet(Model)));
    KX.TextDraw(5, 30, "VB_TYPE  1:OFF  2:CPU  3:ON  4:INDEX  5:GROUP  6:HLSL");
    if (Model) KX.TextDraw(5, 55, "%s", kTypeLines[Type]);
  }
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
  return kxsample::FrameRun(instance, [] {
    App.UserLoad();
    KX.V_SyncSet(0);
    KX.CPU_PossessionSet(1);
  });
}
