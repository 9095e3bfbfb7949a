// The main window: creation, the message procedure with the key and mouse
// tables, the aspect rule, the library's command ids and the close sequence.
#include "core/display/app_window.h"

#include "core/display/bitmap_font.h"
#include "core/display/device.h"
#include "core/display/display_host.h"
#include "core/base/frame_math.h"
#include "core/media/media.h"
#include "core/system/utilities.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"

namespace KXL {

namespace {

const char kWindowClass[] = "D3D Window";
constexpr int kIconResource = 101;
constexpr int kMenuResource = 141;


// Keeps the client area 16:9 whatever the user drags: the outer height
// follows the outer width.
void AspectRuleApply(HWND hwnd) {
  GetWindowRect(hwnd, &WindowBounds);
  const int32_t w = WindowBounds.right - WindowBounds.left;
  KX.WinVer = WinVerGet();
  const int32_t h = AspectOuterHeight(w, KX.WinVer);
  MoveWindow(hwnd, WindowBounds.left, WindowBounds.top, w, h, TRUE);
}

void ButtonDown(HWND hwnd, int32_t* button, int32_t* press_x, int32_t* press_y, LPARAM lparam) {
  *button = 1;
  SetCapture(hwnd);
  *press_x = MouseCoordFromWord(LOWORD(lparam));
  *press_y = MouseCoordFromWord(HIWORD(lparam));
}

void ButtonUp(int32_t* button, int32_t* release_x, int32_t* release_y, LPARAM lparam) {
  *button = 0;
  ReleaseCapture();
  *release_x = MouseCoordFromWord(LOWORD(lparam));
  *release_y = MouseCoordFromWord(HIWORD(lparam));
}

void MouseMove(HWND hwnd, LPARAM lparam) {
  KX.Mouse.X = MouseCoordFromWord(LOWORD(lparam));
  KX.Mouse.Y = MouseCoordFromWord(HIWORD(lparam));
  if (AppActive && Device) {
    POINT cursor;
    GetCursorPos(&cursor);
    if (!Windowed) ScreenToClient(hwnd, &cursor);
    Device->SetCursorPosition(cursor.x, cursor.y, 0);
  }
}

// Releases everything the window owns and ends the main loop.
void CloseSequence(HWND hwnd) {
  DeviceRelease();
  Direct3DRelease();
  BitmapFontFree();
  if (HMENU menu = GetMenu(hwnd)) DestroyMenu(menu);
  if (SavedMenu) {  // detached while in full screen
    DestroyMenu(SavedMenu);
    SavedMenu = nullptr;
  }
  DestroyWindow(hwnd);
  PostQuitMessage(0);
  MainWindow = nullptr;
}

// Returns true when the command was handled and MsgProc returns 0.
bool CommandRun(HWND hwnd, WORD id) {
  switch (id) {
    case kCommandDeviceChange:
      AppPause(true);
      DeviceChange();
      AppPause(false);
      return true;
    case kCommandFullscreenToggle:
      AppPause(true);
      // The toggle reported its failure already; this second report stays
      // silent then and only matters if the toggle returned an unreported code.
      if (FAILED(FullscreenToggle())) ErrorReport(kErrResetFailed, kReportFatal);
      AppPause(false);
      return true;
    case kCommandTimeToggle:
      FrameMoving = !FrameMoving;
      KX.FrameTimer(FrameMoving ? kTimerStart : kTimerStop);
      return false;
    case kCommandSingleStep:
      KX.FrameTimer(FrameMoving ? kTimerStop : kTimerAdvance);
      FrameMoving = 0;
      SingleStep = 1;
      return false;
    case kCommandClose:
      SendMessageA(hwnd, WM_CLOSE, 0, 0);
      return true;
    default:
      return false;
  }
}

void SizeChanged(HWND hwnd, WPARAM wparam) {
  // While the full-screen toggle runs, detaching the menu sends WM_SIZE; the
  // toggle resets the device itself, and a windowed aspect rule would shrink
  // the full-screen window.
  if (IgnoreSizeChange) return;
  if (Windowed) AspectRuleApply(hwnd);
  if (wparam != SIZE_MINIMIZED) {
    DeviceReset();
    KX.WindowSizeUpdate();
  }
}

}  // namespace

void AppPause(bool pause) {
  if (pause) {
    ++PauseCount;
    if (PauseCount == 1 && FrameMoving) KX.FrameTimer(kTimerStop);
  } else if (PauseCount > 0) {  // an unmatched close must not open the loop twice
    --PauseCount;
    if (PauseCount == 0 && FrameMoving) KX.FrameTimer(kTimerStart);
  }
  AppActive = PauseCount == 0 ? 1 : 0;
}

int32_t AppActiveGet() { return AppActive; }

void WindowStyleApply() {
  if (!MainWindow) return;
  if (Windowed) {
    SetWindowLongA(MainWindow, GWL_STYLE, static_cast<LONG>(WindowStyle));
    if (SavedMenu) {
      SetMenu(MainWindow, SavedMenu);
      SavedMenu = nullptr;
    }
  } else {
    SetWindowLongA(MainWindow, GWL_STYLE, WS_POPUP | WS_SYSMENU | WS_VISIBLE);
    if (!SavedMenu) {
      SavedMenu = GetMenu(MainWindow);
      SetMenu(MainWindow, nullptr);
    }
  }
}

void RenderOnce() {
  // A repaint while a message box of the frame is up has no frame to show,
  // nor has a lost device, which FramePresent resets first.
  if (!Device || DeviceLost || MediaVideoPlaying() || HostFrameRendering()) return;
  HostFrameRender();
  Device->Present(nullptr, nullptr, nullptr, nullptr);
}

HRESULT AppWindowCreate(HINSTANCE instance) {
  D3D = Direct3DCreate9(31);
  if (!D3D) return ErrorReport(kErrNoDirect3D, kReportFatal);

  DeviceEnumeration.D3D = D3D;
  DeviceEnumeration.AcceptCallback = DeviceAccept;
  HRESULT hr = DeviceEnumeration.DeviceEnumerate();
  if (FAILED(hr)) {
    Direct3DRelease();
    return ErrorReport(hr, kReportFatal);
  }

  if (!MainWindow) {
    WNDCLASSA wc = {};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kIconResource));
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kWindowClass;
    RegisterClassA(&wc);  // already registered by an earlier start: fine

    WindowStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    RECT outer = {0, 0, WindowWidth, WindowHeight};
    AdjustWindowRect(&outer, WindowStyle, TRUE);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    HMENU menu = LoadMenuA(instance, MAKEINTRESOURCEA(kMenuResource));
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    MainWindow = CreateWindowA(kWindowClass, WindowTitle, WindowStyle, x, y, width, height,
                               nullptr, menu, instance, nullptr);
    if (!MainWindow) {  // no window to make a device for
      if (menu) DestroyMenu(menu);
      Direct3DRelease();
      return ErrorReport(E_FAIL, kReportFatal);
    }
  }

  if (!FocusWindow) FocusWindow = MainWindow;
  WindowStyle = static_cast<DWORD>(GetWindowLongA(MainWindow, GWL_STYLE));
  GetWindowRect(MainWindow, &WindowBounds);
  GetClientRect(MainWindow, &ClientRect);

  hr = ChooseInitialSettings();
  if (FAILED(hr)) {
    Direct3DRelease();
    return ErrorReport(hr, kReportFatal);
  }

  KX.FrameTimer(kTimerStart);

  hr = DeviceInit();
  if (FAILED(hr)) {
    Direct3DRelease();
    return ErrorReport(hr, kReportFatal);
  }

  AppPause(false);
  return S_OK;
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  HostMessageObserve(hwnd, message, wparam, lparam);
  return MsgProc(hwnd, message, wparam, lparam);
}

LRESULT MsgProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  MouseState& mouse = KX.Mouse;
  switch (message) {
    case WM_KEYDOWN:
      if (wparam < 256) KX.KeyTable[wparam] = 1;
      break;
    case WM_KEYUP:
      if (wparam < 256) KX.KeyTable[wparam] = 0;
      break;
    case WM_ACTIVATE:
      KX.FrameTimerReset();
      break;
    case WM_PAINT:
      if (Device && !AppActive && Windowed && DeviceObjectsInited && DeviceObjectsRestored) {
        RenderOnce();
      }
      break;
    case WM_GETMINMAXINFO:
      reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize.x = 100;
      reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize.y = 100;
      break;
    case WM_SIZE:
      SizeChanged(hwnd, wparam);
      break;
    case WM_SETCURSOR:
      if (AppActive && !Windowed) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_NCHITTEST:
      if (!Windowed) return HTCLIENT;
      break;
    case WM_SYSCOMMAND:
      if (!Windowed) {
        switch (wparam & 0xFFF0) {
          case SC_SIZE:
          case SC_MOVE:
          case SC_MAXIMIZE:
          case SC_KEYMENU:
          case SC_MONITORPOWER:
            return 1;
          default:
            break;
        }
      }
      break;
    case WM_MOUSEMOVE:
      MouseMove(hwnd, lparam);
      break;
    case WM_LBUTTONDOWN:
      ButtonDown(hwnd, &mouse.Left, &mouse.LeftPressX, &mouse.LeftPressY, lparam);
      break;
    case WM_MBUTTONDOWN:
      ButtonDown(hwnd, &mouse.Middle, &mouse.MiddlePressX, &mouse.MiddlePressY, lparam);
      break;
    case WM_RBUTTONDOWN:
      ButtonDown(hwnd, &mouse.Right, &mouse.RightPressX, &mouse.RightPressY, lparam);
      break;
    case WM_LBUTTONUP:
      ButtonUp(&mouse.Left, &mouse.LeftReleaseX, &mouse.LeftReleaseY, lparam);
      break;
    case WM_MBUTTONUP:
      ButtonUp(&mouse.Middle, &mouse.MiddleReleaseX, &mouse.MiddleReleaseY, lparam);
      break;
    case WM_RBUTTONUP:
      ButtonUp(&mouse.Right, &mouse.RightReleaseX, &mouse.RightReleaseY, lparam);
      break;
    case WM_ENTERMENULOOP:
      AppPause(true);
      break;
    case WM_EXITMENULOOP:
      AppPause(false);
      break;
    case WM_POWERBROADCAST:
      if (wparam == PBT_APMQUERYSUSPEND || wparam == PBT_APMRESUMESUSPEND) return TRUE;
      break;
    case WM_CLOSE:
      // Closing releases the device, which work above the window may still
      // be using: the close comes back until the host allows it, yielding
      // each time.
      if (!HostCloseAllowed()) {
        Sleep(1);
        PostMessageA(hwnd, WM_CLOSE, wparam, lparam);
        return 0;
      }
      CloseSequence(hwnd);
      return 0;
    case WM_COMMAND:
      if (CommandRun(hwnd, LOWORD(wparam))) return 0;
      break;
    default:
      break;
  }
  MediaStopCheck(message, wparam, lparam);
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

}  // namespace KXL
