// kx_window_picture: saves what a program's window shows, from outside.
//   kx_window_picture [--close] FILE.png [CLASS]
//   kx_window_picture --close-only [CLASS]
// Takes the client area of the first visible top-level window of class
// CLASS ("D3D Window", the library's main window, by default) of any process
// on the display. With --close it then posts the window WM_CLOSE, as a
// player's click on its close box does, picture or not; --close-only posts
// it without a picture. Exit code 0 when the picture was written (or, with
// --close-only, WM_CLOSE posted), 1 when it could not be read or written, 3
// when there is no such window (nothing is posted then).
#include <windows.h>

#include <cstdio>
#include <string>

#include "picture/window_picture.h"
#include "support/result_file.h"

namespace {

struct Search {
  const char* class_name;
  HWND found;
};

BOOL CALLBACK FindVisible(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  if (lstrcmpA(name, s->class_name) != 0 || !IsWindowVisible(hwnd)) return TRUE;
  s->found = hwnd;
  return FALSE;
}

constexpr int kNoWindow = 3;

int PictureTake(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool close_only = mode == "--close-only";
  const bool close = close_only || mode == "--close";
  if (close) {
    --argc;
    ++argv;
  }
  const int files = close_only ? 0 : 1;
  if (argc < 1 + files || argc > 2 + files) {
    std::printf("usage: kx_window_picture [--close] FILE.png [CLASS] | --close-only [CLASS]\n");
    return 2;
  }
  Search search{argc == 2 + files ? argv[1 + files] : "D3D Window", nullptr};
  EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&search));
  if (!search.found) {
    std::printf("kx_window_picture: no window of class \"%s\" is open\n", search.class_name);
    return kNoWindow;
  }
  if (close_only) {
    PostMessageA(search.found, WM_CLOSE, 0, 0);
    return 0;
  }
  kxpicture::Picture picture;
  const bool saved = kxpicture::ClientCapture(search.found, &picture) && kxpicture::PictureSave(picture, argv[1]);
  if (saved) {
    std::printf("kx_window_picture: %s (%dx%d)\n", argv[1], picture.width, picture.height);
  } else {
    std::printf("kx_window_picture: could not write %s\n", argv[1]);
  }
  if (close) PostMessageA(search.found, WM_CLOSE, 0, 0);
  return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  return kxtest::ResultFileRun([&] { return PictureTake(argc, argv); });
}
