// The settings searches on small enumeration trees built by hand (only the
// desktop mode comes from Direct3D), and the present parameters built from
// the chosen settings.
#include <windows.h>
#include <d3d9.h>

#include <gtest/gtest.h>

#include <initializer_list>

#include "core/display/app_window.h"
#include "core/display/device.h"
#include "core/display/device_enum.h"

namespace {

using KXL::AdapterInfo;
using KXL::DeviceCombo;
using KXL::DeviceInfo;

// The four fields DeviceAdd copies onto each DeviceCombo; `type` is set per combination, apart
// from the DevType of the DeviceInfo that holds it.
struct ComboSpec {
  D3DDEVTYPE type;
  bool windowed;
  D3DFORMAT adapter_format;
  D3DFORMAT back_buffer_format;
};

// Each test builds its own enumeration tree in KXL::DeviceEnumeration; the real Direct3D object
// supplies only the desktop mode that the searches match against.
class SettingsSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d_ = Direct3DCreate9(31);
    ASSERT_NE(d3d_, nullptr);
    // The desktop mode of adapter 0 sets the format and size every expectation below is written
    // in, so the tests hold on any display.
    ASSERT_EQ(d3d_->GetAdapterDisplayMode(0, &desktop_), D3D_OK);
    // Empties any tree left from earlier code before the hand-built adapters are added.
    KXL::DeviceEnumeration.Free();
    KXL::DeviceEnumeration.D3D = d3d_;
    KXL::DisplayStateReset();
    // With a depth buffer wanted, the searches pick a depth format;
    // WithoutADepthBufferNoDepthFormatIsChosen turns this off.
    KXL::UseDepthBuffer = 1;
    // The windowed width and height (640 by 360) and the windowed back-buffer size in the tests
    // below come from this rectangle.
    KXL::ClientRect = RECT{0, 0, 640, 360};
  }
  // The enumeration lets go of the Direct3D pointer before it is released, so no later code
  // reaches the released object through it.
  void TearDown() override {
    KXL::DeviceEnumeration.Free();
    KXL::DeviceEnumeration.D3D = nullptr;
    KXL::DisplayStateReset();
    d3d_->Release();
  }

  // An adapter (ordinal 0, so its desktop is the real one) with the given
  // display modes; devices are added with DeviceAdd.
  AdapterInfo* AdapterAdd(std::initializer_list<D3DDISPLAYMODE> modes = {}) {
    // The test never deletes the adapter; the tree is emptied through DeviceEnumeration.Free, per
    // case and in TearDown.
    auto* adapter = new AdapterInfo();
    for (const D3DDISPLAYMODE& m : modes) adapter->DisplayModes.Add(m);
    KXL::DeviceEnumeration.Adapters.Add(adapter);
    return adapter;
  }
  // A device of `type` on `adapter` holding one combination for each ComboSpec, each
  // with D24S8 then D16, no multisampling, hardware then software vertex
  // processing.
  DeviceInfo* DeviceAdd(AdapterInfo* adapter, D3DDEVTYPE type, std::initializer_list<ComboSpec> combos) {
    auto* device = new DeviceInfo();
    device->DevType = type;
    for (const ComboSpec& spec : combos) {
      auto* combo = new DeviceCombo();
      combo->DevType = spec.type;
      combo->IsWindowed = spec.windowed;
      combo->AdapterFormat = spec.adapter_format;
      combo->BackBufferFormat = spec.back_buffer_format;
      // D24S8 is listed first, and every search here is expected to pick it, so the first depth
      // format listed wins.
      for (D3DFORMAT f : {D3DFMT_D24S8, D3DFMT_D16}) combo->DepthStencilFormats.Add(f);
      const D3DMULTISAMPLE_TYPE none = D3DMULTISAMPLE_NONE;
      combo->MultiSampleTypes.Add(none);
      // Hardware processing is listed first, and the searches are expected to choose it.
      for (int32_t vp : {KXL::HARDWARE_VP, KXL::SOFTWARE_VP}) combo->VertexProcessingTypes.Add(vp);
      device->Combos.Add(combo);
    }
    adapter->Devices.Add(device);
    return device;
  }
  DeviceCombo* Combo(DeviceInfo* device, uint32_t i) { return device->Combos.At(i); }
  // Fields in D3DDISPLAYMODE order: width, height, refresh rate, format.
  D3DDISPLAYMODE Mode(UINT w, UINT h, UINT refresh, D3DFORMAT f) { return {w, h, refresh, f}; }

  IDirect3D9* d3d_ = nullptr;
  D3DDISPLAYMODE desktop_ = {};
};

// HAL combinations 0 to 2 each miss one condition: 0 is off the desktop format, 1 is full screen,
// and 2 has a back-buffer format other than its adapter format. Combination 3 is the first
// windowed one with both formats equal to the desktop's; the identical combination 4 is never
// chosen, so the search stops at the first such match.
TEST_F(SettingsSearchTest, WindowedSearchPrefersHalWithEqualFormatsAndStopsThere) {
  const D3DFORMAT desk = desktop_.Format;
  AdapterInfo* adapter = AdapterAdd();
  DeviceInfo* ref = DeviceAdd(adapter, D3DDEVTYPE_REF, {{D3DDEVTYPE_REF, true, desk, desk}});
  DeviceInfo* hal = DeviceAdd(adapter, D3DDEVTYPE_HAL,
                              {{D3DDEVTYPE_HAL, true, D3DFMT_R5G6B5, D3DFMT_R5G6B5},  // not the desktop's
                               {D3DDEVTYPE_HAL, false, desk, desk},                    // full screen
                               {D3DDEVTYPE_HAL, true, desk, D3DFMT_A8R8G8B8},
                               {D3DDEVTYPE_HAL, true, desk, desk},
                               {D3DDEVTYPE_HAL, true, desk, desk}});  // never reached

  struct Case {
    bool require_hal, require_ref;
    DeviceInfo* device;
    DeviceCombo* combo;
  };
  // With no requirement and with HAL required, HAL combination 3 wins although the reference
  // device was added first; with the reference device required, its only combination is taken.
  const Case cases[] = {
      {false, false, hal, Combo(hal, 3)},
      {true, false, hal, Combo(hal, 3)},
      {false, true, ref, Combo(ref, 0)},
  };
  for (const Case& c : cases) {
    // The trace prints both flags run together, e.g. "10" for the HAL-required case.
    SCOPED_TRACE(testing::Message() << c.require_hal << c.require_ref);
    ASSERT_TRUE(KXL::WindowedSettingsFind(c.require_hal, c.require_ref));
    const KXL::DeviceSettingsHalf& half = KXL::ActiveSettings.WindowedSettings;
    EXPECT_EQ(half.Adapter, adapter);
    EXPECT_EQ(half.Device, c.device);
    EXPECT_EQ(half.Combo, c.combo);
    EXPECT_EQ(half.DepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(half.MultisampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(half.MultisampleQuality, 0);
    EXPECT_EQ(half.VertexProcessing, KXL::HARDWARE_VP);
    // Windowed halves get interval ONE; full-screen halves get DEFAULT (see the full-screen
    // tests).
    EXPECT_EQ(half.PresentInterval, static_cast<int32_t>(D3DPRESENT_INTERVAL_ONE));
    // A windowed half keeps the desktop mode itself.
    EXPECT_EQ(half.DisplayMode.Width, desktop_.Width);
    EXPECT_EQ(half.DisplayMode.Format, desk);
    EXPECT_EQ(KXL::ActiveSettings.Windowed, 1);
    EXPECT_EQ(KXL::ActiveSettings.WindowedWidth, 640);
    EXPECT_EQ(KXL::ActiveSettings.WindowedHeight, 360);
  }
}

// The reference combination matches the desktop exactly, yet the HAL combination 0, whose back
// buffer differs from its adapter format, is chosen over it.
TEST_F(SettingsSearchTest, AnyHalBeatsAReferenceDeviceFoundFirst) {
  const D3DFORMAT desk = desktop_.Format;
  AdapterInfo* adapter = AdapterAdd();
  DeviceAdd(adapter, D3DDEVTYPE_REF, {{D3DDEVTYPE_REF, true, desk, desk}});
  DeviceInfo* hal = DeviceAdd(adapter, D3DDEVTYPE_HAL, {{D3DDEVTYPE_HAL, true, desk, D3DFMT_A8R8G8B8},
                                                        {D3DDEVTYPE_HAL, true, desk, D3DFMT_R5G6B5}});
  ASSERT_TRUE(KXL::WindowedSettingsFind(false, false));
  EXPECT_EQ(KXL::ActiveSettings.WindowedSettings.Combo, Combo(hal, 0));
  // Requiring both kinds at once can never match, because each device has one type.
  EXPECT_FALSE(KXL::WindowedSettingsFind(true, true));  // no device is both
}

TEST_F(SettingsSearchTest, WithoutADepthBufferNoDepthFormatIsChosen) {
  KXL::UseDepthBuffer = 0;
  AdapterInfo* adapter = AdapterAdd();
  DeviceAdd(adapter, D3DDEVTYPE_HAL, {{D3DDEVTYPE_HAL, true, desktop_.Format, desktop_.Format}});
  ASSERT_TRUE(KXL::WindowedSettingsFind(false, false));
  EXPECT_EQ(KXL::ActiveSettings.WindowedSettings.DepthStencilFormat, D3DFMT_UNKNOWN);
}

// Case 1 skips the R5G6B5 mode of the desktop size and takes the exact desktop mode. Case 2 has no
// mode of the desktop height, so of the two desktop-width modes the later, 700 high, is taken and
// the wider one is ignored. Case 3 has the desktop size only in R5G6B5, so the first mode in the
// desktop format, 640 by 480, is taken before 800 by 600.
TEST_F(SettingsSearchTest, FullscreenModeIsTheDesktopsElseItsWidthElseTheFirst) {
  const D3DFORMAT desk = desktop_.Format;
  const UINT w = desktop_.Width, h = desktop_.Height, r = desktop_.RefreshRate;
  struct Case {
    const char* name;
    std::initializer_list<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE expected;
  };
  const Case cases[] = {
      {"exact desktop mode",
       {Mode(640, 480, r, desk), Mode(w, h, r, D3DFMT_R5G6B5), Mode(w, h, r, desk), Mode(w + 320, h, r, desk)},
       Mode(w, h, r, desk)},
      {"last mode of the desktop width",
       {Mode(640, 480, r, desk), Mode(w, 600, r, desk), Mode(w, 700, r, desk), Mode(w + 320, 900, r, desk)},
       Mode(w, 700, r, desk)},
      {"first mode of the format",
       {Mode(w, h, r, D3DFMT_R5G6B5), Mode(640, 480, r, desk), Mode(800, 600, r, desk)},
       Mode(640, 480, r, desk)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty tree, so its adapter is the only one searched.
    KXL::DeviceEnumeration.Free();
    AdapterInfo* adapter = AdapterAdd(c.modes);
    DeviceAdd(adapter, D3DDEVTYPE_HAL, {{D3DDEVTYPE_HAL, false, desk, desk}});
    ASSERT_TRUE(KXL::FullscreenSettingsFind(false, false));
    const KXL::DeviceSettingsHalf& half = KXL::ActiveSettings.FullscreenSettings;
    EXPECT_EQ(half.DisplayMode.Width, c.expected.Width);
    EXPECT_EQ(half.DisplayMode.Height, c.expected.Height);
    EXPECT_EQ(half.DisplayMode.Format, c.expected.Format);
    // A full-screen combination of the desktop format makes Windowed 0 in the active settings.
    EXPECT_EQ(half.PresentInterval, static_cast<int32_t>(D3DPRESENT_INTERVAL_DEFAULT));
    EXPECT_EQ(KXL::ActiveSettings.Windowed, 0);
  }
}

// The reference device matches exactly but loses to the HAL. Among the HAL combinations, 0 is HAL
// only; 1 adds the desktop adapter format; 2, back on R5G6B5, does not displace 1; and 3 adds
// equal formats and is chosen, with 4 never reached.
TEST_F(SettingsSearchTest, FullscreenSearchRanksHalThenDesktopFormatThenEqualFormats) {
  const D3DFORMAT desk = desktop_.Format;
  AdapterInfo* adapter = AdapterAdd({Mode(desktop_.Width, desktop_.Height, desktop_.RefreshRate, desk),
                                     Mode(desktop_.Width, desktop_.Height, desktop_.RefreshRate, D3DFMT_R5G6B5)});
  DeviceAdd(adapter, D3DDEVTYPE_REF, {{D3DDEVTYPE_REF, false, desk, desk}});
  DeviceInfo* hal = DeviceAdd(adapter, D3DDEVTYPE_HAL,
                              {{D3DDEVTYPE_HAL, false, D3DFMT_R5G6B5, D3DFMT_R5G6B5},
                               {D3DDEVTYPE_HAL, false, desk, D3DFMT_A8R8G8B8},
                               {D3DDEVTYPE_HAL, false, D3DFMT_R5G6B5, D3DFMT_R5G6B5},
                               {D3DDEVTYPE_HAL, false, desk, desk},
                               {D3DDEVTYPE_HAL, false, desk, desk}});  // never reached
  ASSERT_TRUE(KXL::FullscreenSettingsFind(false, false));
  EXPECT_EQ(KXL::ActiveSettings.FullscreenSettings.Combo, Combo(hal, 3));

  // Without the equal-format combination the desktop-format one stays best: a
  // later HAL combination of another adapter format does not displace it.
  KXL::DeviceEnumeration.Free();
  // The same tree without combinations 3 and 4: combination 1, on the desktop adapter format,
  // stays best.
  adapter = AdapterAdd({Mode(desktop_.Width, desktop_.Height, desktop_.RefreshRate, desk),
                        Mode(desktop_.Width, desktop_.Height, desktop_.RefreshRate, D3DFMT_R5G6B5)});
  hal = DeviceAdd(adapter, D3DDEVTYPE_HAL,
                  {{D3DDEVTYPE_HAL, false, D3DFMT_R5G6B5, D3DFMT_R5G6B5},
                   {D3DDEVTYPE_HAL, false, desk, D3DFMT_A8R8G8B8},
                   {D3DDEVTYPE_HAL, false, D3DFMT_R5G6B5, D3DFMT_R5G6B5}});
  ASSERT_TRUE(KXL::FullscreenSettingsFind(false, false));
  EXPECT_EQ(KXL::ActiveSettings.FullscreenSettings.Combo, Combo(hal, 1));
}

TEST_F(SettingsSearchTest, InitialChoicePrefersWindowedThenFullscreenThenFails) {
  const D3DFORMAT desk = desktop_.Format;
  const D3DDISPLAYMODE mode = Mode(desktop_.Width, desktop_.Height, desktop_.RefreshRate, desk);

  // Both kinds: windowed wins, and the full-screen half is filled for the toggle.
  AdapterInfo* adapter = AdapterAdd({mode});
  // Combination 0 is full screen and 1 is windowed, both on the desktop format, so both halves can
  // be filled.
  DeviceAdd(adapter, D3DDEVTYPE_HAL, {{D3DDEVTYPE_HAL, false, desk, desk}, {D3DDEVTYPE_HAL, true, desk, desk}});
  EXPECT_EQ(KXL::ChooseInitialSettings(), S_OK);
  EXPECT_EQ(KXL::ActiveSettings.Windowed, 1);
  // The full-screen half is filled even though windowed is chosen, so a later toggle has settings
  // ready.
  EXPECT_NE(KXL::ActiveSettings.FullscreenSettings.Combo, nullptr);

  // Only full screen (no windowed combination on the desktop's format).
  KXL::DeviceEnumeration.Free();
  // Clears the halves from the first part, so a null windowed combination below can only come from
  // this search.
  KXL::ActiveSettings = KXL::DeviceSettings{};
  adapter = AdapterAdd({mode});
  // The windowed combination is on R5G6B5, not the desktop format, so only the full-screen search
  // succeeds.
  DeviceAdd(adapter, D3DDEVTYPE_HAL,
            {{D3DDEVTYPE_HAL, false, desk, desk}, {D3DDEVTYPE_HAL, true, D3DFMT_R5G6B5, D3DFMT_R5G6B5}});
  EXPECT_EQ(KXL::ChooseInitialSettings(), S_OK);
  EXPECT_EQ(KXL::ActiveSettings.Windowed, 0);
  EXPECT_EQ(KXL::ActiveSettings.WindowedSettings.Combo, nullptr);

  // Nothing usable.
  KXL::DeviceEnumeration.Free();
  // An adapter without devices leaves both searches empty, and the choice returns the library's
  // error code.
  AdapterAdd({mode});
  EXPECT_EQ(KXL::ChooseInitialSettings(), KXL::kErrNoCompatibleDevices);
}

TEST_F(SettingsSearchTest, PresentParametersFollowTheHalfInUse) {
  const D3DFORMAT desk = desktop_.Format;
  // Refresh rate 75 shows up in the parameters only for full screen; windowed gives 0.
  AdapterInfo* adapter = AdapterAdd({Mode(desktop_.Width, desktop_.Height, 75, desk)});
  DeviceAdd(adapter, D3DDEVTYPE_HAL, {{D3DDEVTYPE_HAL, false, desk, desk}, {D3DDEVTYPE_HAL, true, desk, desk}});
  ASSERT_EQ(KXL::ChooseInitialSettings(), S_OK);
  // Multisampling is set on the windowed half only; the full-screen build below yields NONE, which
  // shows the parameters come from the half in use.
  KXL::ActiveSettings.WindowedSettings.MultisampleType = D3DMULTISAMPLE_4_SAMPLES;
  KXL::ActiveSettings.WindowedSettings.MultisampleQuality = 2;
  // A handle value the test only compares with hDeviceWindow.
  KXL::MainWindow = reinterpret_cast<HWND>(0x1234);

  KXL::Windowed = 1;
  KXL::PresentParamsBuild();
  D3DPRESENT_PARAMETERS pp = KXL::PresentParams;
  EXPECT_TRUE(pp.Windowed);
  // Windowed back-buffer size comes from ClientRect, 640 by 360.
  EXPECT_EQ(pp.BackBufferWidth, 640u);
  EXPECT_EQ(pp.BackBufferHeight, 360u);
  EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
  EXPECT_EQ(pp.BackBufferFormat, desk);
  EXPECT_EQ(pp.BackBufferCount, 1u);
  EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
  EXPECT_EQ(pp.MultiSampleQuality, 2u);
  EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
  EXPECT_TRUE(pp.EnableAutoDepthStencil);
  EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24S8);
  // DISCARD_DEPTHSTENCIL comes with the automatic depth buffer; without one, Flags is 0.
  EXPECT_EQ(pp.Flags, static_cast<DWORD>(D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL));
  EXPECT_EQ(pp.hDeviceWindow, KXL::MainWindow);
  EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_ONE);

  // Both the library flag and the active settings are switched to full screen before the rebuild.
  KXL::Windowed = 0;
  KXL::ActiveSettings.Windowed = 0;
  // No depth buffer wanted, so EnableAutoDepthStencil must come out false.
  KXL::UseDepthBuffer = 0;
  KXL::PresentParamsBuild();
  pp = KXL::PresentParams;
  EXPECT_FALSE(pp.Windowed);
  // A full-screen back buffer takes the chosen display mode's size, which here is the desktop's.
  EXPECT_EQ(pp.BackBufferWidth, desktop_.Width);
  EXPECT_EQ(pp.BackBufferHeight, desktop_.Height);
  EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 75u);
  EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_NONE);
  EXPECT_FALSE(pp.EnableAutoDepthStencil);
  EXPECT_EQ(pp.Flags, 0u);
  EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
}

}  // namespace
