// Pictures of a window that other windows cover: each window here belongs to
// a thread of its own that paints it one colour, as another program's would.
#include "picture/window_picture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <string>

namespace {

constexpr unsigned kRed = 0xC81E28, kGreen = 0x1EB43C, kBlue = 0x2846D2;
constexpr char kClass[] = "kx window picture test";

// How often the windows' places in the stacking order have been changed.
std::atomic<int> g_restacks{0};

LRESULT CALLBACK PaintProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_WINDOWPOSCHANGED:
      if (!(reinterpret_cast<const WINDOWPOS*>(lparam)->flags & SWP_NOZORDER)) ++g_restacks;
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      const auto rgb = static_cast<unsigned>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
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
      : rgb_(rgb), rect_(rect), topmost_(topmost), made_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = CreateThread(nullptr, 0, Run, this, 0, &thread_id_);
    WaitForSingleObject(made_, 10000);
  }
  ~PaintedWindow() {
    PostThreadMessageA(thread_id_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, 10000);
    CloseHandle(thread_);
    CloseHandle(made_);
  }
  HWND Hwnd() const { return hwnd_; }

 private:
  static DWORD WINAPI Run(LPVOID param) {
    auto* self = static_cast<PaintedWindow*>(param);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = PaintProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);  // fails harmlessly once registered
    const RECT& r = self->rect_;
    HWND hwnd = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | (self->topmost_ ? WS_EX_TOPMOST : 0), kClass,
                                "", WS_POPUP, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                                wc.hInstance, nullptr);
    if (hwnd) {
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(self->rgb_));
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

  unsigned rgb_;
  RECT rect_;
  bool topmost_;
  HANDLE made_;
  HANDLE thread_ = nullptr;
  DWORD thread_id_ = 0;
  HWND hwnd_ = nullptr;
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

const RECT kPlace{200, 160, 360, 280};

TEST(WindowPictureTest, CoveredWindowIsPicturedAndPutBackUnderItsCover) {
  PaintedWindow red(kRed, kPlace);
  PaintedWindow green(kGreen, RECT{kPlace.left + 40, kPlace.top + 30, kPlace.right + 40, kPlace.bottom + 30});
  PaintedWindow blue(kBlue, RECT{kPlace.left - 40, kPlace.top - 30, kPlace.right - 40, kPlace.bottom - 30});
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
  EXPECT_TRUE(Above(green.Hwnd(), red.Hwnd()));
  EXPECT_TRUE(Above(blue.Hwnd(), green.Hwnd()));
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
  const int restacks = g_restacks;
  kxpicture::Picture picture;
  std::string why;
  ASSERT_TRUE(kxpicture::UncoveredCapture(red.Hwnd(), &picture, &why)) << why;
  EXPECT_EQ(Share(picture, kRed), 100);
  EXPECT_EQ(g_restacks, restacks) << "a window was moved in the stacking order";
  EXPECT_TRUE(Above(aside.Hwnd(), red.Hwnd()));
}

TEST(WindowPictureTest, WindowUnderATopmostWindowGivesNoPicture) {
  PaintedWindow red(kRed, kPlace);
  PaintedWindow cover(kGreen, RECT{kPlace.left + 60, kPlace.top + 40, kPlace.right + 60, kPlace.bottom + 40}, true);
  ASSERT_TRUE(red.Hwnd() && cover.Hwnd());
  ASSERT_EQ(ScreenShows(cover.Hwnd(), kGreen), 100);
  kxpicture::Picture picture;
  std::string why;
  EXPECT_FALSE(kxpicture::UncoveredCapture(red.Hwnd(), &picture, &why));
  EXPECT_NE(why.find("covered"), std::string::npos) << why;
  EXPECT_TRUE(picture.pixels.empty());
  EXPECT_TRUE(Above(cover.Hwnd(), red.Hwnd()));
}

}  // namespace
