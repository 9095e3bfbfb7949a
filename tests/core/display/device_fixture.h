// A real window and Direct3D device for the window and device tests, made the
// way LibInit makes them (the wiring of the layers, log window, pause, depth
// buffer, bitmap font, then AppWindowCreate), and closed again through
// WM_CLOSE after each test.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/lib_wiring.h"
#include "core/display/app_window.h"
#include "core/display/bitmap_font.h"
#include "core/display/device.h"
#include "kxlib/kx.h"
#include "support/log_capture.h"
#include "support/test_hooks.h"

namespace kxtest {

// Creates the window and the device; the result of AppWindowCreate.
inline HRESULT WindowAndDeviceCreate(bool stencil = false) {
  KXL::LibWire();
  KXL::KX.LogWindowCreate();
  KXL::DisplayStateReset();
  KXL::AppPause(true);
  KXL::WindowTitle = kTestCaption;
  KXL::DepthBufferRequest(stencil);
  KXL::BitmapFontCreate("Arial", 12, KXL::BitmapFont::kBold);
  return KXL::AppWindowCreate(GetModuleHandleA(nullptr));
}

// Dispatches every pending message; true when WM_QUIT was among them, and
// then *exit_code holds its code.
inline bool MessagesPump(WPARAM* exit_code = nullptr) {
  bool quit = false;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit = true;
      if (exit_code) *exit_code = msg.wParam;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return quit;
}

inline void WindowClose() {
  if (KXL::MainWindow) SendMessageA(KXL::MainWindow, WM_CLOSE, 0, 0);
  MessagesPump();
}

// The present parameters the device really uses.
inline D3DPRESENT_PARAMETERS SwapChainParams() {
  D3DPRESENT_PARAMETERS pp = {};
  IDirect3DSwapChain9* chain = nullptr;
  if (KXL::Device && SUCCEEDED(KXL::Device->GetSwapChain(0, &chain))) {
    chain->GetPresentParameters(&pp);
    chain->Release();
  }
  return pp;
}

// Every pixel of the back buffer as X8R8G8B8 values (alpha masked off), a
// multisampled one as presenting resolves it; empty when it cannot be read.
inline std::vector<uint32_t> BackBufferPixels(UINT* width = nullptr, UINT* height = nullptr) {
  std::vector<uint32_t> pixels;
  IDirect3DSurface9* back = nullptr;
  if (!KXL::Device || FAILED(KXL::Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
    return pixels;
  }
  D3DSURFACE_DESC desc;
  back->GetDesc(&desc);
  if (desc.MultiSampleType != D3DMULTISAMPLE_NONE) {
    // GetRenderTargetData reads no multisampled surface: resolve it first.
    IDirect3DSurface9* resolved = nullptr;
    const bool made = SUCCEEDED(KXL::Device->CreateRenderTarget(desc.Width, desc.Height, desc.Format,
                                                                D3DMULTISAMPLE_NONE, 0, FALSE, &resolved, nullptr));
    const bool copied = made && SUCCEEDED(KXL::Device->StretchRect(back, nullptr, resolved, nullptr, D3DTEXF_NONE));
    back->Release();
    back = resolved;
    if (!copied) {
      if (back) back->Release();
      return pixels;
    }
  }
  IDirect3DSurface9* copy = nullptr;
  if (SUCCEEDED(KXL::Device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                         D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
      SUCCEEDED(KXL::Device->GetRenderTargetData(back, copy))) {
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      pixels.reserve(static_cast<size_t>(desc.Width) * desc.Height);
      for (UINT y = 0; y < desc.Height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                            static_cast<size_t>(y) * locked.Pitch);
        for (UINT x = 0; x < desc.Width; ++x) pixels.push_back(row[x] & 0x00ffffffu);
      }
      copy->UnlockRect();
    }
    if (width) *width = desc.Width;
    if (height) *height = desc.Height;
  }
  if (copy) copy->Release();
  back->Release();
  return pixels;
}

// Number of pixels that differ from `rgb`.
inline size_t PixelsOtherThan(const std::vector<uint32_t>& pixels, uint32_t rgb) {
  size_t n = 0;
  for (uint32_t p : pixels) n += p != rgb;
  return n;
}

// How many captured log lines equal `line`.
inline int LinesEqual(const Capture& capture, const char* line) {
  int n = 0;
  for (const std::string& l : capture.Lines()) n += l == line;
  return n;
}

// The texts of the boxes the library would have shown, for a failure to
// explain itself.
inline std::string BoxTexts(const Capture& capture) {
  std::string texts;
  for (const Capture::Box& box : capture.Boxes()) texts += "\n  box: " + box.text;
  return texts.empty() ? " no box" : texts;
}

// The program still runs (after a mode change, say); when it closed, the
// failure shows the boxes it showed on the way.
inline ::testing::AssertionResult WindowStillOpen(const Capture& capture) {
  if (KXL::MainWindow) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the program closed:" << BoxTexts(capture);
}

// Each test gets a fresh window and device and closes them again.
class DeviceTest : public ::testing::Test {
 protected:
  // A fixture whose device needs a stencil buffer says so.
  virtual bool StencilWanted() const { return false; }
  void SetUp() override {
    ResetHooks();
    ASSERT_EQ(WindowAndDeviceCreate(StencilWanted()), S_OK);
    ASSERT_NE(KXL::Device, nullptr);
    MessagesPump();
  }
  void TearDown() override {
    WindowClose();
    ResetHooks();
  }
};

}  // namespace kxtest
