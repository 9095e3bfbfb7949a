// Pictures of a window that other windows cover: each window here belongs to
// a thread of its own that paints it one colour, as another program's would.
#include "picture/window_picture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>

#include "support/temp_folder.h"

namespace {

constexpr unsigned kRed = 0xC81E28, kGreen = 0x1EB43C, kBlue = 0x2846D2, kYellow = 0xE6C814;

// The windows of each colour have a class of their own, so that what the
// picture says of a window tells which one it was.
std::string ClassOf(unsigned rgb) {
  char name[48];
  std::snprintf(name, sizeof name, "kx window picture test %06X", rgb);
  return name;
}

// What a window's procedure knows of its window.
struct WindowState {
  unsigned rgb = 0;
  // The message that holds the window's thread once, until `resume` is set
  // (-1: none): the sender of that message waits all that time, as for a
  // program that hangs there.
  std::atomic<int> pause_at{-1};
  HANDLE reached = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE resume = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // How often its place in the stacking order has changed.
  std::atomic<int> restacks{0};

  ~WindowState() {
    CloseHandle(reached);
    CloseHandle(resume);
  }
};

LRESULT CALLBACK PaintProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!state) return DefWindowProcA(hwnd, message, wparam, lparam);
  int expected = static_cast<int>(message);
  if (state->pause_at.compare_exchange_strong(expected, -1)) {
    SetEvent(state->reached);
    WaitForSingleObject(state->resume, 60000);
  }
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_WINDOWPOSCHANGED:
      if (!(reinterpret_cast<const WINDOWPOS*>(lparam)->flags & SWP_NOZORDER)) ++state->restacks;
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      const unsigned rgb = state->rgb;
      HBRUSH brush = CreateSolidBrush(RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF));
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(dc, &rc, brush);
      DeleteObject(brush);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// A borderless window of one colour, shown without being activated over the
// windows made before it, on a thread of its own that answers its messages
// until the object ends.
class PaintedWindow {
 public:
  PaintedWindow(unsigned rgb, const RECT& rect, bool topmost = false)
      : rect_(rect), topmost_(topmost), made_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    state_.rgb = rgb;
    thread_ = CreateThread(nullptr, 0, Run, this, 0, &thread_id_);
    WaitForSingleObject(made_, 10000);
  }
  ~PaintedWindow() {
    Resume();
    PostThreadMessageA(thread_id_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, 10000);
    CloseHandle(thread_);
    CloseHandle(made_);
  }
  PaintedWindow(const PaintedWindow&) = delete;
  PaintedWindow& operator=(const PaintedWindow&) = delete;

  HWND Hwnd() const { return hwnd_; }
  int Restacks() const { return state_.restacks; }

  // The next `message` the window takes holds its thread until Resume.
  void PauseAt(UINT message) {
    ResetEvent(state_.reached);
    ResetEvent(state_.resume);
    state_.pause_at = static_cast<int>(message);
  }
  // The thread is held, within `ms`.
  bool Paused(DWORD ms) const { return WaitForSingleObject(state_.reached, ms) == WAIT_OBJECT_0; }
  void Resume() { SetEvent(state_.resume); }

 private:
  static DWORD WINAPI Run(LPVOID param) {
    auto* self = static_cast<PaintedWindow*>(param);
    const std::string name = ClassOf(self->state_.rgb);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = PaintProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = name.c_str();
    RegisterClassA(&wc);  // fails harmlessly once registered
    const RECT& r = self->rect_;
    HWND hwnd = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | (self->topmost_ ? WS_EX_TOPMOST : 0),
                                name.c_str(), "", WS_POPUP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                nullptr, nullptr, wc.hInstance, nullptr);
    if (hwnd) {
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&self->state_));
      ShowWindow(hwnd, SW_SHOWNOACTIVATE);
      UpdateWindow(hwnd);
    }
    self->hwnd_ = hwnd;
    SetEvent(self->made_);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    if (hwnd) DestroyWindow(hwnd);
    return 0;
  }

  WindowState state_;
  RECT rect_;
  bool topmost_;
  HANDLE made_;
  HANDLE thread_ = nullptr;
  DWORD thread_id_ = 0;
  HWND hwnd_ = nullptr;
};

// UncoveredCapture of `window` on a thread of its own, started at once (or
// when `start` is set), joined by Join or at the latest by the destructor.
class CaptureThread {
 public:
  explicit CaptureThread(HWND window, const kxpicture::CaptureLimits& limits = {}, HANDLE start = nullptr)
      : thread_([=] {
          if (start) WaitForSingleObject(start, 10000);
          ok_ = kxpicture::UncoveredCapture(window, &picture_, &why_, limits);
        }) {}
  ~CaptureThread() { Join(); }
  CaptureThread(const CaptureThread&) = delete;
  CaptureThread& operator=(const CaptureThread&) = delete;

  // Waits for the capture; its outcome.
  bool Join() {
    if (thread_.joinable()) thread_.join();
    return ok_;
  }
  const kxpicture::Picture& Picture() const { return picture_; }
  const std::string& Why() const { return why_; }

 private:
  bool ok_ = false;
  kxpicture::Picture picture_;
  std::string why_;
  std::thread thread_;
};

// The share of the picture's pixels of colour `rgb`, in percent.
int Share(const kxpicture::Picture& picture, unsigned rgb) {
  if (picture.pixels.empty()) return 0;
  size_t n = 0;
  for (unsigned p : picture.pixels) n += (p & 0xFFFFFF) == rgb;
  return static_cast<int>(n * 100 / picture.pixels.size());
}

// The pixels of the picture of none of the colours `rgbs`.
size_t OtherPixels(const kxpicture::Picture& picture, std::initializer_list<unsigned> rgbs) {
  size_t n = 0;
  for (unsigned p : picture.pixels) {
    bool listed = false;
    for (unsigned rgb : rgbs) listed = listed || (p & 0xFFFFFF) == rgb;
    n += !listed;
  }
  return n;
}

// Waits up to ten seconds until the screen shows `rgb` all over `window`'s
// client area; the share shown last.
int ScreenShows(HWND window, unsigned rgb) {
  int share = 0;
  for (int i = 0; i < 200; ++i) {
    kxpicture::Picture screen;
    if (kxpicture::ClientCapture(window, &screen)) share = Share(screen, rgb);
    if (share == 100) break;
    Sleep(50);
  }
  return share;
}

// `upper` lies above `lower` in the stacking order.
bool Above(HWND upper, HWND lower) {
  for (HWND h = GetWindow(lower, GW_HWNDPREV); h; h = GetWindow(h, GW_HWNDPREV))
    if (h == upper) return true;
  return false;
}

// Each of `windows` lies above the one before it.
bool StackedInOrder(std::initializer_list<HWND> windows) {
  const HWND* w = windows.begin();
  for (size_t i = 1; i < windows.size(); ++i)
    if (!Above(w[i], w[i - 1])) return false;
  return true;
}

RECT Shifted(const RECT& r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

const RECT kPlace{200, 160, 360, 280};
// Over part of kPlace; over part of both kPlace and kOver.
const RECT kOver = Shifted(kPlace, 40, 30), kOverBoth = Shifted(kPlace, -40, -30);

// A red window under a green one and a blue one over both, each of a thread
// of its own, once the screen shows all three.
struct RedUnderTwo {
  PaintedWindow red{kRed, kPlace};
  PaintedWindow green{kGreen, kOver};
  PaintedWindow blue{kBlue, kOverBoth};
  bool Shown() { return red.Hwnd() && green.Hwnd() && blue.Hwnd() && ScreenShows(blue.Hwnd(), kBlue) == 100; }
};

// Clear of all the others.
const RECT kAside{600, 160, 700, 260};

// A window under a cover, for another process's picture to hold the
// display's turn with, and one clear of both to take a picture of meanwhile.
struct RedCoveredBlueAside {
  PaintedWindow red{kRed, kPlace};
  PaintedWindow green{kGreen, kOver};
  PaintedWindow aside{kBlue, kAside};
  bool Shown() { return red.Hwnd() && green.Hwnd() && aside.Hwnd() && ScreenShows(aside.Hwnd(), kBlue) == 100; }
};

TEST(WindowPictureTest, CoveredWindowIsPicturedAndPutBackUnderItsCover) {
  PaintedWindow red(kRed, kPlace);
  PaintedWindow green(kGreen, kOver);
  PaintedWindow blue(kBlue, kOverBoth);
  ASSERT_TRUE(red.Hwnd() && green.Hwnd() && blue.Hwnd());
  // What the screen shows there once all three have painted.
  kxpicture::Picture seen;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(kxpicture::ClientCapture(red.Hwnd(), &seen));
    if (OtherPixels(seen, {kRed, kGreen, kBlue}) == 0 && Share(seen, kBlue) > 0) break;
    Sleep(50);
  }
  const int red_seen = Share(seen, kRed);
  ASSERT_LT(red_seen, 50) << "the covers do not show over the window";
  const HWND foreground = GetForegroundWindow();

  kxpicture::Picture picture;
  std::string why;
  ASSERT_TRUE(kxpicture::UncoveredCapture(red.Hwnd(), &picture, &why)) << why;
  EXPECT_EQ(picture.width, kPlace.right - kPlace.left);
  EXPECT_EQ(picture.height, kPlace.bottom - kPlace.top);
  EXPECT_EQ(Share(picture, kRed), 100);

  // As it was: the covers above it in their order, the screen showing them,
  // and no window activated.
  EXPECT_TRUE(StackedInOrder({red.Hwnd(), green.Hwnd(), blue.Hwnd()}));
  kxpicture::Picture after;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(kxpicture::ClientCapture(red.Hwnd(), &after));
    if (Share(after, kRed) == red_seen && after.pixels == seen.pixels) break;
    Sleep(50);
  }
  EXPECT_EQ(after.pixels, seen.pixels) << "red " << Share(after, kRed) << " %, before " << red_seen << " %";
  EXPECT_EQ(GetForegroundWindow(), foreground);
}

TEST(WindowPictureTest, UncoveredWindowStaysWhereItIs) {
  PaintedWindow red(kRed, kPlace);
  PaintedWindow aside(kGreen, RECT{kPlace.right + 10, kPlace.top, kPlace.right + 90, kPlace.bottom});
  ASSERT_TRUE(red.Hwnd() && aside.Hwnd());
  ASSERT_EQ(ScreenShows(red.Hwnd(), kRed), 100);
  const int restacks = red.Restacks() + aside.Restacks();
  kxpicture::Picture picture;
  std::string why;
  ASSERT_TRUE(kxpicture::UncoveredCapture(red.Hwnd(), &picture, &why)) << why;
  EXPECT_EQ(Share(picture, kRed), 100);
  EXPECT_EQ(red.Restacks() + aside.Restacks(), restacks) << "a window was moved in the stacking order";
  EXPECT_TRUE(Above(aside.Hwnd(), red.Hwnd()));
}

TEST(WindowPictureTest, WindowUnderATopmostWindowGivesNoPicture) {
  PaintedWindow red(kRed, kPlace);
  PaintedWindow cover(kGreen, Shifted(kPlace, 60, 40), true);
  ASSERT_TRUE(red.Hwnd() && cover.Hwnd());
  ASSERT_EQ(ScreenShows(cover.Hwnd(), kGreen), 100);
  kxpicture::Picture picture;
  std::string why;
  EXPECT_FALSE(kxpicture::UncoveredCapture(red.Hwnd(), &picture, &why));
  EXPECT_NE(why.find("covered"), std::string::npos) << why;
  EXPECT_TRUE(picture.pixels.empty());
  EXPECT_TRUE(Above(cover.Hwnd(), red.Hwnd()));
}

// Two covered windows, each under the other's picture's raise: each picture
// is its own window's, and the stacking is as before, round after round.
TEST(WindowPictureTest, PicturesTakenAtOnceTakeTurns) {
  RedUnderTwo stack;
  ASSERT_TRUE(stack.Shown());
  auto& [red, green, blue] = stack;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    HANDLE start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CaptureThread of_red(red.Hwnd(), {}, start), of_green(green.Hwnd(), {}, start);
    SetEvent(start);
    EXPECT_TRUE(of_red.Join()) << of_red.Why();
    EXPECT_TRUE(of_green.Join()) << of_green.Why();
    CloseHandle(start);
    EXPECT_EQ(Share(of_red.Picture(), kRed), 100);
    EXPECT_EQ(Share(of_green.Picture(), kGreen), 100);
    EXPECT_TRUE(StackedInOrder({red.Hwnd(), green.Hwnd(), blue.Hwnd()}));
  }
}

// While the raised window draws its frames (its thread held at the first
// message after the raise), a window comes over it or one of its covers
// goes: the picture is its own all the same, and afterwards a window that
// came over it is on top, where it came.
TEST(WindowPictureTest, WindowThatComesOverItMeanwhileIsLiftedToo) {
  enum class Meanwhile { kOpens, kRisesFromUnder, kCoverCloses };
  const struct {
    const char* what;
    Meanwhile event;
  } cases[] = {
      {"a window opens over it", Meanwhile::kOpens},
      {"a window from under it is raised over it", Meanwhile::kRisesFromUnder},
      {"a window over it closes", Meanwhile::kCoverCloses},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RECT newcomer_place = Shifted(kPlace, 20, 50);
    std::unique_ptr<PaintedWindow> newcomer;
    if (c.event == Meanwhile::kRisesFromUnder) newcomer.reset(new PaintedWindow(kYellow, newcomer_place));
    PaintedWindow red(kRed, kPlace);
    auto green = std::make_unique<PaintedWindow>(kGreen, kOver);
    PaintedWindow blue(kBlue, kOverBoth);
    ASSERT_TRUE(red.Hwnd() && green->Hwnd() && blue.Hwnd());
    ASSERT_EQ(ScreenShows(blue.Hwnd(), kBlue), 100);
    red.PauseAt(WM_NULL);
    CaptureThread capture(red.Hwnd());
    ASSERT_TRUE(red.Paused(20000)) << "the window's frames were not awaited";
    switch (c.event) {
      case Meanwhile::kOpens:
        newcomer.reset(new PaintedWindow(kYellow, newcomer_place));
        break;
      case Meanwhile::kRisesFromUnder:
        SetWindowPos(newcomer->Hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
        break;
      case Meanwhile::kCoverCloses:
        green.reset();
        break;
    }
    if (newcomer) {
      EXPECT_EQ(ScreenShows(newcomer->Hwnd(), kYellow), 100) << "it does not show over the window";
    }
    red.Resume();
    EXPECT_TRUE(capture.Join()) << capture.Why();
    EXPECT_EQ(Share(capture.Picture(), kRed), 100);
    if (newcomer) {
      EXPECT_TRUE(StackedInOrder({red.Hwnd(), green->Hwnd(), blue.Hwnd(), newcomer->Hwnd()}));
    } else {
      EXPECT_TRUE(StackedInOrder({red.Hwnd(), blue.Hwnd()}));
    }
  }
}

// The window's program takes the raise only after the uncovering has given
// up on it: the covers are put back once it has landed, not under it.
TEST(WindowPictureTest, RaiseThatLandsLateIsPutBackAfterItLanded) {
  RedUnderTwo stack;
  ASSERT_TRUE(stack.Shown());
  auto& [red, green, blue] = stack;
  kxpicture::CaptureLimits limits;
  limits.uncover_ms = 1000;
  red.PauseAt(WM_WINDOWPOSCHANGING);
  CaptureThread capture(red.Hwnd(), limits);
  ASSERT_TRUE(red.Paused(20000)) << "the window was not raised";
  // The uncovering's time began before the raise.
  Sleep(limits.uncover_ms + 1000);
  red.Resume();
  EXPECT_FALSE(capture.Join());
  EXPECT_NE(capture.Why().find("did not take its raise"), std::string::npos) << capture.Why();
  EXPECT_TRUE(capture.Picture().pixels.empty());
  EXPECT_TRUE(StackedInOrder({red.Hwnd(), green.Hwnd(), blue.Hwnd()}));
}

// The raise is still under way when the put-back's time is over too: the
// covers are left alone (the raise could land over them at any moment), and
// the picture says so.
TEST(WindowPictureTest, RaiseThatDoesNotLandLeavesTheCoversAlone) {
  RedUnderTwo stack;
  ASSERT_TRUE(stack.Shown());
  auto& [red, green, blue] = stack;
  kxpicture::CaptureLimits limits;
  limits.uncover_ms = 500;
  limits.put_back_ms = 500;
  const int restacks = green.Restacks() + blue.Restacks();
  red.PauseAt(WM_WINDOWPOSCHANGING);
  CaptureThread capture(red.Hwnd(), limits);
  ASSERT_TRUE(red.Paused(20000)) << "the window was not raised";
  EXPECT_FALSE(capture.Join());
  EXPECT_NE(capture.Why().find("not put back"), std::string::npos) << capture.Why();
  EXPECT_TRUE(capture.Picture().pixels.empty());
  EXPECT_EQ(green.Restacks() + blue.Restacks(), restacks) << "a cover was moved";
  red.Resume();
}

// A cover's program does not take its put-back: the picture fails, naming
// that window, and the covers above it wait (put back first, they would end
// under it once its raise lands).
TEST(WindowPictureTest, PutBackThatFailsFailsThePicture) {
  RedUnderTwo stack;
  ASSERT_TRUE(stack.Shown());
  auto& [red, green, blue] = stack;
  kxpicture::CaptureLimits limits;
  limits.put_back_ms = 1000;
  const int blue_restacks = blue.Restacks();
  green.PauseAt(WM_WINDOWPOSCHANGING);
  CaptureThread capture(red.Hwnd(), limits);
  EXPECT_FALSE(capture.Join());
  EXPECT_TRUE(green.Paused(0)) << "the cover was not put back";
  EXPECT_NE(capture.Why().find("\"" + ClassOf(kGreen) + "\""), std::string::npos) << capture.Why();
  EXPECT_NE(capture.Why().find("could not be put back"), std::string::npos) << capture.Why();
  EXPECT_EQ(capture.Why().find(ClassOf(kBlue)), std::string::npos) << capture.Why();
  EXPECT_TRUE(capture.Picture().pixels.empty());
  EXPECT_EQ(blue.Restacks(), blue_restacks) << "a cover above it was put back before it";
  green.Resume();
}

// kx_window_picture, run in the working folder on the first window of
// `rgb`'s class.
class PictureProcess {
 public:
  PictureProcess(unsigned rgb, const std::string& file) {
    char exe[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string path(exe, length);
    path = path.substr(0, path.find_last_of('\\') + 1) + KX_PICTURE_EXE;
    std::string command = "\"" + path + "\" " + file + " \"" + ClassOf(rgb) + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    started_ = CreateProcessA(path.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &process_) != FALSE;
  }
  ~PictureProcess() {
    if (!started_) return;
    Kill();
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  PictureProcess(const PictureProcess&) = delete;
  PictureProcess& operator=(const PictureProcess&) = delete;

  bool Started() const { return started_; }
  // Its exit code once it ended within `ms`; -1 when it runs on.
  long ExitCode(DWORD ms) const {
    DWORD code = 0;
    if (WaitForSingleObject(process_.hProcess, ms) != WAIT_OBJECT_0 || !GetExitCodeProcess(process_.hProcess, &code))
      return -1;
    return static_cast<long>(code);
  }
  void Kill() {
    TerminateProcess(process_.hProcess, 99);
    WaitForSingleObject(process_.hProcess, 10000);
  }

 private:
  PROCESS_INFORMATION process_ = {};
  bool started_ = false;
};

// Another process's picture holds the display's turn (its window's program
// holds it up at the raise): a picture on the display waits for it, and is
// refused once its own wait is over; the other goes on once its window
// answers.
TEST(WindowPictureTest, PictureWaitsForTheTurnOfAnotherProcesssPicture) {
  kxtest::WorkingFolder folder("window_picture_turn");
  RedCoveredBlueAside windows;
  ASSERT_TRUE(windows.Shown());
  auto& [red, green, aside] = windows;
  red.PauseAt(WM_WINDOWPOSCHANGING);
  PictureProcess other(kRed, "other.png");
  ASSERT_TRUE(other.Started());
  ASSERT_TRUE(red.Paused(30000)) << "the other picture did not raise its window";
  kxpicture::CaptureLimits limits;
  limits.turn_ms = 2000;
  kxpicture::Picture picture;
  std::string why;
  const DWORD start = GetTickCount();
  EXPECT_FALSE(kxpicture::UncoveredCapture(aside.Hwnd(), &picture, &why, limits));
  EXPECT_GE(GetTickCount() - start, limits.turn_ms - 100) << "it did not wait for its turn";
  EXPECT_NE(why.find("another picture"), std::string::npos) << why;
  EXPECT_TRUE(picture.pixels.empty());
  red.Resume();
  EXPECT_EQ(other.ExitCode(60000), 0) << "the other picture failed once its window answered";
  EXPECT_TRUE(StackedInOrder({red.Hwnd(), green.Hwnd()}));
}

// A thread that takes the display's turn and ends holding it: ExitThread
// skips the destructor that would give it back. 0 when it had the turn.
DWORD WINAPI TurnKept(LPVOID) {
  kxpicture::DisplayTurn turn;
  std::string why;
  if (turn.Take(10000, &why)) ExitThread(0);
  return 1;
}

// The holder of the turn ended without giving it back: the next picture has
// it at once.
TEST(WindowPictureTest, TurnOfAHolderThatEndedIsFree) {
  enum class Holder { kKilledPictureProcess, kEndedThread };
  const struct {
    const char* what;
    Holder holder;
  } cases[] = {
      {"a picture process killed mid-picture", Holder::kKilledPictureProcess},
      {"a thread that ended holding it", Holder::kEndedThread},
  };
  kxtest::WorkingFolder folder("window_picture_turn");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RedCoveredBlueAside windows;
    ASSERT_TRUE(windows.Shown());
    auto& [red, green, aside] = windows;
    if (c.holder == Holder::kKilledPictureProcess) {
      red.PauseAt(WM_WINDOWPOSCHANGING);
      PictureProcess other(kRed, "other.png");
      ASSERT_TRUE(other.Started());
      ASSERT_TRUE(red.Paused(30000)) << "the other picture did not raise its window";
      other.Kill();
    } else {
      HANDLE holder = CreateThread(nullptr, 0, TurnKept, nullptr, 0, nullptr);
      ASSERT_TRUE(holder);
      DWORD code = 1;
      EXPECT_EQ(WaitForSingleObject(holder, 20000), WAIT_OBJECT_0);
      GetExitCodeThread(holder, &code);
      CloseHandle(holder);
      ASSERT_EQ(code, 0u) << "the thread did not get the turn";
    }
    kxpicture::CaptureLimits limits;
    limits.turn_ms = 2000;
    kxpicture::Picture picture;
    std::string why;
    EXPECT_TRUE(kxpicture::UncoveredCapture(aside.Hwnd(), &picture, &why, limits)) << why;
    EXPECT_EQ(Share(picture, kBlue), 100);
    red.Resume();
  }
}

}  // namespace
