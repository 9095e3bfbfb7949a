// The error report of the window and device layer.
#include <windows.h>
#include <d3d9.h>

#include <string>

#include "core/display/app_window.h"
#include "core/display/device.h"
#include "core/system/platform_seams.h"

namespace KXL {

// Maps a result code to the message text of the report. Any code not listed, success codes
// included, gets the generic text, and several codes share the same text.
const char* ErrorText(HRESULT code) {
  // The cast makes the switch compare unsigned values, so hexadecimal labels above the signed
  // range match the negative HRESULTs as written.
  switch (static_cast<uint32_t>(code)) {
    case 0x8007000E: return "Not enough memory.";
    case 0x80070002: return "Could not load required media.";
    case 0x82000001:
      return "Could not initialize Direct3D. You may\n"
             "want to check that the latest version of\n"
             "DirectX is correctly installed on your\n"
             "system.  Also make sure that this program\n"
             "was compiled with header files that match\n"
             "the installed DirectX DLLs.";
    case 0x82000003:
      return "ビデオカードが、DirectX 9 に対応していない可能性があります。\n"
             "使用できる Direct3D デバイスが、見つかりませんでした。";
    case 0x82000004:
      return "This sample cannot run in a desktop\n"
             "window with the current display settings.\n"
             "Please change your desktop settings to a\n"
             "16- or 32-bit display mode and re-run this\n"
             "sample.";
    case 0x82000005:
      return "No hardware-accelerated Direct3D devices\n"
             "were found.";
    case 0x82000006:
      return "This sample requires functionality that is\n"
             "not available on your Direct3D hardware\n"
             "accelerator.";
    case 0x82000007:
      return "Your Direct3D hardware accelerator cannot\n"
             "render into a window.\n"
             "Press F2 while the app is running to see a\n"
             "list of available devices and modes.";
    case 0x82000008:
      return "Your Direct3D hardware accelerator cannot\n"
             "render into a window with the current\n"
             "desktop display settings.\n"
             "Press F2 while the app is running to see a\n"
             "list of available devices and modes.";
    case 0x82000009:
      return "This sample requires functionality that is\n"
             "not available on your Direct3D hardware\n"
             "accelerator with the current desktop display\n"
             "settings.\n"
             "Press F2 while the app is running to see a\n"
             "list of available devices and modes.";
    case 0x8200000A:
      return "A D3D object has a non-zero reference\n"
             "count (meaning things were not properly\n"
             "cleaned up).";
    case 0x8200000B: return "Could not load required media.";
    case 0x8200000C: return "Could not reset the Direct3D device.";
    case 0x8200000D:
      return "ビデオカードが、DirectX 9 に対応していない可能性があります。\n"
             "D3DAPPERR_NULLREFDEVICE";
    case static_cast<uint32_t>(D3DERR_OUTOFVIDEOMEMORY): return "Not enough video memory.";
    case static_cast<uint32_t>(D3DERR_DRIVERINTERNALERROR):
      return "A serious problem occured inside the display driver.";
    default:
      return "Generic application error. Enable\n"
             "debug output for detailed information.";
  }
}

// Returns the code it was given in every case, so a caller can report and return in one step.
// Fatal kinds and driver internal errors show an error box and close the main window. Other kinds
// show a warning box and return, with kReportSwitchToRef adding a note on the reference
// rasterizer.
HRESULT ErrorReport(HRESULT code, int32_t kind) {
  // After the first fatal report, every later call shows nothing.
  if (FatalErrorShown) return code;
  std::string text = ErrorText(code);
  if (kind == kReportFatal || code == D3DERR_DRIVERINTERNALERROR) {
    // Set before the box and the close, so a report raised while either runs, such as from the
    // window's close handling, returns at once instead of stacking a second box.
    FatalErrorShown = 1;
    seams::MessageBoxShow(nullptr, text.c_str(), WindowTitle, MB_ICONERROR | MB_OK);
    // SendMessageA runs the close handling before returning; with no main window, before creation
    // or after a close, nothing is sent.
    if (MainWindow) SendMessageA(MainWindow, WM_CLOSE, 0, 0);
  } else {
    if (kind == kReportSwitchToRef) {
      text +=
          "\n\nSwitching to the reference rasterizer,\n"
          "a software device that implements the entire\n"
          "Direct3D feature set, but runs very slowly.";
    }
    seams::MessageBoxShow(nullptr, text.c_str(), WindowTitle, MB_ICONWARNING | MB_OK);
  }
  return code;
}

}  // namespace KXL
