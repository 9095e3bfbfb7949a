// toon_sample: two humanoids shaded by the toon ramp, each with its black
// outline, under a light that swings from side to side.
//
// Keys: Esc quits, F1 toggles full screen, F2 anti-aliasing, F3 V-sync, F4
// keeping the processor; F6, F7, F8 and F9 draw every model as OFF, ON, INDEX
// or GROUP. Menu: "終了" asks before quitting, "ホームページ" opens the
// library's home page.
#include <kxlib/kxlib.h>

#include <cmath>
#include <cstdio>

#include "common/sample_frame.h"

using KXL::KX;

const char UserWindowTitle[] = " トゥーンシェーダー";

namespace {

constexpr int32_t kGroup = 4;
constexpr int32_t kModelIds = 256;

// The draw type F6 to F9 select, or -1.
int32_t TypeOfKey(WPARAM key) {
  switch (key) {
    case VK_F6: return 0;  // OFF
    case VK_F7: return 2;  // ON
    case VK_F8: return 3;  // INDEX (stored as ON under toon shading)
    case VK_F9: return 4;  // GROUP
    default: return -1;
  }
}

struct SampleApp {
  KXL::ModelData* Model = nullptr;  // the last model loaded
  float Clock = 0;

  void UserLoad() {
    KX.BackColorSet(128, 128, 128);
    for (int i = 0; i < 2; ++i) {
      char folder[sizeof KX.DataFolder + 16];
      std::snprintf(folder, sizeof folder, "%s/Morvix_2005", KX.DataFolder);
      Model = KXL::ModelGet(KX.ModelLoadDir(folder, "ケルバン.KXP"));
      if (Model) {
        KXL::ModelVBTypeSet(Model, kGroup);
        KXL::ModelImmediateDrawSet(Model, 1);
        KXL::ModelNormalOffsetSet(Model, 2.0f);
      } else {
        KX.LogPrint("Morvix_2005/ケルバン.KXP がないのでモデルなしで続けます。");
      }
      KX.ObjectCreate();
    }
    KX.FrameTimerReset();
  }

  void SampleMsg(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    kxsample::CommonMsg(window, message, wparam, lparam);
    if (message != WM_KEYUP) return;
    if (wparam == VK_F1) {
      KXL::FullscreenToggle();
    } else if (wparam == VK_F2) {
      KX.AntiAliasSet(KX.AntiAlias != 1 ? 1 : 0);
    } else if (wparam == VK_F3) {
      KX.V_SyncSet(KX.V_SyncGet() ? 0 : 1);
    } else if (wparam == VK_F4) {
      KX.CPU_PossessionSet(KX.CPU_PossessionGet() ? 0 : 1);
    }
    const int32_t type = TypeOfKey(wparam);
    if (type < 0) return;
    // Ids without a model are refused by the setter.
    for (int32_t id = 0; id < kModelIds; ++id) KXL::ModelVBTypeSet(KXL::ModelGet(id), type);
  }

  void SampleUpdate() {
    Clock += 0.1f;
    KXL::OBJECT* left = KX.ObjectGet(0);
    KXL::ObjectPosSetXYZ(left, -8, 0, 0);
    KXL::ObjectRotSetXYZ(left, -30, 0, 0);
    KXL::OBJECT* right = KX.ObjectGet(1);
    KXL::ObjectPosSetXYZ(right, 8, 0, 0);
    KXL::ObjectRotSetXYZ(right, 60, 0, 0);
    KX.CameraPosSet(0, 20, -32);
    KX.CameraTargetSet(0, 10, 0);
    KX.LightPosSet(500.0f * std::cos(0.2f * Clock) + 100.0f, 150, -250);
    KX.LightColorSet(1, 1, 1);
    KX.AmbientSet(0.15f, 0.15f, 0.15f);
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
  KX.LibConfig.ToonOn = 1;
  return kxsample::FrameRun(instance, [] { App.UserLoad(); });
}
