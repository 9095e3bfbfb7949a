/*
 * Tests DeviceEnum, which builds a tree of adapters, their device types and the format
 * combinations each device accepts, and also its format tables and StrCopySafe. Most tests script
 * a FakeD3D9, point DeviceEnum::D3D at it, set the minimums and flags, call DeviceEnumerate and
 * then walk Adapters, then Devices, then Combos. The last test runs the same walk against a real
 * Direct3D 9 object and checks each list against direct queries. The helpers copy ArrayList
 * contents into std::vector so that whole lists compare and print in one expectation.
 */
#include "core/display/device_enum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "core/display/fake_d3d9.h"

namespace {

using namespace KXL;
using kxtest::FakeAdapter;
using kxtest::FakeCaps;
using kxtest::FakeD3D9;
using kxtest::FakeStandardAdapter;

// Copies the first Count elements in index order, so a list is compared whole and gtest prints
// both sides on a mismatch.
template <class T>
std::vector<T> Values(const ArrayList<T>& list) {
  std::vector<T> out;
  for (uint32_t i = 0; i < list.Count; ++i) out.push_back(list.At(i));
  return out;
}

// Short accessors for the three levels of the tree, so the walks below stay readable.
AdapterInfo* AdapterAt(const DeviceEnum& e, uint32_t i) { return e.Adapters.At(i); }
DeviceInfo* DeviceAt(const AdapterInfo* a, uint32_t i) { return a->Devices.At(i); }
DeviceCombo* ComboAt(const DeviceInfo* d, uint32_t i) { return d->Combos.At(i); }

// (adapter format, back-buffer format, windowed) of every combination.
using ComboKey = std::tuple<D3DFORMAT, D3DFORMAT, int>;
// Keeps the enumerator's order. IsWindowed is stored as int, so the keys compare directly with
// expected 0 (full screen) or 1 (windowed).
std::vector<ComboKey> ComboKeys(const DeviceInfo* device) {
  std::vector<ComboKey> out;
  for (uint32_t i = 0; i < device->Combos.Count; ++i) {
    const DeviceCombo* c = ComboAt(device, i);
    out.emplace_back(c->AdapterFormat, c->BackBufferFormat, c->IsWindowed);
  }
  return out;
}

// Returns the first combination that matches, or nullptr. Any nonzero IsWindowed counts as
// windowed.
const DeviceCombo* FindCombo(const DeviceInfo* device, D3DFORMAT adapter, D3DFORMAT back_buffer,
                             bool windowed) {
  for (uint32_t i = 0; i < device->Combos.Count; ++i) {
    const DeviceCombo* c = ComboAt(device, i);
    if (c->AdapterFormat == adapter && c->BackBufferFormat == back_buffer &&
        (c->IsWindowed != 0) == windowed) {
      return c;
    }
  }
  return nullptr;
}

// --- format tables ---

TEST(FormatTables, BitCounts) {
  // colour is the bit count of one colour channel, not the pixel's total: R5G6B5 gives 5 and
  // R3G3B2 gives 2.
  struct Case {
    D3DFORMAT format;
    uint32_t colour, alpha, depth, stencil;
  };
  const Case cases[] = {
      {D3DFMT_R8G8B8, 8, 0, 0, 0},       {D3DFMT_A8R8G8B8, 8, 8, 0, 0},
      {D3DFMT_X8R8G8B8, 8, 0, 0, 0},     {D3DFMT_R5G6B5, 5, 0, 0, 0},
      {D3DFMT_X1R5G5B5, 5, 0, 0, 0},     {D3DFMT_A1R5G5B5, 5, 1, 0, 0},
      {D3DFMT_A4R4G4B4, 4, 4, 0, 0},     {D3DFMT_X4R4G4B4, 4, 0, 0, 0},
      {D3DFMT_R3G3B2, 2, 0, 0, 0},       {D3DFMT_A8R3G3B2, 2, 8, 0, 0},
      {D3DFMT_A2B10G10R10, 10, 2, 0, 0}, {D3DFMT_A2R10G10B10, 10, 2, 0, 0},
      {D3DFMT_D32, 0, 0, 32, 0},         {D3DFMT_D15S1, 0, 0, 15, 1},
      {D3DFMT_D24S8, 0, 0, 24, 8},       {D3DFMT_D24X8, 0, 0, 24, 0},
      {D3DFMT_D24X4S4, 0, 0, 24, 4},     {D3DFMT_D16, 0, 0, 16, 0},
      // Not in the tables: all zero.
      {D3DFMT_A8, 0, 0, 0, 0},           {D3DFMT_A8B8G8R8, 0, 0, 0, 0},
      {D3DFMT_D24FS8, 0, 0, 0, 0},       {D3DFMT_D16_LOCKABLE, 0, 0, 0, 0},
  };
  // The trace names the format on any failing line.
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatName(c.format, true));
    EXPECT_EQ(ColorChannelBits(c.format), c.colour);
    EXPECT_EQ(AlphaChannelBits(c.format), c.alpha);
    EXPECT_EQ(DepthBits(c.format), c.depth);
    EXPECT_EQ(StencilBits(c.format), c.stencil);
  }
}

TEST(FormatTables, FormatNameWithAndWithoutPrefix) {
  struct Case {
    D3DFORMAT format;
    const char* with_prefix;
    const char* without;
  };
  // Values outside the table, including 0xFFFFFFFF, give the same "Unknown format" text whichever
  // prefix flag is passed.
  const Case cases[] = {
      {D3DFMT_X8R8G8B8, "D3DFMT_X8R8G8B8", "X8R8G8B8"},
      {D3DFMT_A2R10G10B10, "D3DFMT_A2R10G10B10", "A2R10G10B10"},
      {D3DFMT_D24X4S4, "D3DFMT_D24X4S4", "D24X4S4"},
      {D3DFMT_DXT1, "D3DFMT_DXT1", "DXT1"},
      {D3DFMT_DXT5, "D3DFMT_DXT5", "DXT5"},
      {D3DFMT_YUY2, "D3DFMT_YUY2", "YUY2"},
      {D3DFMT_UYVY, "D3DFMT_UYVY", "UYVY"},
      {D3DFMT_MULTI2_ARGB8, "D3DFMT_MULTI2_ARGB8", "MULTI2_ARGB8"},
      {D3DFMT_A32B32G32R32F, "D3DFMT_A32B32G32R32F", "A32B32G32R32F"},
      {static_cast<D3DFORMAT>(12345), "Unknown format", "Unknown format"},
      {static_cast<D3DFORMAT>(0xFFFFFFFF), "Unknown format", "Unknown format"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(FormatName(c.format, true), c.with_prefix);
    EXPECT_STREQ(FormatName(c.format, false), c.without);
  }
}

TEST(StrCopySafe, CopiesBoundedAndAlwaysTerminates) {
  char buffer[8];
  // Filling with 'x' first shows any byte the copy did not write.
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(StrCopySafe(buffer, "abc", sizeof(buffer)), S_OK);
  EXPECT_STREQ(buffer, "abc");

  std::memset(buffer, 'x', sizeof(buffer));
  // The source is longer than the buffer, and the call still reports S_OK.
  EXPECT_EQ(StrCopySafe(buffer, "abcdefghijkl", sizeof(buffer)), S_OK);
  EXPECT_STREQ(buffer, "abcdefg");  // cut to length - 1 characters

  std::memset(buffer, 'x', sizeof(buffer));
  // A length of 1 leaves room only for the terminator.
  EXPECT_EQ(StrCopySafe(buffer, "abcdefgh", 1), S_OK);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'x');  // nothing written past length

  // A null destination or source is rejected.
  EXPECT_EQ(StrCopySafe(nullptr, "a", 4), E_INVALIDARG);
  EXPECT_EQ(StrCopySafe(buffer, nullptr, 4), E_INVALIDARG);
  buffer[0] = 'q';
  // Zero and negative lengths are rejected too. The 'q' check then shows that a rejected call
  // writes nothing.
  EXPECT_EQ(StrCopySafe(buffer, "a", 0), E_INVALIDARG);
  EXPECT_EQ(StrCopySafe(buffer, "a", -3), E_INVALIDARG);
  EXPECT_EQ(buffer[0], 'q');
}

// --- enumeration on scripted trees ---

TEST(DeviceEnumerate, FailsWithoutDirect3D) {
  // D3D is never set, so enumeration fails at once and leaves no adapters behind.
  DeviceEnum e;
  EXPECT_EQ(e.DeviceEnumerate(), E_FAIL);
  EXPECT_EQ(e.Adapters.Count, 0u);
}

TEST(DeviceEnumerate, KeepsLargeEnoughModesOfAllowedFormatsSorted) {
  FakeD3D9 d3d;
  FakeAdapter adapter = FakeStandardAdapter();
  // Each added mode fails one rule: under 640 wide, under 480 high, or a format outside the
  // allowed adapter formats. None of them appears in the result.
  adapter.modes.push_back({320, 240, 60, D3DFMT_X8R8G8B8});     // too small
  adapter.modes.push_back({1024, 400, 60, D3DFMT_X8R8G8B8});    // too low
  adapter.modes.push_back({1600, 1200, 60, D3DFMT_A8R8G8B8});   // not an adapter format
  d3d.adapters = {adapter};
  DeviceEnum e;
  e.D3D = &d3d;
  ASSERT_EQ(e.DeviceEnumerate(), S_OK);
  // The allowed adapter formats are fixed at four, in this order. The tests below rely on that
  // order and on that count.
  EXPECT_EQ(Values<D3DFORMAT>(e.AllowedAdapterFormats),
            (std::vector<D3DFORMAT>{D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10}));
  ASSERT_EQ(e.Adapters.Count, 1u);
  const AdapterInfo* a = AdapterAt(e, 0);
  EXPECT_EQ(a->AdapterOrdinal, 0);
  EXPECT_STREQ(a->AdapterIdentifier.Description, "Fake Display Adapter");

  std::vector<std::tuple<UINT, UINT, D3DFORMAT, UINT>> modes;
  for (const D3DDISPLAYMODE& m : Values<D3DDISPLAYMODE>(a->DisplayModes)) {
    modes.emplace_back(m.Width, m.Height, m.Format, m.RefreshRate);
  }
  // Sorted by width, then height, then format, then refresh rate, so the 0 Hz 1280x1024 mode comes
  // before the 60 Hz one.
  const std::vector<std::tuple<UINT, UINT, D3DFORMAT, UINT>> expected = {
      {640, 480, D3DFMT_X8R8G8B8, 60},   {800, 600, D3DFMT_X8R8G8B8, 60},
      {800, 600, D3DFMT_X8R8G8B8, 75},   {1024, 768, D3DFMT_R5G6B5, 60},
      {1280, 1024, D3DFMT_X8R8G8B8, 0},  {1280, 1024, D3DFMT_X8R8G8B8, 60},
  };
  EXPECT_EQ(modes, expected);

  // SW has no capabilities here and is skipped; HAL and REF remain in order.
  ASSERT_EQ(a->Devices.Count, 2u);
  // Device types keep Direct3D's order: HAL before REF.
  EXPECT_EQ(DeviceAt(a, 0)->DevType, D3DDEVTYPE_HAL);
  EXPECT_EQ(DeviceAt(a, 1)->DevType, D3DDEVTYPE_REF);
  EXPECT_EQ(DeviceAt(a, 1)->Caps.DeviceType, D3DDEVTYPE_REF);
}

TEST(DeviceEnumerate, ColourBitMinimumRemovesModesAndTheirAdapterFormat) {
  FakeD3D9 d3d;
  d3d.adapters = {FakeStandardAdapter()};
  DeviceEnum e;
  e.D3D = &d3d;
  // A minimum of 6 bits per channel rules out R5G6B5 and X1R5G5B5, which have 5. So both their
  // display modes and their combinations disappear.
  e.MinColorChannelBits = 6;
  ASSERT_EQ(e.DeviceEnumerate(), S_OK);
  const AdapterInfo* a = AdapterAt(e, 0);
  for (const D3DDISPLAYMODE& m : Values<D3DDISPLAYMODE>(a->DisplayModes)) {
    EXPECT_EQ(m.Format, D3DFMT_X8R8G8B8);
  }
  for (const ComboKey& key : ComboKeys(DeviceAt(a, 0))) {
    EXPECT_EQ(std::get<0>(key), D3DFMT_X8R8G8B8);
  }
}

TEST(DeviceEnumerate, AdapterWithoutUsableModesIsLeftOut) {
  FakeD3D9 d3d;
  FakeAdapter small = FakeStandardAdapter();
  small.description = "Small";
  // 600x800 fails the 640 width minimum, and A8R8G8B8 is no adapter format, so this adapter has no
  // usable mode and is dropped.
  small.modes = {{600, 800, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_A8R8G8B8}};
  FakeAdapter good = FakeStandardAdapter();
  good.description = "Good";
  d3d.adapters = {small, good};
  DeviceEnum e;
  e.D3D = &d3d;
  ASSERT_EQ(e.DeviceEnumerate(), S_OK);
  ASSERT_EQ(e.Adapters.Count, 1u);
  const AdapterInfo* a = AdapterAt(e, 0);
  // The kept adapter has Direct3D's ordinal 1, not its index 0 in the list. The device and its
  // combinations carry the same ordinal.
  EXPECT_EQ(a->AdapterOrdinal, 1);
  EXPECT_STREQ(a->AdapterIdentifier.Description, "Good");
  const DeviceInfo* hal = DeviceAt(a, 0);
  EXPECT_EQ(hal->AdapterOrdinal, 1);
  EXPECT_EQ(ComboAt(hal, 0)->AdapterOrdinal, 1);
  EXPECT_EQ(ComboAt(hal, 0)->DevType, D3DDEVTYPE_HAL);
}

TEST(DeviceEnumerate, DeviceTypesWithoutCapsOrCombinationsAreLeftOut) {
  FakeD3D9 d3d;
  FakeAdapter adapter = FakeStandardAdapter();
  // No HAL device; SW exists but Direct3D refuses every combination of it.
  adapter.devices = {{D3DDEVTYPE_SW, FakeCaps(D3DDEVTYPE_SW)}, {D3DDEVTYPE_REF, FakeCaps(D3DDEVTYPE_REF)}};
  d3d.adapters = {adapter};
  // Refuses every SW combination, and accepts the others only when the adapter and back-buffer
  // formats are the same.
  d3d.device_type_ok = [](UINT, D3DDEVTYPE type, D3DFORMAT a, D3DFORMAT b, BOOL) {
    return type != D3DDEVTYPE_SW && a == b;
  };
  DeviceEnum e;
  e.D3D = &d3d;
  ASSERT_EQ(e.DeviceEnumerate(), S_OK);
  ASSERT_EQ(e.Adapters.Count, 1u);
  ASSERT_EQ(AdapterAt(e, 0)->Devices.Count, 1u);
  EXPECT_EQ(DeviceAt(AdapterAt(e, 0), 0)->DevType, D3DDEVTYPE_REF);

  // Nothing usable at all: an empty tree, which is not an enumeration error.
  d3d.device_type_ok = [](UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) { return false; };
  ASSERT_EQ(e.DeviceEnumerate(), S_OK);
  EXPECT_EQ(e.Adapters.Count, 0u);
}

TEST(DeviceEnumerate, CombinationsFollowFormatOrderFullScreenFirst) {
  FakeD3D9 d3d;
  d3d.adapters = {FakeStandardAdapter()};
  DeviceEnum e;
  e.D3D = &d3d;
  ASSERT_EQ(e.DeviceEnumerate(), S_OK);
  // Adapter formats follow the allowed order. Within X8R8G8B8, the A8R8G8B8 back buffer comes
  // first. Each pair gives a full-screen entry and then a windowed one.
  const std::vector<ComboKey> expected = {
      {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 0}, {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 1},
      {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 0}, {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 1},
      {D3DFMT_R5G6B5, D3DFMT_R5G6B5, 0},     {D3DFMT_R5G6B5, D3DFMT_R5G6B5, 1},
  };
  EXPECT_EQ(ComboKeys(DeviceAt(AdapterAt(e, 0), 0)), expected);

  // An alpha minimum drops back-buffer formats with fewer alpha bits.
  e.MinAlphaChannelBits = 1;
  ASSERT_EQ(e.DeviceEnumerate(), S_OK);
  const std::vector<ComboKey> alpha_only = {
      {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 0}, {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 1}};
  EXPECT_EQ(ComboKeys(DeviceAt(AdapterAt(e, 0), 0)), alpha_only);
}

TEST(DeviceEnumerate, DepthStencilFormats) {
  struct Case {
    const char* name;
    uint8_t uses_depth;
    uint32_t min_depth, min_stencil;
    std::set<D3DFORMAT> supported;
    std::vector<D3DFORMAT> expected;
  };
  // Candidates are tried in a fixed order: D24X8, D24S8, D24X4S4, D32. In the stencil cases, only
  // D24S8 (8 bits) and D24X4S4 (4 bits) reach a stencil minimum of 4, while D24X8 and D32 have
  // none. D16 is supported in the defaults case but is not listed; it shows up only as the
  // fallback.
  const Case cases[] = {
      {"no depth buffer", 0, 15, 0, {D3DFMT_D24S8}, {}},
      {"defaults, in list order", 1, 15, 0, {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8}, {D3DFMT_D24X8, D3DFMT_D24S8}},
      {"all four", 1, 15, 0, {D3DFMT_D32, D3DFMT_D24X4S4, D3DFMT_D24S8, D3DFMT_D24X8},
       {D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32}},
      {"stencil flag", 1, 16, 4, {D3DFMT_D32, D3DFMT_D24X4S4, D3DFMT_D24S8, D3DFMT_D24X8},
       {D3DFMT_D24S8, D3DFMT_D24X4S4}},
      // No stencil format at all: D16 is added untested, without stencil.
      {"stencil flag, no stencil format", 1, 16, 4, {D3DFMT_D24X8, D3DFMT_D32}, {D3DFMT_D16}},
      {"nothing passes", 1, 15, 0, {}, {D3DFMT_D16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeD3D9 d3d;
    d3d.adapters = {FakeStandardAdapter()};
    d3d.depth_formats = c.supported;
    DeviceEnum e;
    e.D3D = &d3d;
    e.UsesDepthBuffer = c.uses_depth;
    e.MinDepthBits = c.min_depth;
    e.MinStencilBits = c.min_stencil;
    ASSERT_EQ(e.DeviceEnumerate(), S_OK);
    const DeviceInfo* hal = DeviceAt(AdapterAt(e, 0), 0);
    // All six combinations survive in every case, including the one with no depth buffer.
    ASSERT_EQ(hal->Combos.Count, 6u);  // an empty list never drops a combination here
    for (uint32_t i = 0; i < hal->Combos.Count; ++i) {
      EXPECT_EQ(Values<D3DFORMAT>(ComboAt(hal, i)->DepthStencilFormats), c.expected);
    }
  }
}

TEST(DeviceEnumerate, DepthStencilMustMatchTheBackBuffer) {
  FakeD3D9 d3d;
  d3d.adapters = {FakeStandardAdapter()};
  // The fake refuses D24X8 with an A8R8G8B8 back buffer. The alpha combination keeps only D24S8,
  // while the X8R8G8B8 one keeps both formats.
  d3d.depth_mismatch = {{D3DFMT_A8R8G8B8, D3DFMT_D24X8}};
  DeviceEnum e;
  e.D3D = &d3d;
  e.UsesDepthBuffer = 1;
  ASSERT_EQ(e.DeviceEnumerate(), S_OK);
  const DeviceInfo* hal = DeviceAt(AdapterAt(e, 0), 0);
  const DeviceCombo* alpha = FindCombo(hal, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, true);
  const DeviceCombo* plain = FindCombo(hal, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true);
  ASSERT_TRUE(alpha && plain);
  EXPECT_EQ(Values<D3DFORMAT>(alpha->DepthStencilFormats), std::vector<D3DFORMAT>{D3DFMT_D24S8});
  EXPECT_EQ(Values<D3DFORMAT>(plain->DepthStencilFormats),
            (std::vector<D3DFORMAT>{D3DFMT_D24X8, D3DFMT_D24S8}));
}

TEST(DeviceEnumerate, MultisampleTypesQualitiesAndConflicts) {
  FakeD3D9 d3d;
  d3d.adapters = {FakeStandardAdapter()};
  // Pairs of multisample type and the quality count the fake reports for it.
  d3d.multisample = {{D3DMULTISAMPLE_NONE, 1}, {D3DMULTISAMPLE_NONMASKABLE, 4},
                     {D3DMULTISAMPLE_4_SAMPLES, 2}, {D3DMULTISAMPLE_16_SAMPLES, 1}};
  // Pairs the fake refuses for a depth format with a multisample type. They are expected to become
  // conflicts, not to remove formats or types.
  d3d.depth_multisample_refused = {{D3DFMT_D24S8, D3DMULTISAMPLE_4_SAMPLES},
                                   {D3DFMT_D24S8, D3DMULTISAMPLE_16_SAMPLES}};
  // No multisampling at all on R5G6B5: those combinations are dropped.
  d3d.no_multisample_formats = {D3DFMT_R5G6B5};
  DeviceEnum e;
  e.D3D = &d3d;
  e.UsesDepthBuffer = 1;
  ASSERT_EQ(e.DeviceEnumerate(), S_OK);
  const DeviceInfo* hal = DeviceAt(AdapterAt(e, 0), 0);
  // Six combinations minus the two R5G6B5 ones (full screen and windowed) leaves 4.
  EXPECT_EQ(hal->Combos.Count, 4u);
  EXPECT_EQ(FindCombo(hal, D3DFMT_R5G6B5, D3DFMT_R5G6B5, true), nullptr);

  const DeviceCombo* c = FindCombo(hal, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Values<D3DMULTISAMPLE_TYPE>(c->MultiSampleTypes),
            (std::vector<D3DMULTISAMPLE_TYPE>{D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_NONMASKABLE,
                                              D3DMULTISAMPLE_4_SAMPLES, D3DMULTISAMPLE_16_SAMPLES}));
  // The qualities run parallel to the types, entry by entry: NONMASKABLE has 4 quality levels and
  // 4_SAMPLES has 2.
  EXPECT_EQ(Values<DWORD>(c->MultiSampleQualities), (std::vector<DWORD>{1, 4, 2, 1}));
  // One conflict per refused pair, in multisample type order. Conflicting looks up a single pair,
  // so D24X8 with 4 samples is not a conflict.
  ASSERT_EQ(c->Conflicts.Count, 2u);
  const DepthMultisampleConflict first = c->Conflicts.At(0);
  EXPECT_EQ(first.DepthStencilFormat, D3DFMT_D24S8);
  EXPECT_EQ(first.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
  EXPECT_TRUE(c->Conflicting(D3DFMT_D24S8, D3DMULTISAMPLE_16_SAMPLES));
  EXPECT_FALSE(c->Conflicting(D3DFMT_D24S8, D3DMULTISAMPLE_NONE));
  EXPECT_FALSE(c->Conflicting(D3DFMT_D24X8, D3DMULTISAMPLE_4_SAMPLES));
}

// Acceptance callbacks with the DeviceAcceptFn signature. The log is static because a plain
// function pointer carries no state, so each test clears it before enumerating. RefusePure accepts
// everything except pure hardware processing, and HardwareOnly accepts only HARDWARE_VP.
struct AcceptLog {
  static std::vector<std::tuple<int32_t, D3DFORMAT, D3DFORMAT>> calls;
  static bool RefusePure(const D3DCAPS9&, int32_t vp, D3DFORMAT a, D3DFORMAT b) {
    calls.emplace_back(vp, a, b);
    return vp != PURE_HARDWARE_VP;
  }
  static bool RefuseAll(const D3DCAPS9&, int32_t, D3DFORMAT, D3DFORMAT) { return false; }
  static bool HardwareOnly(const D3DCAPS9&, int32_t vp, D3DFORMAT, D3DFORMAT) {
    return vp == HARDWARE_VP;
  }
};
// Out-of-class definition of the static log.
std::vector<std::tuple<int32_t, D3DFORMAT, D3DFORMAT>> AcceptLog::calls;

TEST(DeviceEnumerate, VertexProcessingTypes) {
  struct Case {
    const char* name;
    DWORD dev_caps;
    DeviceAcceptFn accept;
    std::vector<int32_t> expected;  // empty: the combinations are dropped
  };
  // A pure device needs both flags. With the pure flag alone, only software processing is offered.
  const DWORD pure = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
  // In the "no T&L" case, software is the only type offered and the callback refuses it. The
  // combination is then dropped, and with it the adapter, because the adapter has no other device.
  const Case cases[] = {
      {"pure device, callback refuses pure", pure, AcceptLog::RefusePure, {HARDWARE_VP, SOFTWARE_VP}},
      {"pure device, no callback", pure, nullptr, {PURE_HARDWARE_VP, HARDWARE_VP, SOFTWARE_VP}},
      {"hardware T&L", D3DDEVCAPS_HWTRANSFORMANDLIGHT, nullptr, {HARDWARE_VP, SOFTWARE_VP}},
      {"pure flag without T&L", D3DDEVCAPS_PUREDEVICE, nullptr, {SOFTWARE_VP}},
      {"no T&L, software refused", 0, AcceptLog::HardwareOnly, {}},
      {"everything refused", pure, AcceptLog::RefuseAll, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeD3D9 d3d;
    FakeAdapter adapter = FakeStandardAdapter();
    adapter.devices = {{D3DDEVTYPE_HAL, FakeCaps(D3DDEVTYPE_HAL, c.dev_caps)}};
    d3d.adapters = {adapter};
    DeviceEnum e;
    e.D3D = &d3d;
    e.AcceptCallback = c.accept;
    AcceptLog::calls.clear();
    ASSERT_EQ(e.DeviceEnumerate(), S_OK);
    // These fakes have a single HAL device, so an empty expected list means the whole adapter is
    // gone.
    if (c.expected.empty()) {
      EXPECT_EQ(e.Adapters.Count, 0u);
      continue;
    }
    const DeviceInfo* hal = DeviceAt(AdapterAt(e, 0), 0);
    for (uint32_t i = 0; i < hal->Combos.Count; ++i) {
      EXPECT_EQ(Values<int32_t>(ComboAt(hal, i)->VertexProcessingTypes), c.expected);
    }
  }
}

TEST(DeviceEnumerate, AcceptanceCallbackSeesEachCombinationsFormats) {
  FakeD3D9 d3d;
  d3d.adapters = {FakeStandardAdapter()};
  d3d.adapters[0].devices = {{D3DDEVTYPE_HAL, FakeCaps(D3DDEVTYPE_HAL, D3DDEVCAPS_HWTRANSFORMANDLIGHT |
                                                                            D3DDEVCAPS_PUREDEVICE)}};
  DeviceEnum e;
  e.D3D = &d3d;
  e.AcceptCallback = AcceptLog::RefusePure;
  AcceptLog::calls.clear();
  ASSERT_EQ(e.DeviceEnumerate(), S_OK);
  // Per combination: pure, hardware, software, in that order.
  ASSERT_EQ(AcceptLog::calls.size(), 6u * 3u);
  EXPECT_EQ(AcceptLog::calls[0], std::make_tuple(int32_t{PURE_HARDWARE_VP}, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8));
  EXPECT_EQ(AcceptLog::calls[1], std::make_tuple(int32_t{HARDWARE_VP}, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8));
  EXPECT_EQ(AcceptLog::calls[2], std::make_tuple(int32_t{SOFTWARE_VP}, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8));
  // Index 17 is the last call: software processing for the last combination, R5G6B5 windowed.
  EXPECT_EQ(AcceptLog::calls[17], std::make_tuple(int32_t{SOFTWARE_VP}, D3DFMT_R5G6B5, D3DFMT_R5G6B5));
}

TEST(DeviceEnumerate, PresentIntervalsWindowedNeverWaitForSeveralRetraces) {
  const DWORD all = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO |
                    D3DPRESENT_INTERVAL_THREE | D3DPRESENT_INTERVAL_FOUR;
  struct Case {
    DWORD caps;
    std::vector<UINT> full_screen, windowed;
  };
  // DEFAULT is always listed. IMMEDIATE, ONE and TWO to FOUR are added only when the caps have
  // them. Windowed combinations never go past ONE: with only TWO in the caps, they keep just
  // DEFAULT.
  const Case cases[] = {
      {all,
       {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE,
        D3DPRESENT_INTERVAL_TWO, D3DPRESENT_INTERVAL_THREE, D3DPRESENT_INTERVAL_FOUR},
       {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE}},
      {D3DPRESENT_INTERVAL_TWO,
       {D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_TWO},
       {D3DPRESENT_INTERVAL_DEFAULT}},
      {0, {D3DPRESENT_INTERVAL_DEFAULT}, {D3DPRESENT_INTERVAL_DEFAULT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caps);
    FakeD3D9 d3d;
    d3d.adapters = {FakeStandardAdapter()};
    // c.caps becomes the HAL device's presentation-interval capability bits.
    d3d.adapters[0].devices = {{D3DDEVTYPE_HAL, FakeCaps(D3DDEVTYPE_HAL, D3DDEVCAPS_HWTRANSFORMANDLIGHT, c.caps)}};
    DeviceEnum e;
    e.D3D = &d3d;
    ASSERT_EQ(e.DeviceEnumerate(), S_OK);
    const DeviceInfo* hal = DeviceAt(AdapterAt(e, 0), 0);
    for (uint32_t i = 0; i < hal->Combos.Count; ++i) {
      const DeviceCombo* combo = ComboAt(hal, i);
      EXPECT_EQ(Values<UINT>(combo->PresentIntervals), combo->IsWindowed ? c.windowed : c.full_screen);
    }
  }
}

TEST(DeviceEnumerate, AgainReplacesTheTree) {
  FakeD3D9 d3d;
  d3d.adapters = {FakeStandardAdapter(), FakeStandardAdapter()};
  DeviceEnum e;
  e.D3D = &d3d;
  ASSERT_EQ(e.DeviceEnumerate(), S_OK);
  ASSERT_EQ(e.Adapters.Count, 2u);
  d3d.adapters.pop_back();
  // Enumerating again rebuilds the tree instead of appending to it. There is now one adapter, and
  // the allowed formats stay at four rather than doubling.
  ASSERT_EQ(e.DeviceEnumerate(), S_OK);
  EXPECT_EQ(e.Adapters.Count, 1u);
  EXPECT_EQ(e.AllowedAdapterFormats.Count, 4u);
  // Free empties the tree and releases its storage, so Data becomes null.
  e.Free();
  EXPECT_EQ(e.Adapters.Count, 0u);
  EXPECT_EQ(e.Adapters.Data, nullptr);
}

// --- against Wine's Direct3D 9 ---

TEST(DeviceEnumerateReal, TreeAgreesWithDirect3D) {
  // This needs a working Direct3D 9 runtime. Every later check compares the enumerator's output
  // with direct queries on this same object.
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  DeviceEnum e;
  e.D3D = d3d;
  e.UsesDepthBuffer = 1;
  // A depth minimum of 16 and a stencil minimum of 4 drive the depth-format checks below.
  e.MinDepthBits = 16;
  e.MinStencilBits = 4;
  ASSERT_EQ(e.DeviceEnumerate(), S_OK);
  ASSERT_GE(e.Adapters.Count, 1u);
  ASSERT_EQ(AdapterAt(e, 0)->AdapterOrdinal, 0);

  D3DDISPLAYMODE desktop{};
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
  // Becomes true if adapter 0 offers a windowed HAL combination in the desktop's current format.
  bool desktop_windowed_hal = false;
  for (uint32_t ai = 0; ai < e.Adapters.Count; ++ai) {
    const AdapterInfo* a = AdapterAt(e, ai);
    std::vector<D3DDISPLAYMODE> modes = Values<D3DDISPLAYMODE>(a->DisplayModes);
    ASSERT_FALSE(modes.empty());
    for (size_t i = 0; i < modes.size(); ++i) {
      EXPECT_GE(modes[i].Width, 640u);
      EXPECT_GE(modes[i].Height, 480u);
      EXPECT_TRUE(e.AllowedAdapterFormats.Contains(modes[i].Format));
      // The tuple comparison checks the same order as the scripted test: width, height, format,
      // refresh rate. The format is cast to UINT so the comparison is numeric.
      if (i > 0) {
        const D3DDISPLAYMODE& p = modes[i - 1];
        EXPECT_TRUE(std::make_tuple(p.Width, p.Height, static_cast<UINT>(p.Format), p.RefreshRate) <=
                    std::make_tuple(modes[i].Width, modes[i].Height, static_cast<UINT>(modes[i].Format),
                                    modes[i].RefreshRate));
      }
    }
    for (uint32_t di = 0; di < a->Devices.Count; ++di) {
      const DeviceInfo* d = DeviceAt(a, di);
      for (uint32_t ci = 0; ci < d->Combos.Count; ++ci) {
        const DeviceCombo* c = ComboAt(d, ci);
        UINT ordinal = static_cast<UINT>(c->AdapterOrdinal);
        if (ordinal == 0 && d->DevType == D3DDEVTYPE_HAL && c->IsWindowed &&
            c->AdapterFormat == desktop.Format) {
          desktop_windowed_hal = true;
        }
        // Multisample types and quality counts are exactly what Direct3D says.
        std::vector<D3DMULTISAMPLE_TYPE> types;
        std::vector<DWORD> qualities;
        // Probes every multisample type from 0 to 16 in order. The enumerator's types and
        // qualities must match these answers exactly, position by position.
        for (int t = 0; t <= 16; ++t) {
          DWORD q = 0;
          if (SUCCEEDED(d3d->CheckDeviceMultiSampleType(ordinal, d->DevType, c->BackBufferFormat, c->IsWindowed,
                                                        static_cast<D3DMULTISAMPLE_TYPE>(t), &q))) {
            types.push_back(static_cast<D3DMULTISAMPLE_TYPE>(t));
            qualities.push_back(q);
          }
        }
        EXPECT_EQ(Values<D3DMULTISAMPLE_TYPE>(c->MultiSampleTypes), types);
        EXPECT_EQ(Values<DWORD>(c->MultiSampleQualities), qualities);
        // With the stencil minimum only stencil formats qualify (or the D16
        // fallback alone), each one confirmed by Direct3D.
        std::vector<D3DFORMAT> depth = Values<D3DFORMAT>(c->DepthStencilFormats);
        ASSERT_FALSE(depth.empty());
        // A list holding only D16 is the untested fallback, so only other lists are checked
        // against Direct3D.
        if (depth != std::vector<D3DFORMAT>{D3DFMT_D16}) {
          for (D3DFORMAT f : depth) {
            EXPECT_GE(StencilBits(f), 4u);
            EXPECT_EQ(d3d->CheckDepthStencilMatch(ordinal, d->DevType, c->AdapterFormat, c->BackBufferFormat, f),
                      D3D_OK);
          }
        }
        std::vector<UINT> intervals = Values<UINT>(c->PresentIntervals);
        EXPECT_NE(std::find(intervals.begin(), intervals.end(), UINT{D3DPRESENT_INTERVAL_DEFAULT}), intervals.end());
        if (c->IsWindowed) {
          // IMMEDIATE is mapped to 0 because its value is a high bit. The remaining values must
          // then be DEFAULT (0) or ONE (1).
          for (UINT i : intervals) EXPECT_LE(i == D3DPRESENT_INTERVAL_IMMEDIATE ? 0u : i, 1u);
        }
      }
    }
  }
  EXPECT_TRUE(desktop_windowed_hal);
  // The tree is freed, and then the Direct3D object created above is released.
  e.Free();
  d3d->Release();
}

}  // namespace
