// The main window's message procedure: key and mouse tables, the program's
// hook order, the pause counter, the command ids, the aspect rule with the
// back buffer following the client size, and the close sequence.
#include "core/display/device_fixture.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "core/base/frame_math.h"
#include "core/system/lib_scene.h"

namespace {

using kxtest::DeviceTest;
using KXL::KX;
using KXL::MainWindow;

// Packs x and y into an LPARAM the way the system does for mouse messages. Each coordinate is cut
// to 16 bits through int16_t, so -1 becomes 0xFFFF in its half, and the window procedure has to
// sign-extend it to read back -1.
LPARAM Position(int x, int y) {
  return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x)), static_cast<WORD>(static_cast<int16_t>(y)));
}

// Key-down sets a key's KX.KeyTable entry to 1 and key-up sets it to 0, independently of the other
// keys.
TEST_F(DeviceTest, KeyTableFollowsKeyDownAndUpAndIgnoresCodesPastTheTable) {
  SendMessageA(MainWindow, WM_KEYDOWN, 'A', 0);
  SendMessageA(MainWindow, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(KX.KeyTable['A'], 1);
  EXPECT_EQ(KX.KeyTable[VK_SPACE], 1);
  SendMessageA(MainWindow, WM_KEYUP, 'A', 0);
  EXPECT_EQ(KX.KeyTable['A'], 0);
  EXPECT_EQ(KX.KeyTable[VK_SPACE], 1);
  SendMessageA(MainWindow, WM_KEYUP, VK_SPACE, 0);

  // Keys that arrive as system keys are not recorded.
  SendMessageA(MainWindow, WM_SYSKEYDOWN, 'B', 0);
  EXPECT_EQ(KX.KeyTable['B'], 0);

  // The table ends at 255; the mouse record lies right behind it.
  const KXL::MouseState mouse_before = KX.Mouse;
  // Both codes are 256 or more and one is beyond 16 bits. They go through the queue, and the
  // bytewise comparison of the whole mouse record shows that neither write landed in it.
  PostMessageA(MainWindow, WM_KEYDOWN, 256, 0);
  PostMessageA(MainWindow, WM_KEYDOWN, 0x10000, 0);
  kxtest::MessagesPump();
  EXPECT_EQ(std::memcmp(&KX.Mouse, &mouse_before, sizeof mouse_before), 0);
}

TEST_F(DeviceTest, MouseRecordsPositionsPressesAndReleasesWithNegativeCoordinates) {
  struct Case {
    int x, y;
  };
  // The negative values prove coordinates are read as signed halves. The value 10000 shows that
  // positions are not clamped to the client size.
  const Case positions[] = {{0, 0}, {17, 300}, {10000, 9999}, {-1, -1}, {-200, 5}, {3, -64}};
  for (const Case& p : positions) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    SendMessageA(MainWindow, WM_MOUSEMOVE, 0, Position(p.x, p.y));
    EXPECT_EQ(KX.Mouse.X, p.x);
    EXPECT_EQ(KX.Mouse.Y, p.y);
  }

  // Member pointers let one loop drive all three buttons through the same down/up sequence.
  struct Button {
    UINT down, up;
    int32_t KXL::MouseState::*state;
    int32_t KXL::MouseState::*press_x;
    int32_t KXL::MouseState::*press_y;
    int32_t KXL::MouseState::*release_x;
    int32_t KXL::MouseState::*release_y;
  };
  using M = KXL::MouseState;
  const Button buttons[] = {
      {WM_LBUTTONDOWN, WM_LBUTTONUP, &M::Left, &M::LeftPressX, &M::LeftPressY, &M::LeftReleaseX,
       &M::LeftReleaseY},
      {WM_MBUTTONDOWN, WM_MBUTTONUP, &M::Middle, &M::MiddlePressX, &M::MiddlePressY,
       &M::MiddleReleaseX, &M::MiddleReleaseY},
      {WM_RBUTTONDOWN, WM_RBUTTONUP, &M::Right, &M::RightPressX, &M::RightPressY,
       &M::RightReleaseX, &M::RightReleaseY},
  };
  int n = 0;
  for (const Button& b : buttons) {
    SCOPED_TRACE(n);
    // The offset by n keeps each button's expected values distinct from anything the previous
    // button left behind.
    const int px = 100 + n, py = 50 + n;
    SendMessageA(MainWindow, b.down, 0, Position(px, py));
    EXPECT_EQ(KX.Mouse.*b.state, 1);
    EXPECT_EQ(KX.Mouse.*b.press_x, px);
    EXPECT_EQ(KX.Mouse.*b.press_y, py);
    EXPECT_EQ(GetCapture(), MainWindow);  // a release outside still arrives
    // Released left of and above the client area.
    SendMessageA(MainWindow, b.up, 0, Position(-7 - n, -3));
    EXPECT_EQ(KX.Mouse.*b.state, 0);
    EXPECT_EQ(KX.Mouse.*b.release_x, -7 - n);
    EXPECT_EQ(KX.Mouse.*b.release_y, -3);
    EXPECT_EQ(KX.Mouse.*b.press_x, px);  // the press stays recorded
    // The release gives up the capture that the press took.
    EXPECT_NE(GetCapture(), MainWindow);
    ++n;
  }
}

// Globals, because the hook is a plain function pointer with no context argument; they keep what
// the hook saw at the moment it ran.
KXL::MouseState g_seen_mouse;
int32_t g_seen_key = -1;
LRESULT RecordingHook(HWND, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_KEYDOWN) g_seen_key = KX.KeyTable[wparam & 0xff];
  if (message == WM_MOUSEMOVE) g_seen_mouse = KX.Mouse;
  return 1;  // ignored by the library
}

// Inside the hook the key entry still reads 0 and is 1 afterwards, and the hook's copy of the
// mouse lags one move behind. Both show that the hook runs before the library handles the same
// message.
TEST_F(DeviceTest, ProgramHookSeesEachMessageBeforeTheLibrary) {
  kxtest::CurrentHooks().msg = RecordingHook;
  KX.KeyTable['Q'] = 0;
  SendMessageA(MainWindow, WM_KEYDOWN, 'Q', 0);
  EXPECT_EQ(g_seen_key, 0);
  EXPECT_EQ(KX.KeyTable['Q'], 1);
  SendMessageA(MainWindow, WM_KEYUP, 'Q', 0);

  SendMessageA(MainWindow, WM_MOUSEMOVE, 0, Position(1, 2));
  SendMessageA(MainWindow, WM_MOUSEMOVE, 0, Position(30, 40));
  EXPECT_EQ(g_seen_mouse.X, 1);
  EXPECT_EQ(KX.Mouse.X, 30);
}

// AppPause calls nest: AppActive returns to 1 only once every pause has been matched by a resume.
// Entering a menu loop pauses, and leaving it resumes.
TEST_F(DeviceTest, PausesNestAndMenusPauseTheLoop) {
  ASSERT_EQ(KXL::AppActive, 1);
  KXL::AppPause(true);
  KXL::AppPause(true);
  EXPECT_EQ(KXL::AppActive, 0);
  EXPECT_EQ(KXL::AppActiveGet(), 0);
  KXL::AppPause(false);
  EXPECT_EQ(KXL::AppActive, 0);
  KXL::AppPause(false);
  EXPECT_EQ(KXL::AppActive, 1);
  // An unmatched close does not drive the count below zero, so the next pause
  // still pauses.
  KXL::AppPause(false);
  EXPECT_EQ(KXL::PauseCount, 0);
  KXL::AppPause(true);
  EXPECT_EQ(KXL::AppActive, 0);
  KXL::AppPause(false);

  SendMessageA(MainWindow, WM_ENTERMENULOOP, FALSE, 0);
  EXPECT_EQ(KXL::AppActive, 0);
  SendMessageA(MainWindow, WM_EXITMENULOOP, FALSE, 0);
  EXPECT_EQ(KXL::AppActive, 1);
}

// kCommandTimeToggle flips FrameMoving, and while it is 0, FrameTimer(5) returns the same value
// even after a 30 ms sleep.
TEST_F(DeviceTest, TimeCommandsStopStartAndSingleStep) {
  ASSERT_EQ(KXL::FrameMoving, 1);
  SendMessageA(MainWindow, WM_COMMAND, KXL::kCommandTimeToggle, 0);
  EXPECT_EQ(KXL::FrameMoving, 0);
  // Stopped: application time stands still.
  const float stopped_at = KX.FrameTimer(5);
  Sleep(30);
  EXPECT_EQ(KX.FrameTimer(5), stopped_at);
  SendMessageA(MainWindow, WM_COMMAND, KXL::kCommandTimeToggle, 0);
  EXPECT_EQ(KXL::FrameMoving, 1);
  Sleep(30);
  EXPECT_GT(KX.FrameTimer(5), stopped_at);

  // Cleared first, so that reading 1 afterwards shows the command set it.
  KXL::SingleStep = 0;
  SendMessageA(MainWindow, WM_COMMAND, KXL::kCommandSingleStep, 0);
  EXPECT_EQ(KXL::FrameMoving, 0);
  EXPECT_EQ(KXL::SingleStep, 1);
  // A further step while stopped advances the stopped time by 0.1 s.
  const float before_step = KX.FrameTimer(5);
  SendMessageA(MainWindow, WM_COMMAND, KXL::kCommandSingleStep, 0);
  // The timer answers in float seconds: allow for its resolution at this size.
  const float resolution = 4 * FLT_EPSILON * std::max(1.0f, before_step);
  EXPECT_NEAR(KX.FrameTimer(5) - before_step, 0.1f, 1e-4f + resolution);
  SendMessageA(MainWindow, WM_COMMAND, KXL::kCommandTimeToggle, 0);
  EXPECT_EQ(KXL::FrameMoving, 1);
}

// Asking for 900x300 yields an outer height of AspectOuterHeight(900, WinVer) instead of 300. The
// swap chain, BackBufferDesc, WindowWidth and WindowHeight all follow the new client rectangle.
TEST_F(DeviceTest, ResizingKeepsTheAspectAndTheBackBufferFollowsTheClient) {
  RECT r;
  GetWindowRect(MainWindow, &r);
  const int width = 900;
  MoveWindow(MainWindow, r.left, r.top, width, 300, TRUE);
  kxtest::MessagesPump();

  GetWindowRect(MainWindow, &r);
  EXPECT_EQ(r.right - r.left, width);
  EXPECT_EQ(r.bottom - r.top, KXL::AspectOuterHeight(width, KX.WinVer));
  RECT client;
  GetClientRect(MainWindow, &client);
  // These are the swap chain's actual parameters, so the check covers the device reset itself and
  // not only the library's copies.
  const D3DPRESENT_PARAMETERS pp = kxtest::SwapChainParams();
  EXPECT_EQ(static_cast<LONG>(pp.BackBufferWidth), client.right);
  EXPECT_EQ(static_cast<LONG>(pp.BackBufferHeight), client.bottom);
  EXPECT_EQ(KXL::BackBufferDesc.Width, pp.BackBufferWidth);
  EXPECT_EQ(KXL::WindowWidth, client.right);
  EXPECT_EQ(KXL::WindowHeight, client.bottom);

  // Minimising applies no reset: the back buffer keeps its size.
  ShowWindow(MainWindow, SW_MINIMIZE);
  kxtest::MessagesPump();
  EXPECT_EQ(KXL::PresentParams.BackBufferWidth, pp.BackBufferWidth);
  EXPECT_EQ(kxtest::SwapChainParams().BackBufferWidth, pp.BackBufferWidth);
  // Restoring brings back the same client size, so the width is unchanged here too.
  ShowWindow(MainWindow, SW_RESTORE);
  kxtest::MessagesPump();
  EXPECT_EQ(kxtest::SwapChainParams().BackBufferWidth, pp.BackBufferWidth);
}

// The handler writes 100 into both minimum tracking dimensions of the structure it is given.
TEST_F(DeviceTest, MinimumTrackingSizeIs100) {
  MINMAXINFO info = {};
  SendMessageA(MainWindow, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 100);
  EXPECT_EQ(info.ptMinTrackSize.y, 100);
}

TEST_F(DeviceTest, CloseCommandReleasesEverythingAndEndsTheLoop) {
  // The handles are copied first, because the close sets MainWindow to null.
  const HWND window = MainWindow;
  const HMENU menu = GetMenu(window);
  ASSERT_NE(menu, nullptr);
  PostMessageA(window, WM_COMMAND, KXL::kCommandClose, 0);
  // 99 is a sentinel: reading 0 afterwards shows that the pump received the loop's exit code.
  WPARAM code = 99;
  // The pump returns true once the loop has ended; after that, every global device object checked
  // below must be released and null.
  EXPECT_TRUE(kxtest::MessagesPump(&code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(KXL::MainWindow, nullptr);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(IsMenu(menu));
  EXPECT_EQ(KXL::Device, nullptr);
  EXPECT_EQ(KXL::D3D, nullptr);
  EXPECT_EQ(KXL::DeviceObjectsInited, 0);
  EXPECT_EQ(KXL::LibBitmapFont, nullptr);
  // Without a device the frame does nothing.
  EXPECT_EQ(KXL::FramePresent(), S_OK);
}

// SC_CLOSE arriving through WM_SYSCOMMAND must end the loop with code 0 and release the window and
// both Direct3D objects, just as kCommandClose does.
TEST_F(DeviceTest, CloseBoxClosesExactlyAsTheCommand) {
  const HWND window = MainWindow;
  SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  WPARAM code = 99;
  EXPECT_TRUE(kxtest::MessagesPump(&code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(KXL::Device, nullptr);
  EXPECT_EQ(KXL::D3D, nullptr);
}

}  // namespace
