#include "picture/window_picture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "picture/png_writer.h"

namespace kxpicture {
namespace {

// Raises of the window in one picture at most: the first, and one for each
// window that came over it meanwhile. Windows that keep coming over it (or
// one that a raise does not pass) leave it covered.
constexpr int kRaisesMax = 4;
// How long another program is given to finish a step before the next raise
// (of the window over a window of it that came, or of the next window put
// back).
constexpr DWORD kSettleMs = 2000;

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

std::string Seconds(DWORD ms) {
  char text[32];
  if (ms % 1000 == 0) {
    std::snprintf(text, sizeof text, "%lu s", static_cast<unsigned long>(ms / 1000));
  } else {
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
  }
  return text;
}

std::string ObjectName(HANDLE object) {
  char name[256] = {};
  DWORD needed = 0;
  return GetUserObjectInformationA(object, UOI_NAME, name, sizeof name - 1, &needed) ? name : "";
}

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

// What lies over `window`'s `area` now, `above` being the windows above it;
// null when nothing does.
HWND Over(HWND window, const RECT& area, const std::vector<HWND>& above) {
  HWND over = Covering(above, area);
  // A disabled window (a modal dialog of its own is up) is not hit-tested.
  if (!over && IsWindowEnabled(window)) over = ShownOver(window, area);
  return over;
}

// A raise of `window` lifts it over `over`: not over a topmost window unless
// it is one itself, nor over the desktop (no window shows there).
bool Liftable(HWND over, HWND window) {
  return over != GetDesktopWindow() && (Topmost(window) || !Topmost(over));
}

// Adds `above` (nearest first) to `lifted`, the windows to raise again after
// the picture, lowest first. One already there moves to the end: it has come
// over those before it since.
void Lift(std::vector<HWND>* lifted, const std::vector<HWND>& above) {
  for (HWND h : above) {
    lifted->erase(std::remove(lifted->begin(), lifted->end(), h), lifted->end());
    lifted->push_back(h);
  }
}

DWORD WINAPI RaiseRun(LPVOID window) {
  return SetWindowPos(static_cast<HWND>(window), HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE)
             ? 1
             : 0;
}

// A raise of a window over the others of its band (the topmost ones or the
// rest), without activating it. SetWindowPos waits for the thread of a
// window of another program, which may be slow or hung, so the raise runs on
// a thread of its own. Until that thread has ended the raise may land at any
// moment, after whatever was done meanwhile; a raise left under way when the
// object goes goes on alone.
class Raise {
 public:
  enum Outcome { kRaised, kRefused, kUnderWay };

  explicit Raise(HWND window) : thread_(CreateThread(nullptr, 0, RaiseRun, window, 0, nullptr)) {}
  ~Raise() {
    if (thread_) CloseHandle(thread_);
  }
  Raise(const Raise&) = delete;
  Raise& operator=(const Raise&) = delete;

  // Waits up to `ms` for the raise to be over.
  Outcome Wait(DWORD ms) const {
    if (!thread_) return kRefused;
    if (WaitForSingleObject(thread_, ms) != WAIT_OBJECT_0) return kUnderWay;
    DWORD code = 0;
    return GetExitCodeThread(thread_, &code) && code == 1 ? kRaised : kRefused;
  }

 private:
  HANDLE thread_;
};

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

// The window's program answered `passes` messages, each sent a moment after
// the answer to the one before, which finds the program in a later pass of
// its loop. (Messages sent with no pause between them may all be answered in
// one pass.)
bool LoopPassed(HWND window, int passes, const Deadline& deadline) {
  for (int i = 0; i < passes; ++i) {
    Sleep(kPassPauseMs);
    if (!Answers(window, deadline.Left())) return false;
  }
  return true;
}

// A frame that the window's program began after the raise has reached the
// screen: each pass of its loop after the first follows a frame presented
// since the one before, and the frames queued behind the first after the
// raise wait for it to show.
bool FramesPassed(HWND window, const Deadline& deadline) { return LoopPassed(window, kFramesQueued + 2, deadline); }

std::string Described(HWND hwnd) {
  if (hwnd == GetDesktopWindow()) return "the desktop";
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  const std::string program = ProgramOf(hwnd);
  return std::string("a window of class \"") + name + "\"" + (program.empty() ? "" : " of " + program);
}

// Raises `lifted` (lowest first) again, each once the one before has landed:
// a raise that landed late would put its window over the ones after it. The
// windows that came over `window` since its last raise go last and so keep
// their place on top. False when one could not be put back, with what could
// not added to `why`.
bool PutBack(HWND window, std::vector<HWND> lifted, const Deadline& deadline, std::string* why) {
  Lift(&lifted, WindowsAbove(window));
  // The raise did not pass windows of the other band; a hidden or closed
  // window has no place to go back to.
  const auto stays = [window](HWND h) { return Topmost(h) != Topmost(window) || !IsWindowVisible(h); };
  bool all = true;
  for (size_t i = 0; i < lifted.size(); ++i) {
    const HWND h = lifted[i];
    if (stays(h)) continue;
    const Raise raise(h);
    const Raise::Outcome outcome = raise.Wait(deadline.Left());
    if (outcome == Raise::kRaised) {
      // A display drawn by another system (Wine's X server) may take each
      // program's raises from that program's own connection when its loop
      // goes on: the next window, of another program, is raised after that,
      // or the display may stack the two the other way round. A program that
      // does not answer soon has its raise all the same.
      LoopPassed(h, 2, Deadline(std::min(deadline.Left(), kSettleMs)));
      continue;
    }
    if (outcome == Raise::kRefused && !IsWindow(h)) continue;
    all = false;
    if (!why->empty()) *why += "; ";
    *why += Described(h) + " could not be put back over it";
    if (outcome == Raise::kUnderWay) {
      const auto left = std::count_if(lifted.begin() + i + 1, lifted.end(), [&](HWND o) { return !stays(o); });
      *why += ": its program did not take the raise in time";
      if (left == 1) *why += ", and neither is the window above it";
      if (left > 1) *why += ", and neither are the " + std::to_string(left) + " windows above it";
      break;
    }
  }
  return all;
}

}  // namespace

// A mutex named in the session's namespace, one for each desktop: what one
// display shows.
DisplayTurn::DisplayTurn()
    : mutex_(CreateMutexA(nullptr, FALSE,
                          ("Local\\kx_window_picture " + ObjectName(GetProcessWindowStation()) + " " +
                           ObjectName(GetThreadDesktop(GetCurrentThreadId())))
                              .c_str())) {}

DisplayTurn::~DisplayTurn() {
  if (held_) ReleaseMutex(mutex_);
  if (mutex_) CloseHandle(mutex_);
}

bool DisplayTurn::Take(DWORD ms, std::string* why) {
  if (!mutex_) {
    *why = "the turn of the pictures on this display could not be made (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  switch (WaitForSingleObject(mutex_, ms)) {
    case WAIT_OBJECT_0:
    // The system hands over the mutex of a thread that ended without
    // releasing it (a picture process killed mid-picture) as abandoned: the
    // turn is free, though what that picture lifted may stay lifted.
    case WAIT_ABANDONED:
      held_ = true;
      return true;
    case WAIT_TIMEOUT:
      *why = "another picture on this display did not end within " + Seconds(ms);
      return false;
    default:
      *why = "the turn of the pictures on this display could not be waited for (error " +
             std::to_string(GetLastError()) + ")";
      return false;
  }
}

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

bool UncoveredCapture(HWND window, Picture* picture, std::string* why, const CaptureLimits& limits) {
  *picture = Picture();
  why->clear();
  DisplayTurn turn;
  if (!turn.Take(limits.turn_ms, why)) return false;
  RECT area;
  if (!ClientOnScreen(window, &area)) {
    *why = "it has no client area";
    return false;
  }
  std::vector<HWND> lifted;  // lowest first: the order to put them back in
  std::unique_ptr<Raise> raise;
  bool under_way = false;  // the last raise had not landed when the uncovering gave up
  bool moved = false;      // a raise has landed
  bool ok = false;
  const Deadline deadline(limits.uncover_ms);
  for (int raises = 0;;) {
    std::vector<HWND> above = WindowsAbove(window);
    HWND over = Over(window, area, above);
    // A window that nothing covers is read where it is: its picture changes
    // nothing and waits for nothing.
    if (!over) {
      if (!ClientCapture(window, picture)) {
        *why = "the screen could not be read";
        break;
      }
      // A window that came over it while the screen was read shows in the
      // picture.
      above = WindowsAbove(window);
      over = Over(window, area, above);
      if (!over) {
        ok = true;
        break;
      }
      *picture = Picture();
    }
    // After a raise, a window over it is one that came since: a window
    // opened, or one the system activated because the active window closed
    // (a sample's log window, when its own window closes), which raises it.
    // The window is raised over it again.
    if (!Liftable(over, window) || raises == kRaisesMax || deadline.Left() == 0) {
      *why = "it stays covered by " + Described(over);
      break;
    }
    // A program opening its windows shows and activates them one step after
    // another: the raise waits until the step that brought this one is done
    // (its thread takes messages again), so that the next step does not undo
    // it at once.
    if (raises > 0) Answers(over, std::min(deadline.Left(), kSettleMs));
    Lift(&lifted, above);
    raise = std::make_unique<Raise>(window);
    ++raises;
    const Raise::Outcome outcome = raise->Wait(deadline.Left());
    if (outcome == Raise::kUnderWay) {
      *why = "its program did not take its raise within " + Seconds(limits.uncover_ms);
      under_way = true;
      break;
    }
    if (outcome == Raise::kRefused) {
      *why = "it could not be raised over the windows that cover it";
      break;
    }
    moved = true;
    if (!FramesPassed(window, deadline)) {
      *why = "its program did not answer within " + Seconds(limits.uncover_ms) + " of its raise";
      break;
    }
  }
  const Deadline back(limits.put_back_ms);
  if (under_way) {
    // Windows put back before the raise lands would end under the window.
    const Raise::Outcome late = raise->Wait(back.Left());
    if (late == Raise::kUnderWay) {
      *why += ", nor within " + Seconds(limits.put_back_ms) +
              " more: the windows over it are not put back, as the raise may still land";
      return false;
    }
    moved = moved || late == Raise::kRaised;
  }
  if (moved && !PutBack(window, lifted, back, why)) ok = false;
  if (!ok) *picture = Picture();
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
