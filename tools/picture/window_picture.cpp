#include "picture/window_picture.h"

#include <cstdio>
#include <cstring>

#include "picture/png_writer.h"

namespace kxpicture {
namespace {

// The uncovering's whole time, and again the putting back's: a sample draws a
// frame well within it even on a loaded machine, and a program that has
// stopped answering holds neither the picture nor the close that waits for it
// any longer than this.
constexpr DWORD kUncoverMs = 20000;

class Deadline {
 public:
  explicit Deadline(DWORD ms) : end_(GetTickCount() + ms) {}
  DWORD Left() const {
    const LONG left = static_cast<LONG>(end_ - GetTickCount());
    return left > 0 ? static_cast<DWORD>(left) : 0;
  }

 private:
  DWORD end_;
};

bool OwnedBy(HWND hwnd, HWND owner) {
  for (HWND o = GetWindow(hwnd, GW_OWNER); o; o = GetWindow(o, GW_OWNER))
    if (o == owner) return true;
  return false;
}

// `hwnd` is `window` or one of its own: a child, or a popup it owns (its own
// dialogs always stay above it, and show as part of it).
bool OwnPart(HWND hwnd, HWND window) {
  const HWND root = GetAncestor(hwnd, GA_ROOT);
  return root == window || OwnedBy(root, window);
}

bool Topmost(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// The visible windows above `window` in the stacking order, nearest first,
// but for its own popups.
std::vector<HWND> WindowsAbove(HWND window) {
  std::vector<HWND> above;
  for (HWND h = GetWindow(window, GW_HWNDPREV); h; h = GetWindow(h, GW_HWNDPREV))
    if (IsWindowVisible(h) && !OwnedBy(h, window)) above.push_back(h);
  return above;
}

// The first of `windows` that lies over some of `area`; null when none does.
HWND Covering(const std::vector<HWND>& windows, const RECT& area) {
  for (HWND h : windows) {
    RECT r, common;
    if (GetWindowRect(h, &r) && IntersectRect(&common, &r, &area)) return h;
  }
  return nullptr;
}

bool ClientOnScreen(HWND window, RECT* area) {
  POINT origin{0, 0};
  if (!GetClientRect(window, area) || !ClientToScreen(window, &origin)) return false;
  OffsetRect(area, origin.x, origin.y);
  return !IsRectEmpty(area);
}

// The first window but `window`'s own that the system's hit-test finds at the
// points of a grid over `area` (those on the screen), or null. It answers
// what shows there; the stacking order, which the grid's gaps cannot miss,
// is asked first.
HWND ShownOver(HWND window, const RECT& area) {
  const int x0 = GetSystemMetrics(SM_XVIRTUALSCREEN), y0 = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const RECT screen{x0, y0, x0 + GetSystemMetrics(SM_CXVIRTUALSCREEN), y0 + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  constexpr int kSteps = 16;
  for (int i = 0; i <= kSteps; ++i) {
    for (int j = 0; j <= kSteps; ++j) {
      const POINT p{area.left + (area.right - 1 - area.left) * i / kSteps,
                    area.top + (area.bottom - 1 - area.top) * j / kSteps};
      if (!PtInRect(&screen, p)) continue;
      const HWND hit = WindowFromPoint(p);
      if (!hit) return GetDesktopWindow();
      if (!OwnPart(hit, window)) return GetAncestor(hit, GA_ROOT);
    }
  }
  return nullptr;
}

DWORD WINAPI RaiseRun(LPVOID window) {
  return SetWindowPos(static_cast<HWND>(window), HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE)
             ? 1
             : 0;
}

// Raises `window` over the others of its band (the topmost ones or the
// rest), without activating it. SetWindowPos waits for the thread of a
// window of another program, so it runs on a thread of its own: a window
// whose thread does not take it within `ms` counts as not raised.
bool Raise(HWND window, DWORD ms) {
  HANDLE thread = CreateThread(nullptr, 0, RaiseRun, window, 0, nullptr);
  if (!thread) return false;
  DWORD code = 0;
  const bool raised =
      WaitForSingleObject(thread, ms) == WAIT_OBJECT_0 && GetExitCodeThread(thread, &code) && code == 1;
  CloseHandle(thread);
  return raised;
}

// The window's thread took a message within `ms`: whatever it was doing when
// the message was sent (for a sample, the frame in hand) is done.
bool Answers(HWND window, DWORD ms) {
  DWORD_PTR result = 0;
  return ms > 0 && SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, ms, &result) != 0;
}

// Direct3D 9 lets a program queue up to three frames (its default maximum
// frame latency) before Present waits for the first of them to show.
constexpr int kFramesQueued = 3;
constexpr DWORD kPassPauseMs = 15;

// A frame that the window's program began after the raise has reached the
// screen. A message sent a moment after the answer to the one before finds
// the program in a later pass of its loop, so each answer after the first
// follows a frame presented since the one before; the frames queued behind
// the first after the raise wait for it to show. (Messages sent with no pause
// between them may all be answered in one pass, before the raise has reached
// the display.)
bool FramesPassed(HWND window, const Deadline& deadline) {
  for (int i = 0; i < kFramesQueued + 2; ++i) {
    Sleep(kPassPauseMs);
    if (!Answers(window, deadline.Left())) return false;
  }
  return true;
}

std::string Described(HWND hwnd) {
  if (hwnd == GetDesktopWindow()) return "the desktop";
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  const std::string program = ProgramOf(hwnd);
  return std::string("a window of class \"") + name + "\"" + (program.empty() ? "" : " of " + program);
}

}  // namespace

std::string ProgramOf(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return "";
  char path[MAX_PATH] = {};
  DWORD size = sizeof path;
  const BOOL ok = QueryFullProcessImageNameA(process, 0, path, &size);
  CloseHandle(process);
  if (!ok) return "";
  const char* slash = std::strrchr(path, '\\');
  return slash ? slash + 1 : path;
}

bool ClientCapture(HWND window, Picture* picture) {
  RECT rc;
  if (!GetClientRect(window, &rc)) return false;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  picture->width = rc.right;
  picture->height = rc.bottom;
  if (picture->width <= 0 || picture->height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture->width;
  info.bmiHeader.biHeight = -picture->height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (dib) {
    HGDIOBJ old = SelectObject(memory, dib);
    ok = BitBlt(memory, 0, 0, picture->width, picture->height, screen, origin.x, origin.y, SRCCOPY) != 0;
    GdiFlush();
    const auto* p = static_cast<const unsigned*>(bits);
    picture->pixels.assign(p, p + static_cast<size_t>(picture->width) * picture->height);
    SelectObject(memory, old);
    DeleteObject(dib);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

bool UncoveredCapture(HWND window, Picture* picture, std::string* why) {
  RECT area;
  if (!ClientOnScreen(window, &area)) {
    *why = "it has no client area";
    return false;
  }
  // Windows that do not cover it stay where they are: a lone window's
  // picture changes nothing and waits for nothing.
  const std::vector<HWND> above = WindowsAbove(window);
  const bool raise = Covering(above, area) != nullptr;
  bool ok = true;
  if (raise) {
    const Deadline deadline(kUncoverMs);
    if (!Raise(window, deadline.Left())) {
      *why = "it could not be raised over the windows that cover it";
      ok = false;
    } else if (!FramesPassed(window, deadline)) {
      *why = "its program did not answer within " + std::to_string(kUncoverMs / 1000) + " s of its raise";
      ok = false;
    }
  }
  if (ok) {
    HWND over = Covering(WindowsAbove(window), area);
    // A disabled window (a modal dialog of its own is up) is not hit-tested.
    if (!over && IsWindowEnabled(window)) over = ShownOver(window, area);
    if (over) {
      *why = "it stays covered by " + Described(over);
      ok = false;
    }
  }
  if (ok && !ClientCapture(window, picture)) {
    *why = "the screen could not be read";
    ok = false;
  }
  if (raise) {
    // Back under the windows that were above it, in their order: each raised
    // in turn from the nearest up. (Raising is what the display follows:
    // putting the window under another one may leave it shown on top.)
    const Deadline deadline(kUncoverMs);
    for (HWND h : above) {
      if (Topmost(h) != Topmost(window) || !IsWindowVisible(h)) continue;
      if (!Raise(h, deadline.Left()))
        std::printf("kx_window_picture: %s could not be put back over the window\n", Described(h).c_str());
    }
  }
  return ok;
}

bool PictureSave(const Picture& picture, const std::string& path) {
  const std::vector<uint8_t> png = PngEncode(static_cast<uint32_t>(picture.width),
                                             static_cast<uint32_t>(picture.height), picture.pixels.data());
  if (png.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace kxpicture
