// The error report of the window and device layer: every code's text
// byte-exact (Shift-JIS for the Japanese ones), the icons and the caption, the
// reference-rasterizer notice, and a fatal report that closes the main window
// and silences every later report.
#include <windows.h>
#include <d3d9.h>

#include <gtest/gtest.h>

#include <string>

#include "core/display/app_window.h"
#include "core/display/device.h"
#include "support/log_capture.h"

namespace {

using kxtest::Capture;

// Tests call KXL::ErrorReport with a throwaway window set as KXL::MainWindow, and kxtest::Capture
// collects the message boxes instead of showing them. Each test checks the box's text, caption,
// owner and icon, how many WM_CLOSE messages reached the window, and the KXL::FatalErrorShown
// flag. SetUp and TearDown both call DisplayStateReset, so a fatal report in one test cannot carry
// over into the next. The window procedure has no per-test context, so this global counts closes
// and SetUp sets it back to zero.
int g_close_count = 0;
// Returning 0 on WM_CLOSE without passing it to DefWindowProcA keeps the window open. TearDown can
// then still destroy it, and a second close would be counted again.
LRESULT CALLBACK CountingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLOSE) {
    ++g_close_count;
    return 0;  // stays open: the test only counts
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

class ErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = CountingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ErrorReportTestWindow";
    // The result is ignored. From the second test on, registering again fails because the class
    // already exists in the process, and CreateWindowA still finds it by name.
    RegisterClassA(&wc);
    window_ = CreateWindowA(wc.lpszClassName, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                            wc.hInstance, nullptr);
    // A fatal failure in SetUp keeps the test body from running with a null MainWindow.
    ASSERT_NE(window_, nullptr);
    // The reset comes before the window and caption are assigned. The first test expects
    // FatalErrorShown to start at 0.
    KXL::DisplayStateReset();
    KXL::MainWindow = window_;
    KXL::WindowTitle = "Report Caption";
    g_close_count = 0;
  }
  void TearDown() override {
    KXL::DisplayStateReset();
    DestroyWindow(window_);
  }
  HWND window_ = nullptr;
};

// The text for any code without its own entry. The table below shows this for a gap in the
// library's range (0x82000002), the first code past its end (0x8200000E) and plain HRESULTs such
// as E_FAIL.
const char kGeneric[] =
    "Generic application error. Enable\n"
    "debug output for detailed information.";

TEST_F(ErrorReportTest, EveryCodeShowsItsTextAsAWarning) {
  struct Case {
    uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {0x8007000E, "Not enough memory."},
      {0x80070002, "Could not load required media."},
      {0x82000001,
       "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is "
       "correctly installed on your\nsystem.  Also make sure that this program\nwas compiled with "
       "header files that match\nthe installed DirectX DLLs."},
      // "ビデオカードが、DirectX 9 に対応していない可能性があります。\n使用できる Direct3D
      // デバイスが、見つかりませんでした。" in Shift-JIS; 能 ends in a 0x5C byte.
      {0x82000003,
       "\x83" "r\x83" "f\x83" "I\x83" "J\x81" "[\x83" "h\x82" "\xAA" "\x81" "ADirectX 9 \x82" "\xC9"
       "\x91" "\xCE" "\x89" "\x9E" "\x82" "\xB5" "\x82" "\xC4" "\x82" "\xA2" "\x82" "\xC8" "\x82" "\xA2"
       "\x89" "\xC2" "\x94" "\x5C" "\x90" "\xAB" "\x82" "\xAA" "\x82" "\xA0" "\x82" "\xE8" "\x82" "\xDC"
       "\x82" "\xB7" "\x81" "B\n\x8E" "g\x97" "p\x82" "\xC5" "\x82" "\xAB" "\x82" "\xE9" " Direct3D \x83"
       "f\x83" "o\x83" "C\x83" "X\x82" "\xAA" "\x81" "A\x8C" "\xA9" "\x82" "\xC2" "\x82" "\xA9" "\x82"
       "\xE8" "\x82" "\xDC" "\x82" "\xB9" "\x82" "\xF1" "\x82" "\xC5" "\x82" "\xB5" "\x82" "\xBD" "\x81"
       "B"},
      {0x82000004,
       "This sample cannot run in a desktop\nwindow with the current display settings.\nPlease change "
       "your desktop settings to a\n16- or 32-bit display mode and re-run this\nsample."},
      {0x82000005, "No hardware-accelerated Direct3D devices\nwere found."},
      {0x82000006,
       "This sample requires functionality that is\nnot available on your Direct3D hardware\n"
       "accelerator."},
      {0x82000007,
       "Your Direct3D hardware accelerator cannot\nrender into a window.\nPress F2 while the app is "
       "running to see a\nlist of available devices and modes."},
      {0x82000008,
       "Your Direct3D hardware accelerator cannot\nrender into a window with the current\ndesktop "
       "display settings.\nPress F2 while the app is running to see a\nlist of available devices and "
       "modes."},
      {0x82000009,
       "This sample requires functionality that is\nnot available on your Direct3D hardware\n"
       "accelerator with the current desktop display\nsettings.\nPress F2 while the app is running to "
       "see a\nlist of available devices and modes."},
      {0x8200000A,
       "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned up)."},
      {0x8200000B, "Could not load required media."},
      {0x8200000C, "Could not reset the Direct3D device."},
      // "ビデオカードが、DirectX 9 に対応していない可能性があります。\nD3DAPPERR_NULLREFDEVICE"
      {0x8200000D,
       "\x83" "r\x83" "f\x83" "I\x83" "J\x81" "[\x83" "h\x82" "\xAA" "\x81" "ADirectX 9 \x82" "\xC9"
       "\x91" "\xCE" "\x89" "\x9E" "\x82" "\xB5" "\x82" "\xC4" "\x82" "\xA2" "\x82" "\xC8" "\x82" "\xA2"
       "\x89" "\xC2" "\x94" "\x5C" "\x90" "\xAB" "\x82" "\xAA" "\x82" "\xA0" "\x82" "\xE8" "\x82" "\xDC"
       "\x82" "\xB7" "\x81" "B\nD3DAPPERR_NULLREFDEVICE"},
      {static_cast<uint32_t>(D3DERR_OUTOFVIDEOMEMORY), "Not enough video memory."},
      {0x82000002, kGeneric},  // a gap in the library's own range
      {0x8200000E, kGeneric},
      {static_cast<uint32_t>(E_FAIL), kGeneric},
      {static_cast<uint32_t>(D3DERR_INVALIDCALL), kGeneric},
  };
  // Each case gets a fresh Capture, so Boxes() holds only that code's box. SCOPED_TRACE prints the
  // code in hex if a check fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    Capture capture;
    // The table keeps codes as uint32_t so values such as 0x8007000E fit without narrowing. They
    // are cast back to HRESULT only for the call.
    const HRESULT code = static_cast<HRESULT>(c.code);
    EXPECT_EQ(KXL::ErrorReport(code, KXL::kReportWarning), code);
    ASSERT_EQ(capture.Boxes().size(), 1u);
    const Capture::Box& box = capture.Boxes()[0];
    EXPECT_EQ(box.text, std::string(c.text));
    EXPECT_EQ(box.caption, "Report Caption");
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  }
  // A warning never closes the window or sets the fatal flag, whatever its code.
  EXPECT_EQ(g_close_count, 0);
  EXPECT_EQ(KXL::FatalErrorShown, 0);
}

// A switch-to-reference report appends a blank line and the rasterizer notice to the code's own
// text. It keeps the warning icon and leaves the window open.
TEST_F(ErrorReportTest, ReferenceSwitchAppendsTheNoticeAndStaysAWarning) {
  Capture capture;
  KXL::ErrorReport(KXL::kErrResetFailed, KXL::kReportSwitchToRef);
  ASSERT_EQ(capture.Boxes().size(), 1u);
  EXPECT_EQ(capture.Boxes()[0].text,
            "Could not reset the Direct3D device.\n\nSwitching to the reference rasterizer,\n"
            "a software device that implements the entire\nDirect3D feature set, but runs very slowly.");
  EXPECT_EQ(capture.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(g_close_count, 0);
}

// The first fatal report shows an error icon, sends exactly one WM_CLOSE and sets FatalErrorShown.
TEST_F(ErrorReportTest, FatalReportClosesTheWindowAndSilencesLaterReports) {
  Capture capture;
  EXPECT_EQ(KXL::ErrorReport(KXL::kErrNoDirect3D, KXL::kReportFatal), KXL::kErrNoDirect3D);
  ASSERT_EQ(capture.Boxes().size(), 1u);
  EXPECT_EQ(capture.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(g_close_count, 1);
  EXPECT_EQ(KXL::FatalErrorShown, 1);

  // Later reports of any kind show nothing and hand their code back.
  EXPECT_EQ(KXL::ErrorReport(KXL::kErrResetFailed, KXL::kReportFatal), KXL::kErrResetFailed);
  EXPECT_EQ(KXL::ErrorReport(E_OUTOFMEMORY, KXL::kReportWarning), E_OUTOFMEMORY);
  EXPECT_EQ(KXL::ErrorReport(KXL::kErrNullRefDevice, KXL::kReportSwitchToRef), KXL::kErrNullRefDevice);
  EXPECT_EQ(capture.Boxes().size(), 1u);
  EXPECT_EQ(g_close_count, 1);
}

// Even when only a warning is requested, this code is raised to a fatal report: error icon, close
// and flag.
TEST_F(ErrorReportTest, DriverInternalErrorIsAlwaysFatal) {
  Capture capture;
  KXL::ErrorReport(D3DERR_DRIVERINTERNALERROR, KXL::kReportWarning);
  ASSERT_EQ(capture.Boxes().size(), 1u);
  EXPECT_EQ(capture.Boxes()[0].text, "A serious problem occured inside the display driver.");
  EXPECT_EQ(capture.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(g_close_count, 1);
  EXPECT_EQ(KXL::FatalErrorShown, 1);
}

TEST_F(ErrorReportTest, FatalReportWithoutAWindowOnlyShowsTheBox) {
  // With no main window there is nothing to close. The box is still shown, and the fatal flag is
  // still set.
  KXL::MainWindow = nullptr;
  Capture capture;
  KXL::ErrorReport(KXL::kErrNoCompatibleDevices, KXL::kReportFatal);
  EXPECT_EQ(capture.Boxes().size(), 1u);
  EXPECT_EQ(g_close_count, 0);
  EXPECT_EQ(KXL::FatalErrorShown, 1);
}

}  // namespace
