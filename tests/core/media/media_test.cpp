// Media playback in the MCI window under Wine, with a generated WAV and a
// generated uncompressed AVI. The test's own main window hands the media
// window's mode notifications to MediaStopCheck, as the library's message
// procedure does.
#include "core/media/media.h"

#include <gtest/gtest.h>

#include <kxlib/kx.h>
#include <vfw.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/display/app_window.h"
#include "core/system/frame_clock.h"
#include "core/system/platform_seams.h"
#include "support/log_capture.h"
#include "support/wave_fixtures.h"
#include "core/system/lib_scene.h"

namespace KXL {
namespace {

// Every mode notification the main window received: (media window, mode).
std::vector<std::pair<HWND, LPARAM>> g_modes;

LRESULT CALLBACK TestWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Records each mode notification before MediaStopCheck sees it, so the loop test can look for
  // restarts. wparam carries the media window and lparam the mode.
  if (message == MCIWNDM_NOTIFYMODE) g_modes.emplace_back(reinterpret_cast<HWND>(wparam), lparam);
  MediaStopCheck(message, wparam, lparam);
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// Dispatches every message already queued for this thread; the media window's notifications only
// take effect through this.
void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Pumps messages until `done` holds or `ms` milliseconds have passed.
template <typename Pred>
bool PumpUntil(Pred done, DWORD ms) {
  // Unsigned subtraction of tick counts stays correct across a wrap. Example: start 0xFFFFFF00 and
  // now 0x00000064 give 0x164 = 356 ms.
  const DWORD start = GetTickCount();
  // Tests done before each pump, so a condition already true returns at once; on timeout the
  // result is false.
  while (!done()) {
    if (GetTickCount() - start > ms) return false;
    Pump();
    Sleep(5);
  }
  return true;
}

BOOL CALLBACK CountMciChild(HWND hwnd, LPARAM counter) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  // Returns TRUE every time so enumeration visits all descendants, counting those of class
  // MCIWndClass.
  if (std::strcmp(name, "MCIWndClass") == 0) ++*reinterpret_cast<int*>(counter);
  return TRUE;
}

int MciChildCount() {
  int count = 0;
  // Counts media windows among every descendant of the global MainWindow.
  EnumChildWindows(MainWindow, CountMciChild, reinterpret_cast<LPARAM>(&count));
  return count;
}

int CountLines(const kxtest::Capture& capture, const std::string& line) {
  int n = 0;
  for (const std::string& l : capture.Lines()) n += l == line;
  return n;
}

// An uncompressed 24-bit AVI of `frames` 32 x 24 frames at 20 frames a second.
bool WriteAvi(const char* path, int frames) {
  constexpr int kW = 32, kH = 24;
  // 32 × 24 × 3 = 2304 bytes. A row of 96 bytes is already a multiple of 4, so there is no row
  // padding.
  constexpr LONG kBytes = kW * kH * 3;
  DeleteFileA(path);
  AVIFileInit();
  PAVIFILE file = nullptr;
  // Each later step runs only if every earlier one succeeded; cleanup below runs in any case.
  bool ok = AVIFileOpenA(&file, path, OF_CREATE | OF_WRITE, nullptr) == AVIERR_OK;
  PAVISTREAM stream = nullptr;
  if (ok) {
    AVISTREAMINFOA info{};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
    info.dwScale = 1;
    info.dwRate = 20;
    info.dwSuggestedBufferSize = kBytes;
    SetRect(&info.rcFrame, 0, 0, kW, kH);
    ok = AVIFileCreateStreamA(file, &stream, &info) == AVIERR_OK;
  }
  if (ok) {
    BITMAPINFOHEADER format{};
    format.biSize = sizeof format;
    format.biWidth = kW;
    format.biHeight = kH;
    format.biPlanes = 1;
    format.biBitCount = 24;
    format.biCompression = BI_RGB;
    format.biSizeImage = kBytes;
    ok = AVIStreamSetFormat(stream, 0, &format, sizeof format) == AVIERR_OK;
  }
  std::vector<uint8_t> pixels(kBytes);
  for (int i = 0; ok && i < frames; ++i) {
    // Frame i is filled with i × 40 truncated to a byte. Example: frame 7 gives 280, stored as 24.
    std::fill(pixels.begin(), pixels.end(), uint8_t(i * 40));
    ok = AVIStreamWrite(stream, i, 1, pixels.data(), kBytes, AVIIF_KEYFRAME, nullptr, nullptr) ==
         AVIERR_OK;
  }
  // Releases only what was actually created.
  if (stream) AVIStreamRelease(stream);
  if (file) AVIFileRelease(file);
  AVIFileExit();
  return ok;
}

const char kWav[] = "media_short.wav";     // 0.3 s
const char kWav2[] = "media_other.wav";    // 5 s (much less under Wine's null device)
const char kAvi[] = "media_clip.AVI";      // 0.5 s
const char kAviSmall[] = "media_clip2.avi";  // same picture, extension in small letters

class MediaTest : public ::testing::Test {
 protected:
  // Runs once for the suite: makes the log window, registers the class whose procedure is
  // TestWindowProc, creates the visible main window stored in the global MainWindow, and writes
  // the media files.
  static void SetUpTestSuite() {
    KX.LogWindowCreate();
    WNDCLASSA wc{};
    wc.lpfnWndProc = TestWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KxMediaTestMain";
    RegisterClassA(&wc);
    MainWindow = CreateWindowA("KxMediaTestMain", "media test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               400, 300, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, MainWindow);
    ASSERT_TRUE(kxtest::WriteBytes(kWav, kxtest::PcmWave(0.3)));
    ASSERT_TRUE(kxtest::WriteBytes(kWav2, kxtest::PcmWave(5.0, 11025)));
    ASSERT_TRUE(WriteAvi(kAvi, 10));
    // The same picture as kAvi, under a lower-case extension.
    ASSERT_TRUE(WriteAvi(kAviSmall, 10));
  }
  static void TearDownTestSuite() {
    KX.MediaStop();
    DestroyWindow(MainWindow);
    MainWindow = nullptr;
  }
  void SetUp() override {
    // Stops any leftover media and clears MediaFile, so a name from an earlier test cannot match
    // the same-name check.
    KX.MediaStop();
    MediaFile[0] = '\0';
    // Drains notifications left from earlier playback before g_modes is cleared, so they are not
    // counted.
    Pump();
    g_modes.clear();
  }
  void TearDown() override {
    KX.MediaStop();
    Pump();
  }
};

TEST_F(MediaTest, PlayOpensAChildWindowSizedToTheWindowAndSetsTheState) {
  kxtest::Capture capture;
  // WindowWidth and WindowHeight are globals; they are set back to 1280x720 at the end of the
  // test.
  WindowWidth = 320;
  WindowHeight = 180;
  ASSERT_TRUE(KX.MediaPlay(kWav, 0));
  ASSERT_NE(nullptr, MediaWindow);
  EXPECT_EQ(MainWindow, GetParent(MediaWindow));
  EXPECT_TRUE(GetWindowLongA(MediaWindow, GWL_STYLE) & WS_CHILD);
  RECT r;
  GetWindowRect(MediaWindow, &r);
  // Converts the screen rectangle to the main window's client coordinates, so the origin of the
  // child can be checked.
  MapWindowPoints(nullptr, MainWindow, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(0, r.left);
  EXPECT_EQ(0, r.top);
  EXPECT_EQ(320, r.right - r.left);
  EXPECT_EQ(180, r.bottom - r.top);
  EXPECT_EQ(1, MediaPlaying);
  EXPECT_EQ(0, MediaVideo);
  EXPECT_EQ(0, MediaLoop);
  EXPECT_STREQ(kWav, MediaFile);
  EXPECT_EQ(1, CountLines(capture, std::string("MediaPlay ") + kWav));

  MediaWindowResize(200, 100);
  GetWindowRect(MediaWindow, &r);
  EXPECT_EQ(200, r.right - r.left);
  EXPECT_EQ(100, r.bottom - r.top);
  WindowWidth = 1280;
  WindowHeight = 720;
}

TEST_F(MediaTest, OnlyTheCapitalVideoExtensionsSetTheVideoByte) {
  const struct {
    const char* file;
    uint8_t video;
  } cases[] = {{kAvi, 1}, {kAviSmall, 0}, {kWav, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(KX.MediaPlay(c.file, 0));
    EXPECT_EQ(c.video, MediaVideo);
    EXPECT_EQ(1, MciChildCount());
    KX.MediaStop();
    EXPECT_EQ(0, MediaVideo);
  }
}

TEST_F(MediaTest, SameNameWhileInTheWindowReturnsTrueWithoutARestart) {
  kxtest::Capture capture;
  ASSERT_TRUE(KX.MediaPlay(kAvi, 0));
  HWND window = MediaWindow;
  // A second call with the same file while its window is open is expected to leave the window and
  // MediaLoop as they were.
  EXPECT_TRUE(KX.MediaPlay(kAvi, 1));
  EXPECT_EQ(window, MediaWindow);
  EXPECT_EQ(0, MediaLoop) << "the second call changes nothing";
  EXPECT_EQ(1, CountLines(capture, std::string("MediaPlay ") + kAvi));
}

TEST_F(MediaTest, MissingFileFailsEveryTimeAndLeavesNoWindow) {
  kxtest::Capture capture;
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_FALSE(KX.MediaPlay("no_such_media.wav", 0));
    EXPECT_EQ(nullptr, MediaWindow);
    Pump();
    EXPECT_EQ(0, MciChildCount());
    EXPECT_EQ(0, MediaPlaying);
    // The failed name stays recorded in MediaFile.
    EXPECT_STREQ("no_such_media.wav", MediaFile);
  }
  EXPECT_EQ(2, CountLines(capture, "MediaPlay no_such_media.wav"));
}

TEST_F(MediaTest, WithoutAMainWindowNothingPlays) {
  HWND main_window = MainWindow;
  // Clears the global only for this call and restores it before any check runs.
  MainWindow = nullptr;
  const bool played = KX.MediaPlay(kWav, 0);
  MainWindow = main_window;
  EXPECT_FALSE(played);
  EXPECT_EQ(nullptr, MediaWindow);
  EXPECT_EQ(0, MediaPlaying);
}

TEST_F(MediaTest, NameOf260CharactersIsRefusedWithoutChangingState) {
  ASSERT_TRUE(KX.MediaPlay(kWav, 0));
  HWND window = MediaWindow;
  kxtest::Capture capture;
  // A name of 260 characters is expected to be refused with no state change and no log line.
  const std::string long_name(260, 'a');
  EXPECT_FALSE(KX.MediaPlay(long_name.c_str(), 0));
  EXPECT_EQ(window, MediaWindow);
  EXPECT_STREQ(kWav, MediaFile);
  EXPECT_EQ(1, MediaPlaying);
  EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(MediaTest, FileWithoutLoopClosesTheWindowWhenItEnds) {
  ASSERT_TRUE(KX.MediaPlay(kAvi, 0));
  HWND window = MediaWindow;
  ASSERT_EQ(1, MediaVideo);
  // The clip lasts 0.5 s; up to 5 s of pumping is allowed for its stop notification.
  ASSERT_TRUE(PumpUntil([] { return MediaWindow == nullptr; }, 5000)) << "no stop notification";
  EXPECT_EQ(0, MediaPlaying);
  EXPECT_EQ(0, MediaVideo);
  // The window itself is expected to be destroyed shortly after the stop.
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window); }, 1000));
  EXPECT_EQ(0, MciChildCount());
  // The file is no longer in a window, so the same name plays again.
  kxtest::Capture capture;
  EXPECT_TRUE(KX.MediaPlay(kAvi, 0));
  EXPECT_NE(nullptr, MediaWindow);
  EXPECT_EQ(1, CountLines(capture, std::string("MediaPlay ") + kAvi));
}

TEST_F(MediaTest, FileWithLoopStartsAgainInTheSameWindow) {
  ASSERT_TRUE(KX.MediaPlay(kWav, 1));
  HWND window = MediaWindow;
  // Two ends of the file, each followed by a new start.
  auto restarts = [&] {
    int count = 0;
    // Counts adjacent STOP then PLAY notifications from the same window; each pair marks one
    // restart.
    for (size_t i = 0; i + 1 < g_modes.size(); ++i) {
      count += g_modes[i].first == window && g_modes[i].second == MCI_MODE_STOP &&
               g_modes[i + 1].first == window && g_modes[i + 1].second == MCI_MODE_PLAY;
    }
    return count;
  };
  ASSERT_TRUE(PumpUntil([&] { return restarts() >= 2; }, 5000)) << "modes seen: " << g_modes.size();
  EXPECT_EQ(window, MediaWindow);
  EXPECT_EQ(1, MediaPlaying);
  EXPECT_EQ(1, MciChildCount());
}

TEST_F(MediaTest, StopOfALoopingFileDoesNotRestartIt) {
  ASSERT_TRUE(KX.MediaPlay(kWav, 1));
  HWND window = MediaWindow;
  KX.MediaStop();
  EXPECT_EQ(nullptr, MediaWindow);
  EXPECT_FALSE(IsWindow(window));
  // Pumps for 600 ms, longer than the 0.3 s file, so any restart would have a chance to show.
  PumpUntil([] { return false; }, 600);
  EXPECT_EQ(nullptr, MediaWindow);
  EXPECT_EQ(0, MediaPlaying);
  EXPECT_EQ(0, MciChildCount());
}

TEST_F(MediaTest, AnotherFileReplacesTheLoopingOne) {
  ASSERT_TRUE(KX.MediaPlay(kWav, 1));
  HWND first = MediaWindow;
  ASSERT_TRUE(KX.MediaPlay(kWav2, 0));
  EXPECT_FALSE(IsWindow(first));
  EXPECT_NE(nullptr, MediaWindow);
  EXPECT_EQ(0, MediaLoop);
  EXPECT_STREQ(kWav2, MediaFile);
  // Lets the first window's late notifications arrive before counting media windows.
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(1, MciChildCount());
}

uint32_t FixedClock() { return 424242; }

TEST_F(MediaTest, StopWithoutAWindowClearsTheBytesAndResetsTheFrameClock) {
  MediaPlaying = 1;
  MediaVideo = 1;
  // Installs the fixed clock for MediaStop and removes it afterwards, so later tests use the
  // normal clock.
  seams::ClockSet(FixedClock);
  KX.MediaStop();
  seams::ClockSet(nullptr);
  EXPECT_EQ(0, MediaPlaying);
  EXPECT_EQ(0, MediaVideo);
  EXPECT_EQ(424242.0, FrameBaseTime);
}

TEST_F(MediaTest, StopNotificationsOfOtherWindowsAreIgnored) {
  ASSERT_TRUE(KX.MediaPlay(kWav, 0));
  HWND window = MediaWindow;
  // A stop from a window other than MediaWindow is ignored, and so is a play mode from
  // MediaWindow. Only a stop from MediaWindow itself ends playback.
  MediaStopCheck(MCIWNDM_NOTIFYMODE, reinterpret_cast<WPARAM>(MainWindow), MCI_MODE_STOP);
  EXPECT_EQ(window, MediaWindow);
  MediaStopCheck(MCIWNDM_NOTIFYMODE, reinterpret_cast<WPARAM>(window), MCI_MODE_PLAY);
  EXPECT_EQ(window, MediaWindow);
  EXPECT_EQ(1, MediaPlaying);
  MediaStopCheck(MCIWNDM_NOTIFYMODE, reinterpret_cast<WPARAM>(window), MCI_MODE_STOP);
  EXPECT_EQ(nullptr, MediaWindow);
  EXPECT_EQ(0, MediaPlaying);
}

}  // namespace
}  // namespace KXL
