// The log window (one list-box line per library event) and the library's
// message box.
#include "core/system/log_window.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kxlib/hooks.h"
#include "kxlib/kx.h"

#include "core/base/shift_jis.h"
#include "core/display/app_window.h"
#include "core/system/platform_seams.h"

namespace KXL {

namespace {

constexpr char kClassName[] = "LogWin";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
constexpr int kClientWidth = 292;
constexpr int kLineBytes = 256;  // 255 characters and the terminating zero

HWND g_log_window = nullptr;  // also marks that the log window was made once
HWND g_list_box = nullptr;
// Set when the user closed the log window: its handles may be given to other
// windows later, so nothing is sent to them any more.
bool g_closed = false;
// Shared with the loader thread without a lock: the selection uses the index
// the list box reports, so a lost increment here changes nothing visible.
int32_t g_line_count = 0;

}  // namespace

HWND LogWindowHandle() { return g_log_window; }
HWND LogListBoxHandle() { return g_list_box; }
int32_t LogLineCount() { return g_line_count; }

LRESULT CALLBACK LogWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  RECT outer;
  GetWindowRect(hwnd, &outer);
  switch (message) {
    case WM_SIZE:
      // Also arrives while the window is being created, before the list box.
      if (g_list_box) {
        MoveWindow(g_list_box, 0, 0, (outer.right - outer.left) - 8, (outer.bottom - outer.top) - 32, TRUE);
      }
      break;
    case WM_KEYUP:
      if (wparam == VK_ESCAPE) SendMessageA(hwnd, WM_CLOSE, 0, 0);
      break;
    case WM_DESTROY:
      // The handles stay set, so the log is not made again.
      if (hwnd == g_log_window) g_closed = true;
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

void KXLib::LogWindowCreate() {
  if (g_log_window) return;
  // Called before LibInit stores the program's instance; null means the
  // program's own module.
  HINSTANCE instance = InstanceHandle ? InstanceHandle : GetModuleHandleA(nullptr);

  WNDCLASSA wc = {};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = LogWindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kClassName;
  RegisterClassA(&wc);

  const int screen_height = GetSystemMetrics(SM_CYSCREEN);
  RECT rect = {0, 0, kClientWidth, screen_height - 90};
  // Sized as for a window with a menu bar, though it has none.
  AdjustWindowRect(&rect, kStyle, TRUE);
  g_log_window = CreateWindowExA(0, kClassName, "Log", kStyle, 0, 0, rect.right - rect.left,
                                 rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
  if (!g_log_window) return;
  g_list_box = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0,
                               kClientWidth, screen_height - 58, g_log_window, nullptr, instance, nullptr);
}

void KXLib::LogPrint(const char* format, ...) {
  HWND list_box = g_list_box;
  if (!list_box) return;

  char line[kLineBytes];
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // A C runtime whose vsnprintf reports a cut line as -1 still fills the
  // buffer; either way the line ends at the buffer's last byte.
  line[kLineBytes - 1] = '\0';
  if (written < 0 || written >= kLineBytes) ShiftJisCutEnd(line);

  if (!g_closed) {
    const LRESULT index = SendMessageA(list_box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    SendMessageA(list_box, LB_SETCURSEL, index >= 0 ? static_cast<WPARAM>(index) : g_line_count, 0);
    ++g_line_count;
  }
  seams::LogSinkWrite(line);
}

void KXLib::MessageShow(const char* text) {
  // A box ends at once while a quit is pending (as after the window closed),
  // before anyone could read it: the quit waits until the box is answered.
  MSG quit;
  const bool quitting = PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
  seams::MessageBoxShow(MainWindow, text, UserWindowTitle, MB_OK);
  if (quitting) PostQuitMessage(static_cast<int>(quit.wParam));
  FrameTimerReset();
}

}  // namespace KXL
