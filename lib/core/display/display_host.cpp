/*
 * Keeps one copy of the host record and forwards each request to its entry. A null entry gets a
 * fixed answer: not drawing, closing and device changes allowed, no observer.
 */
#include "core/display/display_host.h"

#include <d3d9.h>

#include "core/display/display_state.h"

namespace KXL {
namespace {

DisplayHost g_host;

}  // namespace

// Copies the whole record, so a later call replaces every entry, including ones it leaves null.
void DisplayHostSet(const DisplayHost& host) { g_host = host; }

void HostFrameRender() {
  if (g_host.FrameRender) {
    g_host.FrameRender();
  } else if (Device) {
    // Nothing draws frames yet: black rather than whatever the back buffer
    // held.
    Device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
  }
}

bool HostFrameRendering() { return g_host.FrameRendering && g_host.FrameRendering(); }

bool HostCloseAllowed() { return !g_host.CloseAllowed || g_host.CloseAllowed(); }

bool HostDeviceChangeAllowed() { return !g_host.DeviceChangeAllowed || g_host.DeviceChangeAllowed(); }

void HostMessageObserve(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_host.MessageObserve) g_host.MessageObserve(hwnd, message, wparam, lparam);
}

}  // namespace KXL
