// The "Direct3D Settings" dialog driven like a user would: a watcher thread
// finds the dialog, reads and changes its lists and presses OK or Cancel
// while the test thread sits in the modal loop.
#include "core/display/settings_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/display/device.h"
#include "core/display/device_enum.h"
#include "core/display/fake_d3d9.h"
#include "core/display/own_dialog.h"
#include "support/log_capture.h"

namespace {

using namespace KXL;
using kxtest::FakeCaps;
using kxtest::FakeD3D9;
using kxtest::FakeStandardAdapter;
using Items = std::vector<std::string>;

// 1009 and 1010 are the same control numbers own_dialog.h uses for the vertex-processing list and
// for the presentation-interval list that CascadeSettle polls.
constexpr int kDevice = 1000, kAdapter = 1002, kAdapterFormat = 1003, kResolution = 1004;
constexpr int kMultisample = 1005, kRefresh = 1006, kBackBuffer = 1007, kDepthStencil = 1008;
constexpr int kVertexProcessing = 1009, kInterval = 1010, kQuality = 1011;
constexpr int kWindowed = 1016, kFullscreen = 1018;
// Every list Snapshot reads. A list left out here could still be changing when Settle returns.
constexpr int kCombos[] = {kDevice,      kAdapter,      kAdapterFormat, kResolution,
                           kMultisample, kRefresh,      kBackBuffer,    kDepthStencil,
                           kVertexProcessing, kInterval, kQuality};

// What the watcher thread does with the open dialog.
class Driver {
 public:
  // Holds only the dialog's handle. Every read and write is a Windows message sent from the
  // watcher thread, which the test thread handles inside its modal loop.
  explicit Driver(HWND dialog) : dialog_(dialog) {}

  HWND Dialog() const { return dialog_; }
  HWND Item(int id) const { return GetDlgItem(dialog_, id); }

  // Reads each entry by index. A count of zero or below, such as an empty list, gives an empty
  // vector.
  Items ItemsOf(int id) const {
    Items out;
    LRESULT count = SendMessageA(Item(id), CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) out.push_back(Text(id, static_cast<int>(i)));
    return out;
  }
  std::string Selected(int id) const {
    LRESULT index = SendMessageA(Item(id), CB_GETCURSEL, 0, 0);
    return index < 0 ? std::string("<none>") : Text(id, static_cast<int>(index));
  }
  bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
  // Only BST_CHECKED counts as checked; any other state reads as unchecked.
  bool Checked(int id) const { return SendMessageA(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

  // Picks an item the way the drop-down list reports a user's choice.
  void Choose(int id, const std::string& text) {
    // A start index of -1 searches the whole list for an entry matching the full text.
    LRESULT index = SendMessageA(Item(id), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(text.c_str()));
    // An ASSERT in a void function returns from Choose alone. A missing item therefore skips the
    // selection, and the script carries on.
    ASSERT_GE(index, 0) << "no item " << text << " in " << id;
    SendMessageA(Item(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that a user's pick would
    // produce is sent by hand. The dialog's handler then refills the dependent lists.
    SendMessageA(dialog_, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(id)));
    // Waits for that refill, so the script's next read sees the new lists.
    Settle();
  }
  void Click(int id) {
    // BM_CLICK acts like a mouse click: the radio button checks itself and notifies the dialog,
    // which may start a cascade.
    SendMessageA(Item(id), BM_CLICK, 0, 0);
    Settle();
  }
  // Posted, so Press returns at once and does not wait for the command to be handled. Press also
  // does not settle; callers that need the outcome wait on their own.
  void Press(int id) { PostMessageA(dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id))); }

  // Waits until the cascade of posted selection changes has run out: the
  // lists stay the same over a few polls.
  void Settle() {
    // The starting state against which the first poll is compared.
    std::string last = Snapshot();
    int stable = 0;
    // Polls every 30 ms and stops after three unchanged snapshots in a row, or after 200 polls
    // (about 6 s). Example: a change seen at poll 1 and none at polls 2, 3 and 4 ends the wait at
    // poll 4, about 120 ms in.
    for (int i = 0; i < 200 && stable < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      std::string now = Snapshot();
      // Any difference resets the run of unchanged polls to zero.
      stable = now == last ? stable + 1 : 0;
      last = now;
    }
  }

 private:
  std::string Text(int id, int index) const {
    char buffer[600] = {};
    // The length excludes the terminator, so it must be below 600 to leave room for the trailing
    // zero. Example: a length of 599 fits, with the zero at index 599.
    LRESULT length = SendMessageA(Item(id), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // A negative CB_ERR (bad index) or text too long for the buffer yields "<bad>" instead of
    // reading the item.
    if (length < 0 || length >= static_cast<LRESULT>(sizeof(buffer))) return "<bad>";
    SendMessageA(Item(id), CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }
  // Builds one string from each list's items, its selection and its enabled flag, plus the two
  // radio buttons. Upper or lower case letters mark checked or unchecked, so any visible change
  // alters the string.
  std::string Snapshot() const {
    std::string s;
    for (int id : kCombos) {
      for (const std::string& item : ItemsOf(id)) s += item + ",";
      s += "|" + Selected(id) + (Enabled(id) ? "+" : "-") + ";";
    }
    s += Checked(kWindowed) ? "W" : "w";
    s += Checked(kFullscreen) ? "F" : "f";
    return s;
  }

  HWND dialog_;
};

// Shows the dialog on the test thread while `script` drives it from a
// watcher; the watcher cancels a dialog the script left open. Returns what
// Show returned.
INT_PTR RunDialog(SettingsDialog& dialog, const std::function<void(Driver&)>& script) {
  // Written only by the watcher and read only after join. The join orders the two accesses, so a
  // plain bool serves.
  bool found = false;
  // Captures the locals by reference. They outlive the thread because it is joined before
  // RunDialog returns.
  std::thread watcher([&] {
    HWND hwnd = nullptr;
    // Looks for up to 500 × 20 ms = 10 s, because the dialog only appears once Show, called below
    // on this thread, creates it.
    for (int i = 0; i < 500 && hwnd == nullptr; ++i) {
      hwnd = kxtest::OwnSettingsDialog();
      if (hwnd == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (hwnd == nullptr) return;
    found = true;
    Driver driver(hwnd);
    // Settles before the script, so its first reads see the lists as filled from the initial
    // settings.
    driver.Settle();
    script(driver);
    // Gives a posted OK or Cancel up to 100 × 20 ms = 2 s to close the dialog. If it is still
    // open, for example because the script pressed nothing or OK was refused, it is cancelled so
    // Show can return.
    for (int i = 0; i < 100 && IsWindow(hwnd); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (IsWindow(hwnd)) PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
  });
  // Runs the modal loop on this thread. It returns once one of the watcher's posted commands ends
  // the dialog, and the watcher's sent messages are handled inside it.
  INT_PTR result = dialog.Show(nullptr);
  watcher.join();
  // Checked after join, since found is only final once the watcher has finished.
  EXPECT_TRUE(found) << "the dialog never appeared";
  return result;
}

// Returns the first combination with the given adapter format, back-buffer format and windowed
// flag, or null if none matches. Any nonzero IsWindowed counts as windowed.
DeviceCombo* FindCombo(DeviceInfo* device, D3DFORMAT adapter, D3DFORMAT back_buffer, bool windowed) {
  for (uint32_t i = 0; i < device->Combos.Count; ++i) {
    DeviceCombo* c = device->Combos.At(i);
    if (c->AdapterFormat == adapter && c->BackBufferFormat == back_buffer && (c->IsWindowed != 0) == windowed) {
      return c;
    }
  }
  return nullptr;
}

// Returns the first device of the given type, or null if the adapter has none.
DeviceInfo* FindDevice(AdapterInfo* adapter, D3DDEVTYPE type) {
  for (uint32_t i = 0; i < adapter->Devices.Count; ++i) {
    DeviceInfo* d = adapter->Devices.At(i);
    if (d->DevType == type) return d;
  }
  return nullptr;
}

// A half naming `combo`, with the first entry of each of its lists.
DeviceSettingsHalf HalfFor(AdapterInfo* adapter, DeviceInfo* device, DeviceCombo* combo, D3DDISPLAYMODE mode,
                           int32_t interval) {
  // Starts zero-initialized, so fields not set below stay zero.
  DeviceSettingsHalf half{};
  half.Adapter = adapter;
  half.Device = device;
  half.Combo = combo;
  half.DisplayMode = mode;
  // An empty depth-stencil list gives D3DFMT_UNKNOWN instead of a format.
  half.DepthStencilFormat =
      combo->DepthStencilFormats.Count ? static_cast<int32_t>(combo->DepthStencilFormats.At(0)) : int32_t{D3DFMT_UNKNOWN};
  half.MultisampleType = combo->MultiSampleTypes.At(0);
  half.MultisampleQuality = 0;
  half.VertexProcessing = combo->VertexProcessingTypes.At(0);
  half.PresentInterval = interval;
  return half;
}

// Adapter, Device and Combo are compared by address, so both halves must name the very same
// enumeration entries, not equal copies.
void ExpectSameHalf(const DeviceSettingsHalf& a, const DeviceSettingsHalf& b) {
  EXPECT_EQ(a.Adapter, b.Adapter);
  EXPECT_EQ(a.Device, b.Device);
  EXPECT_EQ(a.Combo, b.Combo);
  EXPECT_EQ(a.DisplayMode.Width, b.DisplayMode.Width);
  EXPECT_EQ(a.DisplayMode.Height, b.DisplayMode.Height);
  EXPECT_EQ(a.DisplayMode.RefreshRate, b.DisplayMode.RefreshRate);
  EXPECT_EQ(a.DisplayMode.Format, b.DisplayMode.Format);
  EXPECT_EQ(a.DepthStencilFormat, b.DepthStencilFormat);
  EXPECT_EQ(a.MultisampleType, b.MultisampleType);
  EXPECT_EQ(a.MultisampleQuality, b.MultisampleQuality);
  EXPECT_EQ(a.VertexProcessing, b.VertexProcessing);
  EXPECT_EQ(a.PresentInterval, b.PresentInterval);
}

// One fake adapter (HAL and REF; desktop 1280x1024 X8R8G8B8 at the default
// rate) whose D24S8 cannot go with 4-sample multisampling, and settings as
// the device layer would choose them: windowed HAL X8R8G8B8 on X8R8G8B8.
class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d_.adapters = {FakeStandardAdapter()};
    // The one pairing the fake refuses. Tests that expect 4-sample multisampling to vanish with
    // D24S8 rely on it.
    d3d_.depth_multisample_refused = {{D3DFMT_D24S8, D3DMULTISAMPLE_4_SAMPLES}};
  }
  // Must run after any change to d3d_, because the enumeration queries the fake at this point.
  // adapter_, hal_ and ref_ point into enum_ and stay valid while it lives; hal_ or ref_ is null
  // if that device type is absent.
  void Enumerate(uint8_t uses_depth = 1) {
    enum_.D3D = &d3d_;
    enum_.UsesDepthBuffer = uses_depth;
    ASSERT_EQ(enum_.DeviceEnumerate(), S_OK);
    ASSERT_EQ(enum_.Adapters.Count, 1u);
    adapter_ = enum_.Adapters.At(0);
    hal_ = FindDevice(adapter_, D3DDEVTYPE_HAL);
    ref_ = FindDevice(adapter_, D3DDEVTYPE_REF);
  }
  // Windowed and full-screen halves on the HAL device, windowed in use.
  void ChooseDefaults() {
    // Needs Enumerate first, because it reads hal_ and adapter_.
    settings_ = DeviceSettings{};
    settings_.Windowed = 1;
    settings_.WindowedWidth = 640;
    settings_.WindowedHeight = 480;
    DeviceCombo* windowed = FindCombo(hal_, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true);
    DeviceCombo* full = FindCombo(hal_, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false);
    // An ASSERT here returns from ChooseDefaults only; the test body still runs afterwards.
    ASSERT_TRUE(windowed && full);
    // The windowed half takes the desktop mode, the only mode the dialog offers while windowed.
    settings_.WindowedSettings = HalfFor(adapter_, hal_, windowed, d3d_.adapters[0].desktop, D3DPRESENT_INTERVAL_ONE);
    // The full-screen half names 1280x1024 at 60 Hz with the default interval. The full-screen
    // test expects exactly these as its first selections.
    settings_.FullscreenSettings =
        HalfFor(adapter_, hal_, full, {1280, 1024, 60, D3DFMT_X8R8G8B8}, D3DPRESENT_INTERVAL_DEFAULT);
  }

  kxtest::Capture capture_;
  FakeD3D9 d3d_;
  DeviceEnum enum_;
  AdapterInfo* adapter_ = nullptr;
  DeviceInfo* hal_ = nullptr;
  DeviceInfo* ref_ = nullptr;
  DeviceSettings settings_{};
};

// The dialog must open on the caller's settings, and Cancel must leave the caller's settings
// untouched even after edits.
TEST_F(SettingsDialogTest, OpensOnTheSettingsWithTheWindowedModeFixedAndCancelKeepsThem) {
  Enumerate();
  ChooseDefaults();
  const DeviceSettings before = settings_;
  // The dialog keeps its own copy of the settings, as the checks after Cancel show.
  SettingsDialog dialog(&enum_, settings_);
  INT_PTR result = RunDialog(dialog, [](Driver& d) {
    EXPECT_EQ(d.ItemsOf(kAdapter), Items{"Fake Display Adapter"});
    EXPECT_EQ(d.Selected(kAdapter), "Fake Display Adapter");
    EXPECT_EQ(d.ItemsOf(kDevice), (Items{"D3DDEVTYPE_HAL", "D3DDEVTYPE_REF"}));
    EXPECT_EQ(d.Selected(kDevice), "D3DDEVTYPE_HAL");
    EXPECT_TRUE(d.Checked(kWindowed));
    EXPECT_FALSE(d.Checked(kFullscreen));
    EXPECT_TRUE(d.Enabled(kWindowed) && d.Enabled(kFullscreen));
    // Windowed: exactly the desktop mode, selected and not changeable.
    EXPECT_EQ(d.ItemsOf(kAdapterFormat), Items{"D3DFMT_X8R8G8B8"});
    EXPECT_EQ(d.ItemsOf(kResolution), Items{"1280 by 1024"});
    EXPECT_EQ(d.ItemsOf(kRefresh), Items{"Default Rate"});
    // In windowed mode each of these lists is disabled, yet still has a selection.
    for (int id : {kAdapterFormat, kResolution, kRefresh}) {
      EXPECT_FALSE(d.Enabled(id)) << id;
      EXPECT_NE(d.Selected(id), "<none>") << id;
    }
    EXPECT_EQ(d.ItemsOf(kBackBuffer), (Items{"D3DFMT_A8R8G8B8", "D3DFMT_X8R8G8B8"}));
    EXPECT_EQ(d.Selected(kBackBuffer), "D3DFMT_X8R8G8B8");
    EXPECT_EQ(d.ItemsOf(kDepthStencil), (Items{"D3DFMT_D24X8", "D3DFMT_D24S8"}));
    EXPECT_EQ(d.Selected(kDepthStencil), "D3DFMT_D24X8");
    EXPECT_EQ(d.ItemsOf(kMultisample), (Items{"D3DMULTISAMPLE_NONE", "D3DMULTISAMPLE_4_SAMPLES"}));
    EXPECT_EQ(d.Selected(kMultisample), "D3DMULTISAMPLE_NONE");
    EXPECT_EQ(d.ItemsOf(kQuality), Items{"0"});
    EXPECT_EQ(d.Selected(kQuality), "0");
    EXPECT_EQ(d.ItemsOf(kVertexProcessing), (Items{"HARDWARE_VP", "SOFTWARE_VP"}));
    EXPECT_EQ(d.Selected(kVertexProcessing), "HARDWARE_VP");
    EXPECT_EQ(d.ItemsOf(kInterval), (Items{"D3DPRESENT_INTERVAL_IMMEDIATE", "D3DPRESENT_INTERVAL_DEFAULT",
                                           "D3DPRESENT_INTERVAL_ONE"}));
    EXPECT_EQ(d.Selected(kInterval), "D3DPRESENT_INTERVAL_ONE");

    // Change things, then cancel.
    d.Choose(kVertexProcessing, "SOFTWARE_VP");
    // Switches to full screen after the vertex-processing change, so Cancel has two edits to
    // discard.
    d.Click(kFullscreen);
    // No wait follows; RunDialog waits for the window to close.
    d.Press(IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(dialog.Settings().Windowed, 0);  // the copy did change...
  EXPECT_EQ(settings_.Windowed, 1);          // ...the caller's settings did not
  ExpectSameHalf(settings_.WindowedSettings, before.WindowedSettings);
  ExpectSameHalf(settings_.FullscreenSettings, before.FullscreenSettings);
}

TEST_F(SettingsDialogTest, OkWithoutChangesReturnsTheSameSettings) {
  Enumerate();
  ChooseDefaults();
  // Choices that are not the first entries, so a cascade that falls back to
  // index 0 anywhere shows up.
  DeviceSettingsHalf& w = settings_.WindowedSettings;
  w.Combo = FindCombo(hal_, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, true);
  w.DepthStencilFormat = D3DFMT_D24S8;
  w.MultisampleType = D3DMULTISAMPLE_NONE;
  w.VertexProcessing = SOFTWARE_VP;
  w.PresentInterval = static_cast<int32_t>(D3DPRESENT_INTERVAL_IMMEDIATE);
  SettingsDialog dialog(&enum_, settings_);
  INT_PTR result = RunDialog(dialog, [](Driver& d) {
    EXPECT_EQ(d.Selected(kBackBuffer), "D3DFMT_A8R8G8B8");
    EXPECT_EQ(d.Selected(kDepthStencil), "D3DFMT_D24S8");
    // D24S8 cannot be multisampled 4 times here.
    EXPECT_EQ(d.ItemsOf(kMultisample), Items{"D3DMULTISAMPLE_NONE"});
    // Pressing OK with no edits must hand back every field unchanged, including the non-first
    // choices set above.
    d.Press(IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.Settings().Windowed, 1);
  ExpectSameHalf(dialog.Settings().WindowedSettings, settings_.WindowedSettings);
  ExpectSameHalf(dialog.Settings().FullscreenSettings, settings_.FullscreenSettings);
}

TEST_F(SettingsDialogTest, FullscreenCascadesToModeListsAndOkReturnsTheChoice) {
  Enumerate();
  ChooseDefaults();
  SettingsDialog dialog(&enum_, settings_);
  INT_PTR result = RunDialog(dialog, [](Driver& d) {
    // Swaps the full-screen half in, so the mode lists become editable and show that half's
    // 1280x1024 at 60 Hz.
    d.Click(kFullscreen);
    EXPECT_TRUE(d.Checked(kFullscreen));
    for (int id : {kAdapterFormat, kResolution, kRefresh}) EXPECT_TRUE(d.Enabled(id)) << id;
    EXPECT_EQ(d.ItemsOf(kAdapterFormat), (Items{"D3DFMT_X8R8G8B8", "D3DFMT_R5G6B5"}));
    EXPECT_EQ(d.Selected(kAdapterFormat), "D3DFMT_X8R8G8B8");
    EXPECT_EQ(d.ItemsOf(kResolution), (Items{"640 by 480", "800 by 600", "1280 by 1024"}));
    EXPECT_EQ(d.Selected(kResolution), "1280 by 1024");
    EXPECT_EQ(d.ItemsOf(kRefresh), (Items{"Default Rate", "60 Hz"}));
    EXPECT_EQ(d.Selected(kRefresh), "60 Hz");
    EXPECT_EQ(d.Selected(kBackBuffer), "D3DFMT_X8R8G8B8");
    EXPECT_EQ(d.Selected(kInterval), "D3DPRESENT_INTERVAL_DEFAULT");

    // A new resolution refills the refresh list with that resolution's rates in the fake.
    d.Choose(kResolution, "800 by 600");
    EXPECT_EQ(d.ItemsOf(kRefresh), (Items{"60 Hz", "75 Hz"}));
    d.Choose(kRefresh, "75 Hz");
    d.Choose(kBackBuffer, "D3DFMT_A8R8G8B8");
    d.Choose(kInterval, "D3DPRESENT_INTERVAL_IMMEDIATE");

    // Another adapter format offers its own modes and back buffers.
    d.Choose(kAdapterFormat, "D3DFMT_R5G6B5");
    // R5G6B5 offers a single mode and back buffer of its own in the fake.
    EXPECT_EQ(d.ItemsOf(kResolution), Items{"1024 by 768"});
    EXPECT_EQ(d.ItemsOf(kRefresh), Items{"60 Hz"});
    EXPECT_EQ(d.ItemsOf(kBackBuffer), Items{"D3DFMT_R5G6B5"});
    // Switching back refills the lists from scratch, so each earlier choice is made again before
    // OK.
    d.Choose(kAdapterFormat, "D3DFMT_X8R8G8B8");
    d.Choose(kResolution, "800 by 600");
    d.Choose(kRefresh, "75 Hz");
    d.Choose(kBackBuffer, "D3DFMT_A8R8G8B8");
    d.Press(IDOK);
  });
  ASSERT_EQ(result, IDOK);
  const DeviceSettings& out = dialog.Settings();
  EXPECT_EQ(out.Windowed, 0);
  const DeviceSettingsHalf& f = out.FullscreenSettings;
  EXPECT_EQ(f.Adapter, adapter_);
  EXPECT_EQ(f.Device, hal_);
  // The back-buffer choice selects the full-screen X8R8G8B8/A8R8G8B8 combination.
  EXPECT_EQ(f.Combo, FindCombo(hal_, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, false));
  EXPECT_EQ(f.DisplayMode.Width, 800u);
  EXPECT_EQ(f.DisplayMode.Height, 600u);
  EXPECT_EQ(f.DisplayMode.RefreshRate, 75u);
  EXPECT_EQ(f.DisplayMode.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(f.PresentInterval, static_cast<int32_t>(D3DPRESENT_INTERVAL_IMMEDIATE));
  // Edits made while full screen leave the windowed half as it was.
  ExpectSameHalf(out.WindowedSettings, settings_.WindowedSettings);
}

TEST_F(SettingsDialogTest, DepthFormatConflictRemovesFourSamplesAndQualitiesFollowTheType) {
  Enumerate();
  ChooseDefaults();
  SettingsDialog dialog(&enum_, settings_);
  INT_PTR result = RunDialog(dialog, [](Driver& d) {
    // D24S8 with 4 samples is the pairing refused in SetUp, so the multisample list shrinks to one
    // entry.
    d.Choose(kDepthStencil, "D3DFMT_D24S8");
    EXPECT_EQ(d.ItemsOf(kMultisample), Items{"D3DMULTISAMPLE_NONE"});
    d.Choose(kDepthStencil, "D3DFMT_D24X8");
    EXPECT_EQ(d.ItemsOf(kMultisample), (Items{"D3DMULTISAMPLE_NONE", "D3DMULTISAMPLE_4_SAMPLES"}));
    d.Choose(kMultisample, "D3DMULTISAMPLE_4_SAMPLES");
    // Choosing 4 samples refills the quality list for that type.
    EXPECT_EQ(d.ItemsOf(kQuality), (Items{"0", "1"}));
    d.Choose(kQuality, "1");
    d.Press(IDOK);
  });
  ASSERT_EQ(result, IDOK);
  const DeviceSettingsHalf& w = dialog.Settings().WindowedSettings;
  EXPECT_EQ(w.DepthStencilFormat, D3DFMT_D24X8);
  EXPECT_EQ(w.MultisampleType, D3DMULTISAMPLE_4_SAMPLES);
  EXPECT_EQ(w.MultisampleQuality, 1);
}

TEST_F(SettingsDialogTest, WithoutDepthBufferTheDepthListIsADisabledPlaceholder) {
  // With no depth buffer, the depth list holds only a disabled placeholder, and OK yields
  // D3DFMT_UNKNOWN.
  Enumerate(/*uses_depth=*/0);
  ChooseDefaults();
  SettingsDialog dialog(&enum_, settings_);
  INT_PTR result = RunDialog(dialog, [](Driver& d) {
    EXPECT_EQ(d.ItemsOf(kDepthStencil), Items{"(not used)"});
    EXPECT_FALSE(d.Enabled(kDepthStencil));
    // The lists below it are still filled.
    EXPECT_EQ(d.ItemsOf(kMultisample), (Items{"D3DMULTISAMPLE_NONE", "D3DMULTISAMPLE_4_SAMPLES"}));
    EXPECT_EQ(d.ItemsOf(kQuality), Items{"0"});
    d.Press(IDOK);
  });
  ASSERT_EQ(result, IDOK);
  EXPECT_EQ(dialog.Settings().WindowedSettings.DepthStencilFormat, D3DFMT_UNKNOWN);
}

TEST_F(SettingsDialogTest, FullscreenOnlyDeviceOpensWithWindowedDisabled) {
  // Accepts only full-screen pairs with equal formats, so no windowed combination is enumerated.
  d3d_.device_type_ok = [](UINT, D3DDEVTYPE, D3DFORMAT a, D3DFORMAT b, BOOL windowed) {
    return !windowed && a == b;
  };
  Enumerate();
  // What the device layer chooses when only full screen is possible.
  settings_ = DeviceSettings{};
  settings_.Windowed = 0;
  // Only the full-screen half is filled; the windowed half stays zero-initialized.
  settings_.FullscreenSettings = HalfFor(adapter_, hal_, FindCombo(hal_, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false),
                                         {1280, 1024, 60, D3DFMT_X8R8G8B8}, D3DPRESENT_INTERVAL_DEFAULT);
  SettingsDialog dialog(&enum_, settings_);
  INT_PTR result = RunDialog(dialog, [](Driver& d) {
    EXPECT_FALSE(d.Enabled(kWindowed));
    EXPECT_TRUE(d.Enabled(kFullscreen));
    EXPECT_TRUE(d.Checked(kFullscreen));
    EXPECT_FALSE(d.Checked(kWindowed));
    EXPECT_TRUE(d.Enabled(kResolution));
    EXPECT_EQ(d.Selected(kResolution), "1280 by 1024");
    d.Press(IDOK);
  });
  ASSERT_EQ(result, IDOK);
  EXPECT_EQ(dialog.Settings().Windowed, 0);
  ExpectSameHalf(dialog.Settings().FullscreenSettings, settings_.FullscreenSettings);
}

TEST_F(SettingsDialogTest, SwitchingToAWindowedOnlyDeviceFromFullScreenGoesWindowed) {
  // HAL offers both modes; REF only windows.
  d3d_.device_type_ok = [](UINT, D3DDEVTYPE type, D3DFORMAT a, D3DFORMAT b, BOOL windowed) {
    // Both devices need equal formats; REF passes only when windowed, while HAL passes either way.
    return a == b && (windowed || type == D3DDEVTYPE_HAL);
  };
  Enumerate();
  ChooseDefaults();
  // Starts full screen, with the windowed half still valid from ChooseDefaults.
  settings_.Windowed = 0;
  SettingsDialog dialog(&enum_, settings_);
  INT_PTR result = RunDialog(dialog, [](Driver& d) {
    EXPECT_TRUE(d.Checked(kFullscreen));
    // REF has no full-screen combination, so the dialog is expected to disable full screen and
    // fall back to windowed.
    d.Choose(kDevice, "D3DDEVTYPE_REF");
    EXPECT_FALSE(d.Enabled(kFullscreen));
    EXPECT_TRUE(d.Checked(kWindowed));
    EXPECT_EQ(d.ItemsOf(kBackBuffer), Items{"D3DFMT_X8R8G8B8"});
    EXPECT_EQ(d.Selected(kInterval), "D3DPRESENT_INTERVAL_ONE");
    d.Press(IDOK);
  });
  ASSERT_EQ(result, IDOK);
  const DeviceSettings& out = dialog.Settings();
  EXPECT_EQ(out.Windowed, 1);
  EXPECT_EQ(out.WindowedSettings.Device, ref_);
  EXPECT_EQ(out.WindowedSettings.Combo, FindCombo(ref_, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true));
  // The full-screen half left behind still names HAL with its HAL combination.
  EXPECT_EQ(out.FullscreenSettings.Device, hal_);
  // The full-screen half left behind is expected to be unchanged.
  EXPECT_EQ(out.FullscreenSettings.Combo, settings_.FullscreenSettings.Combo);
}

TEST_F(SettingsDialogTest, OkIsRefusedWhileNoCombinationFitsTheChoice) {
  // REF windows only on an R5G6B5 desktop, but the desktop is X8R8G8B8: in
  // windowed mode REF leaves the back-buffer list empty.
  d3d_.device_type_ok = [](UINT, D3DDEVTYPE type, D3DFORMAT a, D3DFORMAT b, BOOL windowed) {
    // REF accepts windowed pairs only on R5G6B5. The desktop here is X8R8G8B8, so no windowed REF
    // combination fits.
    if (type == D3DDEVTYPE_REF) return a == b && (!windowed || a == D3DFMT_R5G6B5);
    return a == b;
  };
  Enumerate();
  ChooseDefaults();
  SettingsDialog dialog(&enum_, settings_);
  bool open_after_ok = false;
  INT_PTR result = RunDialog(dialog, [&](Driver& d) {
    d.Choose(kDevice, "D3DDEVTYPE_REF");
    EXPECT_TRUE(d.Checked(kWindowed));
    EXPECT_EQ(d.ItemsOf(kBackBuffer), Items{});
    // OK with an empty back-buffer list is expected to be refused, leaving the dialog open.
    d.Press(IDOK);
    // Gives the posted OK 300 ms to be handled before checking that the window still exists.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    open_after_ok = IsWindow(d.Dialog()) != FALSE;
    d.Press(IDCANCEL);
  });
  // Written by the watcher and read here after RunDialog's join.
  EXPECT_TRUE(open_after_ok);
  EXPECT_EQ(result, IDCANCEL);
}

TEST(SettingsDialogReal, OnWinesDirect3DTheWindowedChoiceSurvivesOk) {
  kxtest::Capture capture;
  // Uses the real Direct3D runtime instead of the fake; null means it could not be created.
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  DeviceEnum e;
  e.D3D = d3d;
  e.UsesDepthBuffer = 1;
  ASSERT_EQ(e.DeviceEnumerate(), S_OK);
  D3DDISPLAYMODE desktop{};
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
  ASSERT_GE(e.Adapters.Count, 1u);
  AdapterInfo* adapter = e.Adapters.At(0);
  DeviceInfo* hal = FindDevice(adapter, D3DDEVTYPE_HAL);
  ASSERT_NE(hal, nullptr);
  // The windowed combination whose adapter and back-buffer formats are both the desktop format.
  DeviceCombo* combo = FindCombo(hal, desktop.Format, desktop.Format, true);
  ASSERT_NE(combo, nullptr);
  DeviceSettings settings{};
  settings.Windowed = 1;
  // Only the windowed half is filled; the full-screen half stays zero.
  settings.WindowedSettings = HalfFor(adapter, hal, combo, desktop, D3DPRESENT_INTERVAL_ONE);

  char resolution[64];
  // Builds the texts the dialog is expected to show, in the same forms as the fake tests: "W by
  // H", and "Default Rate" for a zero refresh rate, otherwise "N Hz".
  std::snprintf(resolution, sizeof(resolution), "%u by %u", desktop.Width, desktop.Height);
  char rate[32];
  if (desktop.RefreshRate == 0) {
    std::snprintf(rate, sizeof(rate), "Default Rate");
  } else {
    std::snprintf(rate, sizeof(rate), "%u Hz", desktop.RefreshRate);
  }
  const std::string expected_format = FormatName(desktop.Format, true);
  const std::string expected_adapter = adapter->AdapterIdentifier.Description;
  SettingsDialog dialog(&e, settings);
  INT_PTR result = RunDialog(dialog, [&](Driver& d) {
    EXPECT_EQ(d.Selected(kAdapter), expected_adapter);
    EXPECT_EQ(d.Selected(kDevice), "D3DDEVTYPE_HAL");
    EXPECT_EQ(d.ItemsOf(kAdapterFormat), Items{expected_format});
    EXPECT_EQ(d.ItemsOf(kResolution), Items{resolution});
    EXPECT_EQ(d.ItemsOf(kRefresh), Items{rate});
    EXPECT_EQ(d.Selected(kBackBuffer), expected_format);
    d.Press(IDOK);
  });
  ASSERT_EQ(result, IDOK);
  ExpectSameHalf(dialog.Settings().WindowedSettings, settings.WindowedSettings);
  // Frees the enumeration before releasing the Direct3D object it was built from.
  e.Free();
  d3d->Release();
}

}  // namespace
