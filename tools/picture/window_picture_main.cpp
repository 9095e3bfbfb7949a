// kx_window_picture: saves what a program's window shows, from outside.
//   kx_window_picture [--program NAME.exe] [--close] FILE.png [CLASS]
//   kx_window_picture [--program NAME.exe] --close-only [CLASS]
// Takes the client area of the first visible top-level window of class
// CLASS ("D3D Window", the library's main window, by default) on the
// display: of the program NAME.exe (its file name, in any case) when given,
// else of any process. The picture is that window's own, whatever lies over
// it: windows that cover it are moved from over it while it is read and put
// back afterwards, one picture on the display at a time. With --close it
// then posts the window WM_CLOSE, as a player's click on its close box does,
// picture or not; --close-only posts it without a picture. Exit code 0 when
// the picture was written (or, with --close-only, WM_CLOSE posted), 1 when it
// could not be read (it stays covered, its program does not answer, the other
// pictures on the display held it up too long) or written, or when the
// windows over it could not all be put back (nothing is written then: a file
// is written only when all went well), 2 for a wrong command line, 3 when
// there is no such window (nothing is posted then).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "picture/window_picture.h"
#include "support/result_file.h"

namespace {

struct Search {
  const char* class_name;
  const char* program;  // null: any
  HWND found;
};

BOOL CALLBACK FindVisible(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  if (lstrcmpA(name, s->class_name) != 0 || !IsWindowVisible(hwnd)) return TRUE;
  if (s->program && lstrcmpiA(kxpicture::ProgramOf(hwnd).c_str(), s->program) != 0) return TRUE;
  s->found = hwnd;
  return FALSE;
}

constexpr int kNoWindow = 3;

int Usage() {
  std::printf(
      "usage: kx_window_picture [--program NAME.exe] [--close] FILE.png [CLASS]\n"
      "       kx_window_picture [--program NAME.exe] --close-only [CLASS]\n");
  return 2;
}

int PictureTake(int argc, char** argv) {
  const char* program = nullptr;
  bool close = false, close_only = false;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    const std::string option = argv[i];
    if (option == "--program" && i + 1 < argc) {
      program = argv[++i];
    } else if (option == "--close") {
      close = true;
    } else if (option == "--close-only") {
      close = close_only = true;
    } else {
      return Usage();
    }
  }
  const int files = close_only ? 0 : 1;
  const int rest = argc - i;
  if (rest < files || rest > files + 1) return Usage();
  const char* file = files ? argv[i] : nullptr;
  Search search{rest > files ? argv[i + files] : "D3D Window", program, nullptr};
  EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&search));
  if (!search.found) {
    std::printf("kx_window_picture: no window of class \"%s\"%s%s is open\n", search.class_name,
                program ? " of " : "", program ? program : "");
    return kNoWindow;
  }
  if (close_only) {
    PostMessageA(search.found, WM_CLOSE, 0, 0);
    return 0;
  }
  kxpicture::Picture picture;
  std::string why;
  bool saved = kxpicture::UncoveredCapture(search.found, &picture, &why);
  if (!saved) {
    std::printf("kx_window_picture: no picture of the window: %s\n", why.c_str());
  } else if (!(saved = kxpicture::PictureSave(picture, file))) {
    std::printf("kx_window_picture: could not write %s\n", file);
  } else {
    std::printf("kx_window_picture: %s (%dx%d)\n", file, picture.width, picture.height);
  }
  if (close) PostMessageA(search.found, WM_CLOSE, 0, 0);
  return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  return kxtest::ResultFileRun([&] { return PictureTake(argc, argv); });
}
