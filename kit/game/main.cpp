// @NAME@: a game of your own on kxlib. The library owns the window, the
// device and the main loop; the game supplies WinMain and three hooks.
//
// It draws its picture (Data/picture.bmp) turning on its way across the
// window, and a line of text. Esc quits, as does the window's close box.
#include <kxlib/kxlib.h>

#include <cmath>

using KXL::KX;

// The window's caption, also the title of the library's message boxes.
const char UserWindowTitle[] = "@NAME@";

namespace {

float clock_ticks = 0;  // advanced once per update: 60 a second with V-sync on

}  // namespace

// Every message of the main window, before the library's own handling.
LRESULT UserMsgProc(HWND window, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_KEYUP && wparam == VK_ESCAPE) SendMessageA(window, WM_CLOSE, 0, 0);
  return 0;
}

// The game's state moves on here, at a steady rate.
void UserUpdate() { clock_ticks += 1; }

// What the game draws, each frame, over the library's own.
void UserDraw() {
  const float t = clock_ticks / 60.0f;
  const int x = 320 + static_cast<int>(240 * std::sin(t * 0.7f));
  const int y = 240 + static_cast<int>(120 * std::cos(t * 1.1f));
  KX.TextureIdTable[0].TexDrawRotate(x, y, t * 90, 255, 255, 255, 255);
  KX.TextDraw(16, 16, "@NAME@ on kxlib: Esc quits (%d FPS)", KX.FpsGet());
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  KX.LogWindowCreate();
  if (!KX.LibInit(instance)) {
    KX.MessageShow("The library could not start.");
    return -1;
  }
  // Files are named from the Data folder beside the program.
  KX.BackColorSet(32, 48, 96);
  KX.TextureIdTable[0].TextureSlotLoad("picture.bmp");
  KX.FrameTimerReset();
  KX.MainLoop();
  return 0;
}
