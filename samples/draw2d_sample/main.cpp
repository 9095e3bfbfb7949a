// draw2d_sample: the immediate 2D drawing over a blue-grey background: three
// textures drawn plain, tinted and pulsing translucent, on free corners, by a
// texel rectangle and rotated, then random points, a line, a triangle, a quad
// and a box outline.
//
// Keys: Esc quits, F1 toggles full screen, F2 toggles anti-aliasing. Menu:
// "終了" asks before quitting, "ホームページ" opens the library's home page.
#include <kxlib/kxlib.h>

#include <cmath>

#include "common/sample_frame.h"

using KXL::KX;

const char UserWindowTitle[] = " ２Ｄ描画";

namespace {

struct SampleApp {
  float clock = 0;

  void UserLoad() {
    KX.BackColorSet(64, 64, 128);
    KX.TextureIdTable[0].TextureSlotLoad("KX.bmp");
    KX.TextureIdTable[1].TextureSlotLoad("moyou1.bmp");
    KX.TextureIdTable[2].TextureSlotLoad("tex.jpg");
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

  void SampleDraw() {
    const KXL::TextureIdCell& t0 = KX.TextureIdTable[0];
    const KXL::TextureIdCell& t1 = KX.TextureIdTable[1];
    const KXL::TextureIdCell& t2 = KX.TextureIdTable[2];
    const float s = std::sin(clock);
    const float c = std::cos(clock);
    const int alpha = 130 - static_cast<int>(s * -120);  // pulses between 10 and 250

    KX.TextDraw(5, 5, "%dFPS", KX.FpsGet());

    // Textures at their pixel size, then tinted.
    t0.TexDraw(200, 200);
    t1.TexDraw(300, 200);
    t2.TexDraw(400, 200);
    t1.TexDrawColor(150, 220, 0, 255, 255, 255);
    t2.TexDrawColor(250, 220, 255, 255, 255, alpha);
    t0.TexDrawColor(350, 220, 255, 255, 255, alpha);

    // On free corners, a texel sub-rectangle, and turning.
    const int cc = static_cast<int>(c * -50);
    const int ss = static_cast<int>(s * -50);
    t2.TexDrawQuad(100 - ss, 300, 264, 300 - cc, 264 - ss, 464, 100, 464 - cc, 255, 255, 255, alpha);
    t2.TexDrawUV(320 + 8 * s, 300, 400, 300 + 8 * c, 400 + 8 * s, 400, 320, 400 + 8 * c,
                 32 + 16 * s, 0, 72 + 16 * s, 0, 72 + 16 * s, 31, 32 + 16 * s, 31, 255, 255, 255, 255);
    t0.TexDrawRotate(480, 360, clock * 10, 255, 255, 255, 255);

    // Untextured primitives.
    KX.TextureStageSet(-1);
    for (int i = 0; i < 100; ++i) {
      KX.PointDraw(580 + KX.RandomIntGet(50), 100 + KX.RandomIntGet(50), KX.RandomIntGet(255),
                   KX.RandomIntGet(255), KX.RandomIntGet(255), 255, 0, 0);
    }
    KX.LineDraw(545, 100, 255, 255, 0, 255, 0, 0, 630, 70, 127, 255, 255, 255, 0, 0);
    KX.TriangleDraw(550, 30, 255, 0, 0, 255, 0, 0, 575, 80, 0, 255, 0, 255, 0, 0, 525, 80, 0, 0, 255,
                    255, 0, 0);
    KX.QuadDraw(580, 10, 255, 0, 0, 255, 0, 0, 630, 10, 128, 0, 128, 255, 0, 0, 630, 60, 0, 0, 255,
                255, 0, 0, 580, 60, 128, 0, 128, 255, 0, 0);
    KX.BoxDraw(600, 160, 630, 190, 0, 255, 255, 255);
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
  return kxsample::FrameRun(instance, [] { App.UserLoad(); });
}
