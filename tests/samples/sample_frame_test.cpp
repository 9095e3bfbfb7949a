// The programs' common frame: when the library cannot start, the player sees
// "初期化に失敗しました。" and answers it, and the program ends with -1 leaving
// no window or device behind; the home-page command opens the library's
// address.
#include "common/sample_frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/display/app_window.h"
#include "core/display/device.h"
#include "core/display/device_enum.h"
#include "app/lib_init.h"
#include "core/system/platform_seams.h"
#include "kxlib/kx.h"
#include "render/material_draw.h"
#include "support/child_test.h"
#include "support/log_capture.h"
#include "support/test_hooks.h"

namespace {

using KXL::KX;

const char kFailureText[] = "初期化に失敗しました。";

bool g_loaded = false;
void NoteLoad() { g_loaded = true; }

// A window of this process by class, and by title unless that is null. The
// texts are read without messages: the main thread may be busy or waiting.
std::wstring Wide(const char* ansi) {
  wchar_t out[128] = {};
  MultiByteToWideChar(CP_ACP, 0, ansi, -1, out, 128);
  return out;
}
struct OwnWindow {
  const char* cls;
  std::wstring title;
  bool any_title;
  HWND found;
};
BOOL CALLBACK OwnWindowMatch(HWND hwnd, LPARAM param) {
  auto* want = reinterpret_cast<OwnWindow*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  char cls[32] = {};
  GetClassNameA(hwnd, cls, sizeof cls);
  wchar_t title[64] = {};
  InternalGetWindowText(hwnd, title, 64);
  if (pid == GetCurrentProcessId() && std::strcmp(cls, want->cls) == 0 &&
      (want->any_title || want->title == title)) {
    want->found = hwnd;
    return FALSE;
  }
  return TRUE;
}
HWND OwnWindowFind(const char* cls, const char* title) {
  OwnWindow want = {cls, title ? Wide(title) : std::wstring(), title == nullptr, nullptr};
  EnumWindows(OwnWindowMatch, reinterpret_cast<LPARAM>(&want));
  return want.found;
}

// Plays the player: waits on another thread for the message box to be on
// screen, notes its text and presses OK.
class BoxAnswerer {
 public:
  BoxAnswerer()
      : thread_([this] {
          while (!stop_) {
            HWND box = OwnWindowFind("#32770", kxtest::kTestCaption);
            if (box && IsWindowVisible(box)) {
              wchar_t text[128] = {};
              InternalGetWindowText(GetDlgItem(box, 0xFFFF), text, 128);  // the box's static text
              text_ = text;
              Sleep(100);  // on screen for a while: no quit may end it meanwhile
              answered_ = IsWindow(box) != FALSE;
              PostMessageA(box, WM_COMMAND, IDOK, 0);
              return;
            }
            Sleep(20);
          }
        }) {}
  ~BoxAnswerer() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool Answered() const { return answered_; }
  const std::wstring& Text() const { return text_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> answered_{false};
  std::wstring text_;
  std::thread thread_;
};

// The device layer's fatal report is recorded and answered at once; the
// frame's own box is the real one.
std::vector<std::string> g_boxes;
bool g_quit_pending_at_box = false;
int BoxShow(HWND owner, const char* text, const char* caption, UINT type) {
  g_boxes.emplace_back(text);
  if (std::strcmp(text, kFailureText) != 0) return IDOK;
  MSG msg;
  g_quit_pending_at_box = PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
  return MessageBoxA(owner, text, caption, type);
}

// True when WM_QUIT is among the pending messages; its code into *code.
bool QuitTaken(WPARAM* code) {
  MSG msg;
  bool quit = false;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit = true;
      *code = msg.wParam;
      continue;
    }
    DispatchMessageA(&msg);
  }
  return quit;
}

void ExpectNothingLeft() {
  EXPECT_EQ(KXL::MainWindow, nullptr);
  EXPECT_EQ(KXL::Device, nullptr);
  EXPECT_EQ(KXL::D3D, nullptr);
  EXPECT_EQ(OwnWindowFind("D3D Window", nullptr), nullptr);
}

// No usable device: the window exists when the device layer reports the
// failure, and its fatal report closes the window, which asks the program
// to quit before the frame's box comes up.
TEST(SampleFrame, DeviceFailureBoxIsShownAndAnsweredThenTheProgramEnds) {
  kxtest::Capture capture;
  g_boxes.clear();
  g_quit_pending_at_box = false;
  KXL::seams::MessageBoxSet(BoxShow);
  KXL::FatalErrorShown = 0;
  g_loaded = false;
  const uint32_t min_width = KXL::DeviceEnumeration.MinFullscreenWidth;
  KXL::DeviceEnumeration.MinFullscreenWidth = 100000;  // no display mode qualifies

  BoxAnswerer player;
  const int code = kxsample::FrameRun(GetModuleHandleA(nullptr), NoteLoad);
  player.Stop();
  KXL::DeviceEnumeration.MinFullscreenWidth = min_width;
  KXL::seams::MessageBoxSet(nullptr);
  KXL::FatalErrorShown = 0;

  EXPECT_EQ(code, -1);
  EXPECT_FALSE(g_loaded);
  ASSERT_FALSE(capture.Lines().empty());
  EXPECT_EQ(capture.Lines().front(), "012abcABC漢字もＯＫ！");
  const std::vector<std::string> boxes = {KXL::ErrorText(KXL::kErrNoCompatibleDevices), kFailureText};
  EXPECT_EQ(g_boxes, boxes);
  EXPECT_FALSE(g_quit_pending_at_box);
  EXPECT_TRUE(player.Answered()) << "the box ended before the player could answer it";
  EXPECT_EQ(player.Text(), Wide(kFailureText));
  ExpectNothingLeft();
  // The quit the closed window asked for still ends the program afterwards.
  WPARAM quit_code = 99;
  EXPECT_TRUE(QuitTaken(&quit_code));
  EXPECT_EQ(quit_code, 0u);
}

std::vector<std::string> g_opened;
HINSTANCE NoteOpen(const char* target) {
  g_opened.emplace_back(target ? target : "(null)");
  return reinterpret_cast<HINSTANCE>(33);
}

// The menu's home page is the address the library records at start-up.
TEST(SampleFrame, HomePageCommandOpensTheLibrarysAddress) {
  KX.HomePageUrl[0] = '\0';
  const int32_t capacity = KX.LibConfig.Capacity;
  KX.LibConfig.Capacity = 0;  // refused before any window exists
  {
    kxtest::Capture capture;
    ASSERT_FALSE(KX.LibInit(GetModuleHandleA(nullptr)));
  }
  KX.LibConfig.Capacity = capacity;
  ASSERT_NE(KX.HomePageUrl[0], '\0');

  g_opened.clear();
  KXL::seams::ShellOpenSet(NoteOpen);
  kxsample::CommonMsg(nullptr, WM_COMMAND, 40011, 0);
  kxsample::CommonMsg(nullptr, WM_KEYUP, 40011, 0);  // a key, not the command
  KXL::seams::ShellOpenSet(nullptr);
  EXPECT_EQ(g_opened, std::vector<std::string>{KX.HomePageUrl});
}

// A start that fails after the window and the device exist (here: the data
// folder's path does not fit) closes them again. The executable must sit in
// a folder whose path is too long, so a copy of this test program runs there
// as a child process, this test alone.
const char kChildVariable[] = "KX_FRAME_TEST_CHILD";

TEST(SampleFrame, LateStartFailureLeavesNoWindowOrDevice) {
  char marker[MAX_PATH] = {};
  if (!GetEnvironmentVariableA(kChildVariable, marker, sizeof marker)) {
    GTEST_SKIP() << "runs as the child of LateStartFailureRunsInALongFolder";
  }
  kxtest::Capture capture;
  const int code = kxsample::FrameRun(GetModuleHandleA(nullptr), NoteLoad);
  EXPECT_EQ(code, -1);
  EXPECT_FALSE(g_loaded);
  bool path_logged = false;
  for (const std::string& line : capture.Lines()) path_logged |= line == "*** ERROR *** パスが長すぎます";
  EXPECT_TRUE(path_logged);
  ASSERT_EQ(capture.Boxes().size(), 1u);
  EXPECT_EQ(capture.Boxes()[0].text, kFailureText);
  ExpectNothingLeft();
  EXPECT_EQ(KXL::MeshWorkVec3, nullptr);
  EXPECT_EQ(KXL::DrawScratch, nullptr);
  WPARAM quit_code = 99;
  EXPECT_TRUE(QuitTaken(&quit_code));
  EXPECT_EQ(quit_code, 0u);
  // Tells the parent that this test ran to its end (the exit code says how).
  if (FILE* f = std::fopen(marker, "w")) std::fclose(f);
}

TEST(SampleFrame, LateStartFailureRunsInALongFolder) {
  char exe[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
  ASSERT_TRUE(n > 0 && n < MAX_PATH);
  std::string folder(exe, n);
  folder.resize(folder.find_last_of('\\'));
  // A folder of 252 characters: <folder>\Data no longer fits 256 bytes,
  // while the executable's path still fits MAX_PATH.
  const std::string marker = folder + "\\late_start_failure.done";
  ASSERT_LT(folder.size(), 200u);
  const std::string long_folder = folder + "\\" + std::string(252 - folder.size() - 1, 'd');
  const std::string copy = long_folder + "\\x.exe";
  ASSERT_TRUE(CreateDirectoryA(long_folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(CopyFileA(exe, copy.c_str(), FALSE));
  DeleteFileA(marker.c_str());

  DWORD exit_code = 99;
  EXPECT_TRUE(kxtest::ChildTestRun(copy, "SampleFrame.LateStartFailureLeavesNoWindowOrDevice", kChildVariable,
                                   marker.c_str(), 120000, &exit_code))
      << "the child did not start or did not end";
  EXPECT_EQ(exit_code, 0u) << "the child's test failed";
  EXPECT_NE(GetFileAttributesA(marker.c_str()), INVALID_FILE_ATTRIBUTES) << "the child's test did not run";
  DeleteFileA(marker.c_str());
  DeleteFileA(copy.c_str());
  RemoveDirectoryA(long_folder.c_str());
}

}  // namespace
