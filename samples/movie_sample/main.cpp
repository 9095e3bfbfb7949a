// movie_sample: a real-time movie (KXV) played over three 2D objects. Z plays
// "ヘリ離陸.KXV": a model, a waving bone-mesh flag, rising dust, a title,
// subtitles, sounds and the camera, frame by frame until it clears itself.
//
// Keys: Esc quits, Z plays the movie. Menu: "終了" asks before quitting,
// "ホームページ" opens the library's home page.
#include <kxlib/kxlib.h>

#include "common/sample_frame.h"

using KXL::KX;

const char UserWindowTitle[] = " リアルタイムムービー";

namespace {

constexpr WPARAM kKeyZ = 90;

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
    // Keys act on release, as in every sample. A second Z while the movie's
    // models load is not a new movie: the load under way would be renewed
    // beneath itself.
    if (message == WM_KEYUP && wparam == kKeyZ && !loading_) {
      loading_ = true;
      KX.DirSet("Movie_リアルタイムムービー_KXV/ヘリ離陸");
      KX.MovieLoad("ヘリ離陸.KXV");
      KX.DirSet(KX.DataFolder);
      loading_ = false;
    }
  }

  void SampleUpdate() {
    KXL::Obj2_PosSet(KX.Obj2_Get(0), 900, 300);
    KXL::Obj2_PosSet(KX.Obj2_Get(1), 400, 400);
    KXL::Obj2_PosSet(KX.Obj2_Get(2), 500, 300);
    const int32_t state = KX.MovieStateGet();
    if (state == KXL::kMovieStateIdle) {
      KX.LightPosSet(0, 50, -50);
      KX.LightColorSet(1, 1, 1);
      KX.AmbientSet(0.15f, 0.15f, 0.15f);
    } else if (state == KXL::kMovieStateOpenFailed) {
      // The movie file did not open (the library has logged it): back to
      // idle, keeping the 2D objects already loaded.
      KX.MovieClear();
    }
  }

  void SampleDraw() {
    KX.TextDraw(5, 5, "%dFPS", KX.FpsGet());
    KX.TextDraw(5, 30, KX.MovieStateGet() == KXL::kMovieStateIdle ? "Ｚキー -> リアルタイムムービー再生"
                                                                   : "リアルタイムムービー再生中");
  }

 private:
  bool loading_ = false;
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
