// The state of the main window and the Direct3D device: one record, one
// reset. Main thread only.
//
// The record's members keep their long-standing names as aliases (MainWindow,
// Device, Windowed, ...), so that the window, device and render code read as
// before while the state itself lives, and is reset, in one place.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>

#include "core/display/device_enum.h"
#include "kxlib/hooks.h"

namespace KXL {

// One half of the device settings: everything that picks a device and its
// present parameters for windowed or for full-screen use. The adapter, device
// and combination are references into the enumeration tree (never owned).
struct DeviceSettingsHalf {
  AdapterInfo* Adapter;
  DeviceInfo* Device;
  DeviceCombo* Combo;
  D3DDISPLAYMODE DisplayMode;  // windowed: the desktop mode
  int32_t DepthStencilFormat;
  int32_t MultisampleType;
  int32_t MultisampleQuality;
  int32_t VertexProcessing;  // VertexProcessingType
  int32_t PresentInterval;   // a D3DPRESENT_INTERVAL value
};

// The chosen settings for windowed and for full-screen use; `Windowed` says
// which half is in use.
struct DeviceSettings {
  uint8_t Windowed;
  DeviceSettingsHalf WindowedSettings;
  int32_t WindowedWidth, WindowedHeight;  // client size when chosen
  DeviceSettingsHalf FullscreenSettings;

  DeviceSettingsHalf& Current() { return Windowed ? WindowedSettings : FullscreenSettings; }
  const DeviceSettingsHalf& Current() const {
    return Windowed ? WindowedSettings : FullscreenSettings;
  }
};

struct DisplayState {
  // --- window ---
  HWND MainWindow = nullptr;   // null until created, null again after WM_CLOSE
  HWND FocusWindow = nullptr;  // window given to device creation
  const char* WindowTitle = UserWindowTitle;  // caption; also the title of message boxes
  DWORD WindowStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;  // windowed style, restored when leaving full screen
  RECT WindowBounds = {};      // outer rectangle
  RECT ClientRect = {};        // client rectangle: the windowed back-buffer size
  RECT WindowedBounds = {};    // the windowed rectangle to return to from full screen
  uint8_t WindowedBoundsPending = 0;  // back from full screen on a lost device: the move waits for its reset
  HMENU SavedMenu = nullptr;   // the menu while detached in full screen
  int32_t PauseCount = 0;
  int32_t AppActive = 0;       // 1 exactly while PauseCount is 0
  uint8_t Windowed = 1;
  uint8_t FrameMoving = 1;     // the frame timer runs (command 40004 toggles)
  uint8_t SingleStep = 0;      // one step was requested (command 40005)
  uint8_t IgnoreSizeChange = 0;  // set while the full-screen toggle runs

  // --- device ---
  IDirect3D9* D3D = nullptr;           // null until created, null again after WM_CLOSE
  IDirect3DDevice9* Device = nullptr;  // null without a device
  DeviceSettings ActiveSettings = {};
  D3DPRESENT_PARAMETERS PresentParams = {};  // built from ActiveSettings
  D3DSURFACE_DESC BackBufferDesc = {};       // read after every creation and reset
  uint8_t DeviceLost = 0;
  uint8_t DeviceObjectsInited = 0;
  uint8_t DeviceObjectsRestored = 0;
  uint8_t FatalErrorShown = 0;  // later reports show nothing
  uint8_t UseDepthBuffer = 0;   // ask for an automatic depth-stencil buffer
  uint8_t ClipCursorWhenFullscreen = 1;
};

extern DisplayState Display;

// Puts the whole record back to the state LibInit starts from (the values
// above). It forgets Direct3D and the device without releasing them.
void DisplayStateReset();

inline constexpr HWND& MainWindow = Display.MainWindow;
inline constexpr HWND& FocusWindow = Display.FocusWindow;
inline constexpr const char*& WindowTitle = Display.WindowTitle;
inline constexpr DWORD& WindowStyle = Display.WindowStyle;
inline constexpr RECT& WindowBounds = Display.WindowBounds;
inline constexpr RECT& ClientRect = Display.ClientRect;
inline constexpr HMENU& SavedMenu = Display.SavedMenu;
inline constexpr int32_t& PauseCount = Display.PauseCount;
inline constexpr int32_t& AppActive = Display.AppActive;
inline constexpr uint8_t& Windowed = Display.Windowed;
inline constexpr uint8_t& FrameMoving = Display.FrameMoving;
inline constexpr uint8_t& SingleStep = Display.SingleStep;
inline constexpr uint8_t& IgnoreSizeChange = Display.IgnoreSizeChange;
inline constexpr IDirect3D9*& D3D = Display.D3D;
inline constexpr IDirect3DDevice9*& Device = Display.Device;
inline constexpr DeviceSettings& ActiveSettings = Display.ActiveSettings;
inline constexpr D3DPRESENT_PARAMETERS& PresentParams = Display.PresentParams;
inline constexpr D3DSURFACE_DESC& BackBufferDesc = Display.BackBufferDesc;
inline constexpr uint8_t& DeviceLost = Display.DeviceLost;
inline constexpr uint8_t& DeviceObjectsInited = Display.DeviceObjectsInited;
inline constexpr uint8_t& DeviceObjectsRestored = Display.DeviceObjectsRestored;
inline constexpr uint8_t& FatalErrorShown = Display.FatalErrorShown;
inline constexpr uint8_t& UseDepthBuffer = Display.UseDepthBuffer;
inline constexpr uint8_t& ClipCursorWhenFullscreen = Display.ClipCursorWhenFullscreen;

}  // namespace KXL
