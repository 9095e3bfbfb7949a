// The log window under Wine. The tests share the process's one log window;
// those that need it not yet made, or close it for good, run in a fresh
// process of their own.
#include "core/system/log_window.h"

#include <gtest/gtest.h>

#include <kxlib/kx.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/display/app_window.h"
#include "core/system/frame_clock.h"
#include "core/system/platform_seams.h"
#include "support/child_test.h"
#include "support/log_capture.h"
#include "support/test_hooks.h"

namespace KXL {
namespace {

// Reads list box line `index` through LB_GETTEXTLEN and LB_GETTEXT; an index out of range gives a
// negative length (LB_ERR) and the marker "<no line>", so a missing line fails the comparison
// instead of being read. The buffer has one extra byte for the terminator, and the resize to
// strlen drops it.
std::string ListBoxLine(int index) {
  HWND list_box = LogListBoxHandle();
  const LRESULT length = SendMessageA(list_box, LB_GETTEXTLEN, index, 0);
  if (length < 0) return "<no line>";
  std::string text(static_cast<size_t>(length) + 1, '\0');
  SendMessageA(list_box, LB_GETTEXT, index, reinterpret_cast<LPARAM>(&text[0]));
  text.resize(std::strlen(text.c_str()));
  return text;
}

int ListBoxCount() { return static_cast<int>(SendMessageA(LogListBoxHandle(), LB_GETCOUNT, 0, 0)); }

// With an empty list the index is -1, which gives "<no line>".
std::string LastLine() { return ListBoxLine(ListBoxCount() - 1); }

// EnumThreadWindows callback: `counter` carries a pointer to the int being counted, and returning
// TRUE keeps the enumeration going. A 32-byte name buffer is enough for "LogWin".
BOOL CALLBACK CountLogWindow(HWND hwnd, LPARAM counter) {
  char name[32] = {};
  GetClassNameA(hwnd, name, sizeof name);
  if (std::string(name) == "LogWin") ++*reinterpret_cast<int*>(counter);
  return TRUE;
}

// Only windows of the calling thread are counted, so the log window must have been made on this
// thread.
int CountLogWindows() {
  int count = 0;
  EnumThreadWindows(GetCurrentThreadId(), CountLogWindow, reinterpret_cast<LPARAM>(&count));
  return count;
}

// Drains this thread's queue and dispatches each message, which is what delivers posted messages
// such as the Escape key and lines sent from another thread.
void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

TEST(LogWindow, BeforeTheWindowExistsLogPrintDoesNothing) {
  if (kxtest::RanInFreshProcess()) return;
  ASSERT_EQ(LogWindowHandle(), nullptr) << "must run before any test creates the log window";
  kxtest::Capture capture;
  // A format that would fault if it were formatted.
  KX.LogPrint("%s", reinterpret_cast<const char*>(1));
  // Nothing captured and no line counted show that LogPrint returns before it touches its
  // arguments.
  EXPECT_TRUE(capture.Lines().empty());
  EXPECT_EQ(LogLineCount(), 0);
}

TEST(LogWindow, CreatesTheWindowAndListBoxOnce) {
  if (kxtest::RanInFreshProcess()) return;
  KX.LogWindowCreate();
  HWND log = LogWindowHandle();
  HWND list_box = LogListBoxHandle();
  ASSERT_NE(log, nullptr);
  ASSERT_NE(list_box, nullptr);
  // A second call returns early: same handles and still one window of the class.
  KX.LogWindowCreate();
  EXPECT_EQ(LogWindowHandle(), log);
  EXPECT_EQ(LogListBoxHandle(), list_box);
  EXPECT_EQ(CountLogWindows(), 1);

  char text[16] = {};
  GetWindowTextA(log, text, sizeof text);
  EXPECT_STREQ(text, "Log");
  const LONG style = GetWindowLongA(log, GWL_STYLE);
  EXPECT_EQ(style & (WS_OVERLAPPEDWINDOW | WS_VISIBLE), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  EXPECT_EQ(GetParent(log), nullptr);
  EXPECT_EQ(GetMenu(log), nullptr);

  // Outer size: a 292 x (screen height - 90) client, adjusted as for a window
  // with a menu bar.
  const int screen_height = GetSystemMetrics(SM_CYSCREEN);
  // For example, on a 768-pixel-high screen the client is 292 x 678 before the frame is added.
  RECT expected = {0, 0, 292, screen_height - 90};
  AdjustWindowRect(&expected, WS_OVERLAPPEDWINDOW | WS_VISIBLE, TRUE);
  RECT outer;
  GetWindowRect(log, &outer);
  EXPECT_EQ(outer.left, 0);
  EXPECT_EQ(outer.top, 0);
  EXPECT_EQ(outer.right - outer.left, expected.right - expected.left);
  EXPECT_EQ(outer.bottom - outer.top, expected.bottom - expected.top);

  WNDCLASSA wc = {};
  ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "LogWin", &wc));
  // Exactly CS_DBLCLKS, with no other class style bits.
  EXPECT_EQ(wc.style, static_cast<UINT>(CS_DBLCLKS));
  EXPECT_EQ(wc.lpfnWndProc, LogWindowProc);

  char list_class[16] = {};
  GetClassNameA(list_box, list_class, sizeof list_class);
  // Compared without case, so either spelling of the system class name passes.
  EXPECT_STRCASEEQ(list_class, "ListBox");
  EXPECT_EQ(GetParent(list_box), log);
  const LONG list_style = GetWindowLongA(list_box, GWL_STYLE);
  // (The scroll bars show only when the lines need them.)
  EXPECT_EQ(list_style & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
  EXPECT_EQ(list_style & LBS_SORT, 0);  // lines stay in the order written
  RECT list_rect;
  GetWindowRect(list_box, &list_rect);
  // The list box fills the full 292-pixel client width.
  EXPECT_EQ(list_rect.right - list_rect.left, 292);
}

TEST(LogWindow, LinesAreAppendedSelectedAndMirrored) {
  KX.LogWindowCreate();
  kxtest::Capture capture;
  // Counts are taken first because earlier tests in the process write to the same shared window.
  const int first = ListBoxCount();
  const int32_t counter = LogLineCount();
  KX.LogPrint("012abcABC漢字もＯＫ！");
  // "%4.3f" of 2004.05 gives "2004.050"; the width 4 is shorter than the text, so no padding is
  // added.
  KX.LogPrint("%s %d %4.3f", "KXライブラリ", -7, 2004050 / 1000.0);
  KX.LogPrint("100%% done");
  ASSERT_EQ(ListBoxCount(), first + 3);
  EXPECT_EQ(LogLineCount(), counter + 3);
  // The selection follows the newest line, the third one written here.
  EXPECT_EQ(SendMessageA(LogListBoxHandle(), LB_GETCURSEL, 0, 0), first + 2);

  const std::vector<std::string> expected = {
      // The Shift-JIS bytes of the test line, read back unchanged.
      "012abcABC\x8A\xBF\x8E\x9A\x82\xE0\x82\x6E\x82\x6A\x81\x49",
      "KXライブラリ -7 2004.050",
      "100% done",
  };
  EXPECT_EQ(ListBoxLine(first), expected[0]);
  EXPECT_EQ(ListBoxLine(first + 1), expected[1]);
  EXPECT_EQ(ListBoxLine(first + 2), expected[2]);
  EXPECT_EQ(capture.Lines(), expected);
  // Ties the escaped bytes to the literal logged above, so the first comparison checks that the
  // bytes come back unchanged rather than converted.
  EXPECT_EQ(std::string("012abcABC漢字もＯＫ！"), expected[0]);
}

TEST(LogWindow, LinesAreBoundTo255BytesWithoutSplittingACharacter) {
  ASSERT_EQ(GetACP(), 932u) << "the list box keeps Shift-JIS bytes only under the Japanese code page";
  KX.LogWindowCreate();
  kxtest::Capture capture;
  const std::string kanji = "漢";  // two bytes
  ASSERT_EQ(kanji.size(), 2u);
  struct Case {
    std::string text;
    std::string shown;
  };
  // The cut is at 255 bytes, and a two-byte character is dropped whole if its second byte would
  // fall past it. For example, 254 x's plus a kanji make 256 bytes, so the line stops at 254
  // bytes; 253 x's plus a kanji make exactly 255 and are kept.
  const Case cases[] = {
      {std::string(255, 'x'), std::string(255, 'x')},
      {std::string(256, 'x'), std::string(255, 'x')},
      {std::string(1000, 'y'), std::string(255, 'y')},
      {std::string(253, 'x') + kanji, std::string(253, 'x') + kanji},   // ends exactly at 255
      {std::string(254, 'x') + kanji, std::string(254, 'x')},           // the lead byte would be cut
      {std::string(252, 'x') + kanji + kanji, std::string(252, 'x') + kanji},
      {kanji + std::string(254, 'x'), kanji + std::string(253, 'x')},  // a kanji early shifts nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    // The capture is cleared so each case must mirror exactly one line, carrying the same cut text
    // as the list box.
    capture.Clear();
    KX.LogPrint("%s", c.text.c_str());
    EXPECT_EQ(LastLine(), c.shown);
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0], c.shown);
  }
}

TEST(LogWindow, ALineLoggedOnAnotherThreadArrivesWhenTheMainThreadPumps) {
  KX.LogWindowCreate();
  const int before = ListBoxCount();
  volatile bool done = false;
  std::thread loader([&] {
    KX.LogPrint("loader %d", 1);
    done = true;
  });
  const DWORD start = GetTickCount();
  // Pumps for up to 10 seconds; the line from the other thread reaches the list box only when this
  // thread dispatches messages.
  while (!done && GetTickCount() - start < 10000) {
    PumpMessages();
    Sleep(1);
  }
  // The thread is joined before the asserts, so its captured `done` is not left dangling.
  loader.join();
  ASSERT_TRUE(done);
  ASSERT_EQ(ListBoxCount(), before + 1);
  EXPECT_EQ(LastLine(), "loader 1");
}

TEST(LogWindow, ResizingTheWindowResizesTheListBox) {
  KX.LogWindowCreate();
  HWND log = LogWindowHandle();
  // The outer size becomes 400 x 600; the list box is expected at 392 wide and at most 568 high.
  MoveWindow(log, 0, 0, 400, 600, TRUE);
  RECT outer;
  GetWindowRect(log, &outer);
  ASSERT_EQ(outer.right - outer.left, 400);
  ASSERT_EQ(outer.bottom - outer.top, 600);
  RECT list_rect;
  GetWindowRect(LogListBoxHandle(), &list_rect);
  EXPECT_EQ(list_rect.right - list_rect.left, 392);
  // Without LBS_NOINTEGRALHEIGHT the list box rounds its height down to
  // whole lines.
  const int item_height = static_cast<int>(SendMessageA(LogListBoxHandle(), LB_GETITEMHEIGHT, 0, 0));
  const int height = list_rect.bottom - list_rect.top;
  EXPECT_LE(height, 568);
  // The height lies in (568 - item height, 568]; for example, 16-pixel items allow 553 to 568.
  EXPECT_GT(height, 568 - item_height);
}

// A clock the test sets by hand, installed through seams::ClockSet.
uint32_t g_now = 0;
uint32_t FakeClock() { return g_now; }

TEST(LogWindow, MessageShowUsesTheProgramCaptionAndRestartsTheFrameClock) {
  ASSERT_EQ(MainWindow, nullptr);  // as after a failed LibInit
  kxtest::Capture capture;
  seams::ClockSet(FakeClock);
  g_now = 1000;
  // The base is set at 1000, then the clock moves 60 seconds while the box is shown.
  KX.FrameTimerReset();
  g_now = 61000;  // a minute in the box
  KX.MessageShow("初期化に失敗しました。");
  // 61000 rather than 1000 shows that the frame clock's base was moved to the time the box
  // returned.
  EXPECT_EQ(FrameBaseTime, 61000.0);
  // The real clock is restored before any ASSERT below could return early and leave the fake one
  // installed.
  seams::ClockSet(nullptr);

  ASSERT_EQ(capture.Boxes().size(), 1u);
  const kxtest::Capture::Box& box = capture.Boxes()[0];
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(box.text, "初期化に失敗しました。");
  EXPECT_EQ(box.caption, kxtest::kTestCaption);
  EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
  // The message is shown only in a box and is not also written as a log line.
  EXPECT_TRUE(capture.Lines().empty());
}

// Closes the log window for the rest of the process.
TEST(LogWindow, EscapeClosesTheLogForGood) {
  if (kxtest::RanInFreshProcess()) return;
  KX.LogWindowCreate();
  HWND log = LogWindowHandle();
  ASSERT_TRUE(IsWindow(log));
  // The posted key-up is delivered only by the pump that follows.
  PostMessageA(log, WM_KEYUP, VK_ESCAPE, 0);
  PumpMessages();
  EXPECT_FALSE(IsWindow(log));
  // Logging goes on without effect, and the log is not made again.
  KX.LogPrint("after close");
  // The handle still names the destroyed window and no new "LogWin" window appears, so creation is
  // refused after the close.
  KX.LogWindowCreate();
  EXPECT_EQ(LogWindowHandle(), log);
  EXPECT_EQ(CountLogWindows(), 0);
}

}  // namespace
}  // namespace KXL
