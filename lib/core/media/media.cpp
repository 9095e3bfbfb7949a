#include "core/media/media.h"

#include <windows.h>
#include <vfw.h>

#include <cstring>
#include <string>

#include "core/system/lib_scene.h"
#include "kxlib/kx.h"

#include "core/display/app_window.h"

namespace KXL {

HWND MediaWindow = nullptr;
char MediaFile[kMediaFileBytes] = "";
uint8_t MediaPlaying = 0;
uint8_t MediaVideo = 0;
uint8_t MediaLoop = 0;

namespace {

constexpr DWORD kMediaWindowStyle =
    WS_CHILD | MCIWNDF_NOERRORDLG | MCIWNDF_NOTIFYMODE | MCIWNDF_NOMENU | MCIWNDF_NOPLAYBAR;
static_assert(kMediaWindowStyle == 0x4000410A, "media window style");

// Non-zero while the library itself starts, restarts or stops a file: the
// MCI window reports mode changes synchronously from inside those calls (a
// stop mid-play reports "stopped" at once), and acting on them there would
// re-enter MediaPlay and MediaStop.
int g_busy = 0;
struct BusyScope {
  BusyScope() { ++g_busy; }
  ~BusyScope() { --g_busy; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

// Stopped because the end was reached, not merely stopped.
bool StoppedAtEnd(HWND window) {
  return MCIWndGetMode(window, nullptr, 0) == MCI_MODE_STOP &&
         MCIWndGetPosition(window) >= MCIWndGetEnd(window);
}

bool IsVideoExtension(const std::string& ext) {
  return ext == "ASX" || ext == "AVI" || ext == "MPG" || ext == "WMV";
}

// MediaStop's work. A window that is reporting its own stop is still inside
// its notification code, so it is closed by a posted WM_CLOSE once that code
// has returned; the library forgets it at once either way.
void MediaClose(bool from_notification) {
  BusyScope busy;
  if (HWND window = MediaWindow) {
    MediaWindow = nullptr;
    MCIWndStop(window);
    if (from_notification) {
      PostMessageA(window, WM_CLOSE, 0, 0);
    } else {
      SendMessageA(window, WM_CLOSE, 0, 0);
    }
  }
  MediaPlaying = 0;
  MediaVideo = 0;
  KX.FrameTimerReset();
}

}  // namespace

bool MediaApi::MediaPlay(const char* file, uint8_t loop) {
  if (!file) return false;
  if (MediaWindow && std::strcmp(file, MediaFile) == 0) {
    // Already the file in the window; the loop replay of a finished file.
    if (StoppedAtEnd(MediaWindow)) {
      BusyScope busy;
      MCIWndHome(MediaWindow);
      MCIWndPlay(MediaWindow);
    }
    return true;
  }
  const size_t length = std::strlen(file);
  if (length >= kMediaFileBytes) return false;  // MCI cannot open such a name either
  char name[kMediaFileBytes];
  std::memcpy(name, file, length + 1);

  KX.LogPrint("MediaPlay %s", name);
  BusyScope busy;
  if (MediaWindow) MediaClose(false);

  HINSTANCE instance = KX.InstanceHandle ? KX.InstanceHandle : GetModuleHandleA(nullptr);
  HWND window = MCIWndCreateA(MainWindow, instance, kMediaWindowStyle, nullptr);
  MediaWindow = window;
  if (window) MCIWndStop(window);
  std::memcpy(MediaFile, name, length + 1);

  bool can_play = false;
  if (window) {
    SendMessageA(window, MCIWNDM_OPENA, 0, reinterpret_cast<LPARAM>(name));
    can_play = MCIWndCanPlay(window);
  }
  if (!can_play) {
    MediaClose(false);
    return false;
  }
  MCIWndPlay(window);
  MoveWindow(window, 0, 0, WindowWidth, WindowHeight, TRUE);

  MediaVideo = IsVideoExtension(KX.FileExtGet(name)) ? 1 : 0;
  MediaLoop = loop;
  MediaPlaying = 1;
  KX.FrameTimerReset();
  return true;
}

void MediaApi::MediaStop() { MediaClose(false); }

void MediaStopCheck(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != MCIWNDM_NOTIFYMODE || lparam != MCI_MODE_STOP) return;
  if (g_busy || !MediaWindow || reinterpret_cast<HWND>(wparam) != MediaWindow) return;
  if (MediaLoop == 1) {
    KX.MediaPlay(MediaFile, 1);
  } else {
    MediaClose(true);
  }
}

void MediaWindowResize(int32_t width, int32_t height) {
  if (MediaWindow) MoveWindow(MediaWindow, 0, 0, width, height, TRUE);
}

}  // namespace KXL
