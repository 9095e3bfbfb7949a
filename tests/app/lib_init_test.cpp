// LibInit end to end on the real window and device. The refusals run in a
// process of their own (they stop before any window exists); the tests of
// LibInitRun share the one successful start of their process, whichever of
// them runs first.
#include "app/lib_init.h"

#include <d3d9.h>
#include <direct.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "anim2d/anim2d_scene.h"
#include "core/display/app_window.h"
#include "core/display/bitmap_font.h"
#include "core/display/camera.h"
#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "movie/movie_records.h"
#include "movie/movie_scene.h"
#include "render/effect_slots.h"
#include "render/material_draw.h"
#include "render/toon_ramp.h"
#include "support/child_test.h"
#include "support/log_capture.h"
#include "support/test_hooks.h"
#include "support/texels.h"

// Set when a test hands its process to the exit: from then on an allocation
// of 1 KB or more ends the process with code 3, naming its size. The tables
// a game may never use are larger (the bone meshes about 550 KB, the movie's
// player over 2 KB); the test framework's own exit allocates a few bytes.
std::atomic<bool> g_exit_watch{false};

void* operator new(size_t size) {
  if (size >= 1024 && g_exit_watch.load()) {
    std::fprintf(stderr, "the exit allocated %u bytes\n", static_cast<unsigned>(size));
    std::fflush(stderr);
    std::_Exit(3);
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The replacement pair takes its memory from malloc: freeing it is right.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using KXL::KX;
using kxtest::Texels;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

TEST(ShaderVersionClass, MajorVersionCapsAtFour) {
  struct Case {
    DWORD version;
    int16_t cls;
  };
  const Case cases[] = {
      {0, 0},
      {D3DVS_VERSION(0, 9), 0},
      {D3DVS_VERSION(1, 1), 1},
      {D3DPS_VERSION(1, 4), 1},
      {D3DVS_VERSION(2, 0), 2},
      {D3DPS_VERSION(3, 0), 3},
      {D3DVS_VERSION(4, 0), 4},
      {D3DVS_VERSION(5, 1), 4},
  };
  for (const Case& c : cases) EXPECT_EQ(KXL::ShaderVersionClass(c.version), c.cls) << std::hex << c.version;
}

TEST(GpuClassFromCaps, BlendMatricesFirstThenVertexShaderVersion) {
  struct Case {
    DWORD blend_matrices, vs;
    int16_t cls;
    uint8_t antialias;
  };
  const Case cases[] = {
      {0, D3DVS_VERSION(3, 0), 0, 0},  // shaders do not count without blend matrices
      {4, 0, 1, 0},
      {4, D3DVS_VERSION(1, 1), 3, 1},
      {2, D3DVS_VERSION(2, 0), 5, 1},
      {4, D3DVS_VERSION(3, 0), 6, 1},
      {4, D3DVS_VERSION(4, 0), 8, 1},
  };
  for (const Case& c : cases) {
    uint8_t antialias = 7;
    EXPECT_EQ(KXL::GpuClassFromCaps(c.blend_matrices, c.vs, &antialias), c.cls) << c.blend_matrices << " " << std::hex << c.vs;
    EXPECT_EQ(antialias, c.antialias);
  }
}

TEST(ExeFolderFromPath, CutsAtTheLastBackslashAfterTheFirstCharacter) {
  struct Case {
    const char* path;
    const char* folder;
  };
  const Case cases[] = {
      {"C:\\games\\kx\\app.exe", "C:\\games\\kx"},
      {"\\app.exe", "\\app.exe"},  // a backslash first does not count
      {"app.exe", "app.exe"},
      {"\\\\server\\app.exe", "\\\\server"},
      // 能 is 94 5C in Shift-JIS: its trail byte is no separator.
      {"C:\\\x94\x5C\\a.exe", "C:\\\x94\x5C"},
      {"C:\\x\x94\x5C" "a.exe", "C:"},
  };
  // The double-byte cases need the Japanese code page the tests run under.
  ASSERT_EQ(GetACP(), 932u);
  for (const Case& c : cases) {
    char out[256] = "junk";
    EXPECT_TRUE(KXL::ExeFolderFromPath(c.path, out, sizeof out)) << c.path;
    EXPECT_STREQ(out, c.folder) << c.path;
  }
  const std::string longPath = "C:\\" + std::string(300, 'd') + "\\a.exe";
  char out[256] = "junk";
  EXPECT_FALSE(KXL::ExeFolderFromPath(longPath.c_str(), out, sizeof out));
  EXPECT_STREQ(out, "");
}

// LibInit runs once a process: the refusals have a process of their own; the
// other tests share one started library, which each leaves as it found it.
class LibInitRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { KX.LogWindowCreate(); }
  static void LibraryStart() {
    static bool started = false;
    if (started) return;
    KX.LibConfig.Capacity = 1000;
    KX.LibConfig.StencilOn = 1;
    KX.LibConfig.ToonOn = 1;
    kxtest::Capture capture;
    started = KX.LibInit(GetModuleHandleA(nullptr));
    StartLines() = capture.Lines();
    StartBoxes() = capture.Boxes().size();
    ASSERT_TRUE(started);
  }
  // What the start logged, and how many boxes it showed.
  static std::vector<std::string>& StartLines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static size_t& StartBoxes() {
    static size_t boxes = 0;
    return boxes;
  }
  void SetUp() override { LibraryStart(); }
};

class LibInitRefusal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { KX.LogWindowCreate(); }
};

TEST_F(LibInitRefusal, RefusesACapacityItCannotAllocateBeforeAnyWindowExists) {
  if (kxtest::RanInFreshProcess()) return;
  // 0 and negatives size nothing; the largest accepted capacity asks for a
  // 2 GiB scratch block that a 32-bit process cannot have.
  for (int32_t capacity : {0, -1, KXL::kCapacityMax, KXL::kCapacityMax + 1, 0x7fffffff}) {
    kxtest::Capture capture;
    KX.LibConfig.Capacity = capacity;
    EXPECT_FALSE(KX.LibInit(GetModuleHandleA(nullptr))) << capacity;
    const std::vector<std::string>& lines = capture.Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "KXライブラリ 2011.00");
    EXPECT_EQ(lines[lines.size() - 2],
              Format("モニター %d×%d", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
    EXPECT_EQ(lines.back(), Format("*** ERROR *** 作業領域を確保できませんでした。 容量 %d", capacity));
    EXPECT_TRUE(capture.Boxes().empty());
    EXPECT_EQ(KXL::MainWindow, nullptr);
    EXPECT_EQ(KXL::Device, nullptr);
    EXPECT_EQ(KXL::MeshWorkVec3, nullptr);
    EXPECT_EQ(KXL::MeshWorkInt, nullptr);
    EXPECT_EQ(KXL::DrawScratch, nullptr);
    EXPECT_EQ(KXL::PauseCount, 0) << "the refusal closes the pause it opened";
  }
}

// What the test reads from Direct3D itself, to check what LibInit logged.
struct Expected {
  std::string gpu_name;
  D3DCAPS9 caps;
  bool four_samples;
};
Expected ExpectedRead() {
  Expected e = {};
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (!d3d) return e;
  D3DADAPTER_IDENTIFIER9 id;
  d3d->GetAdapterIdentifier(0, 0, &id);
  e.gpu_name = id.Description;
  d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &e.caps);
  D3DDISPLAYMODE mode;
  d3d->GetAdapterDisplayMode(0, &mode);
  e.four_samples = SUCCEEDED(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, mode.Format, FALSE,
                                                             D3DMULTISAMPLE_4_SAMPLES, nullptr));
  d3d->Release();
  return e;
}

int ExpectedWinVer() {
  OSVERSIONINFOA v = {};
  v.dwOSVersionInfoSize = sizeof v;
  GetVersionExA(&v);
  if (v.dwPlatformId != VER_PLATFORM_WIN32_NT) return v.dwPlatformId == 1 ? 2 : 1;
  if (v.dwMajorVersion >= 6) return v.dwMinorVersion == 0 ? 6 : 7;
  if (v.dwMajorVersion == 5) return v.dwMinorVersion == 0 ? 4 : 5;
  return 3;
}

// The device class and the multisampling wish of the capabilities, as the
// table tests above pin them down.
struct GpuClass {
  int16_t geforce;
  bool antialias;
};
GpuClass GpuClassOf(const Expected& e) {
  uint8_t wish = 0;
  const int16_t geforce = KXL::GpuClassFromCaps(e.caps.MaxVertexBlendMatrices, e.caps.VertexShaderVersion, &wish);
  return GpuClass{geforce, wish && e.four_samples};
}

TEST_F(LibInitRun, LogsEveryStepOfTheStartInOrder) {
  const Expected e = ExpectedRead();
  ASSERT_FALSE(e.gpu_name.empty());
  const GpuClass gpu = GpuClassOf(e);
  D3DSURFACE_DESC back;
  ASSERT_TRUE(KXL::BackBufferDescRead(&back));
  const std::vector<std::string> expected = {
      "KXライブラリ 2011.00",
      Format("CPUコア数 %d", KX.CpuCount.Logical),
      Format("CPU物理数 %d", KX.CpuCount.Physical),
      Format("モニター %d×%d", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)),
      Format("KX.WinVer %d", ExpectedWinVer()),
      e.gpu_name,
      Format("KX.GPU_Info.VertexBlendMatrices %d", static_cast<int>(e.caps.MaxVertexBlendMatrices)),
      Format("KX.GPU_Info.VertexBlendMatrixIndex %d", static_cast<int>(e.caps.MaxVertexBlendMatrixIndex)),
      Format("KX.GPU_Info.PrimitiveCount %d", static_cast<int>(e.caps.MaxPrimitiveCount)),
      Format("KX.GPU_Info.VertexIndex %d", static_cast<int>(e.caps.MaxVertexIndex)),
      Format("KX.GPU_Info.GeForce %d", gpu.geforce),
      Format("KX.GPU_Info.VertexShaderVersion %d", KXL::ShaderVersionClass(e.caps.VertexShaderVersion)),
      Format("KX.GPU_Info.PixelShaderVersion   %d", KXL::ShaderVersionClass(e.caps.PixelShaderVersion)),
      Format("WindowSize %d×%d", static_cast<int>(back.Width), static_cast<int>(back.Height)),
      e.four_samples ? "アンチエイリアス 対応( 4 Sample )" : "アンチエイリアス 未対応( 4 Sample )",
      gpu.antialias ? "アンチエイリアス ON" : "アンチエイリアス OFF",
      "KX.LibInit() 初期化 終了",
      std::string(71, '-'),
  };
  const std::vector<std::string>& lines = StartLines();
  for (size_t i = 0; i < expected.size() && i < lines.size(); ++i)
    EXPECT_EQ(lines[i], expected[i]) << "line " << i;
  EXPECT_EQ(lines.size(), expected.size());
  EXPECT_EQ(StartBoxes(), 0u);
}

TEST_F(LibInitRun, OpensTheWindowAndTheDeviceWithTheAdaptersValues) {
  const Expected e = ExpectedRead();
  const GpuClass gpu = GpuClassOf(e);
  ASSERT_NE(KXL::MainWindow, nullptr);
  ASSERT_NE(KXL::Device, nullptr);
  EXPECT_EQ(KXL::AppActive, 1);
  EXPECT_EQ(KX.InstanceHandle, GetModuleHandleA(nullptr));
  EXPECT_EQ(KX.AnimationStop, 0);
  EXPECT_EQ(KX.WinVer, ExpectedWinVer());
  EXPECT_EQ(std::string(KX.GpuName), e.gpu_name);
  EXPECT_EQ(KX.GPU_Info.GeForce, gpu.geforce);
  EXPECT_EQ(KX.GPU_Info.AntiAlias4Sample, e.four_samples ? 1 : 0);
  EXPECT_EQ(KX.AntiAlias, gpu.antialias ? 1 : 0);
  EXPECT_EQ(KX.GPU_Info.VertexBlendMatrices, static_cast<int32_t>(e.caps.MaxVertexBlendMatrices));
  // The window's client area is the back buffer, within the monitor.
  D3DSURFACE_DESC back;
  ASSERT_TRUE(KXL::BackBufferDescRead(&back));
  EXPECT_EQ(KXL::WindowWidth, static_cast<int32_t>(back.Width));
  EXPECT_EQ(KXL::WindowHeight, static_cast<int32_t>(back.Height));
  EXPECT_LE(KXL::WindowWidth, KX.ScreenWidth);
  EXPECT_LE(KXL::WindowHeight, KX.ScreenHeight);
  RECT client;
  GetClientRect(KXL::MainWindow, &client);
  EXPECT_EQ(client.right, KXL::WindowWidth);
  EXPECT_EQ(client.bottom, KXL::WindowHeight);
  // The stencil flag asked for a depth buffer with stencil bits.
  const D3DFORMAT depth = KXL::PresentParams.AutoDepthStencilFormat;
  EXPECT_TRUE(depth == D3DFMT_D24S8 || depth == D3DFMT_D24X4S4 || depth == D3DFMT_D24FS8) << depth;
}

// A windowed start resets the device for the anti-aliasing: every effect slot
// waits for its first use.
TEST_F(LibInitRun, LeavesEveryEffectSlotWaitingForItsFirstUse) {
  for (int slot = 0; slot < KXL::kEffectSlotCount; ++slot) {
    EXPECT_EQ(KXL::EffectSlotGet(slot).reload, 1) << slot;
    EXPECT_EQ(KXL::EffectSlotGet(slot).effect, nullptr) << slot;
  }
}

TEST_F(LibInitRun, MakesTheBitmapFontAndSetsTheDefaults) {
  ASSERT_NE(KXL::LibBitmapFont, nullptr);
  EXPECT_STREQ(KXL::LibBitmapFont->FaceName(), "Arial");
  EXPECT_NE(KXL::LibBitmapFont->Texture(), nullptr);
  for (float a : KX.Ambient) EXPECT_EQ(a, 0.125f);
  for (int32_t c : KX.BackColor) EXPECT_EQ(c, 0);
  EXPECT_EQ(KX.TextScale, 1.0f);
  EXPECT_EQ(KX.LightingOn, 1);
  EXPECT_EQ(KX.PreallocateNext, 0);
  EXPECT_EQ(KX.Fade.Level, 0.0f);
  EXPECT_EQ(KX.Fade.Step, 0.03f);
  EXPECT_GT(std::strlen(KX.HomePageUrl), 0u);
}

// Capacity 1000: the work buffers shrink with it.
TEST_F(LibInitRun, SizesTheWorkBuffersFromTheCapacity) {
  EXPECT_EQ(KXL::LibCapacity, 1000);
  EXPECT_EQ(KXL::LibVertexMax, 4000);
  ASSERT_NE(KXL::MeshWorkVec3, nullptr);
  ASSERT_NE(KXL::MeshWorkInt, nullptr);
  ASSERT_NE(KXL::DrawScratch, nullptr);
  ASSERT_NE(KXL::Scene.AutoBindBuffer, nullptr);
  EXPECT_EQ(_msize(KXL::MeshWorkVec3), 1000u * 12);
  EXPECT_EQ(_msize(KXL::MeshWorkInt), 4000u * 4);
  EXPECT_EQ(_msize(KXL::DrawScratch), 1000u * 240);
  EXPECT_EQ(_msize(KXL::Scene.AutoBindBuffer), 4000u * 12);
}

TEST_F(LibInitRun, WorksInTheDataFolderBesideTheExecutable) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string folder(exe);
  folder.resize(folder.find_last_of('\\'));
  EXPECT_EQ(std::string(KX.ExeFolder), folder);
  EXPECT_EQ(std::string(KX.DataFolder), folder + "\\Data");
  char cwd[MAX_PATH];
  ASSERT_NE(_getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(_stricmp(cwd, KX.DataFolder), 0) << cwd;
}

// The generated files: the default texture (32 x 32) is white, the ramp
// (64 x 64) is lit at the top (v = 0), dark at the bottom, and constant
// along u.
TEST_F(LibInitRun, LoadsTheDefaultTextureAndTheToonRamp) {
  ASSERT_NE(KXL::Scene.NullTexture, nullptr);
  D3DSURFACE_DESC tex;
  KXL::Scene.NullTexture->GetLevelDesc(0, &tex);
  EXPECT_EQ(tex.Width, 32u);
  EXPECT_EQ(tex.Height, 32u);
  EXPECT_EQ(KXL::ToonLoaded, 1);
  ASSERT_NE(KXL::ToonTextureSlot.Texture, nullptr);
  EXPECT_EQ(KXL::ToonTextureSlot.Info.Width, 64u);
  EXPECT_EQ(KXL::ToonTextureSlot.Info.Height, 64u);

  const std::vector<uint32_t> white = Texels(KXL::Scene.NullTexture);
  ASSERT_EQ(white.size(), 32u * 32);
  for (uint32_t t : white) ASSERT_EQ(t, 0xffffffffu);
  const std::vector<uint32_t> ramp = Texels(KXL::ToonTextureSlot.Texture);
  ASSERT_EQ(ramp.size(), 64u * 64);
  auto grey = [&](int x, int y) { return static_cast<int>(ramp[y * 64 + x] & 0xff); };
  EXPECT_GT(grey(32, 2), grey(32, 32) + 40);
  EXPECT_GT(grey(32, 32), grey(32, 61) + 40);
  for (int y : {2, 32, 61})
    for (int x = 0; x < 64; ++x) EXPECT_NEAR(grey(x, y), grey(0, y), 8) << x << "," << y;
}

TEST_F(LibInitRun, MissingFixedFilesAreLoggedAndNotFatal) {
  ASSERT_NE(KXL::Device, nullptr);
  char saved[256];
  std::memcpy(saved, KX.DataFolder, sizeof saved);
  std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s\\NoSuchFolder", saved);

  kxtest::Capture capture;
  EXPECT_TRUE(KXL::NullTextureLoad());
  EXPECT_EQ(KXL::Scene.NullTexture, nullptr);
  ASSERT_FALSE(capture.Lines().empty());
  EXPECT_EQ(capture.Lines().back(), "*** LoadError *** Data/System/tex_null.bmp");
  EXPECT_NE(KXL::Scene.AutoBindBuffer, nullptr);

  KXL::ToonLoaded = 0;
  EXPECT_FALSE(KXL::ToonRampLoad(KXL::Device));
  EXPECT_EQ(KXL::ToonLoaded, 0);
  EXPECT_EQ(KXL::ToonTextureSlot.Texture, nullptr);
  EXPECT_EQ(KXL::ToonTextureSlot.Info.Width, 32u);
  EXPECT_EQ(KXL::ToonTextureSlot.Info.Height, 32u);
  EXPECT_TRUE(capture.Boxes().empty());

  // Back in the real folder both load again; without a device the ramp
  // does not.
  std::memcpy(KX.DataFolder, saved, sizeof saved);
  EXPECT_TRUE(KXL::NullTextureLoad());
  EXPECT_NE(KXL::Scene.NullTexture, nullptr);
  EXPECT_FALSE(KXL::ToonRampLoad(nullptr));
  EXPECT_TRUE(KXL::ToonRampLoad(KXL::Device));
  EXPECT_EQ(KXL::ToonLoaded, 1);
}

// The default textures around a device made anew, when their files are gone
// by then: the default texture logs as at start-up, toon shading turns off,
// and a later round takes back only what it let go.
TEST_F(LibInitRun, DefaultTexturesWhoseFilesAreGoneReloadAsAtStartUp) {
  ASSERT_NE(KXL::Device, nullptr);
  ASSERT_TRUE(KXL::NullTextureLoad());
  ASSERT_NE(KXL::Scene.NullTexture, nullptr);
  ASSERT_TRUE(KXL::ToonRampLoad(KXL::Device));
  IDirect3DTexture9* ramp = KXL::ToonTextureSlot.Texture;
  ramp->AddRef();
  char saved[256];
  std::memcpy(saved, KX.DataFolder, sizeof saved);
  std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s\\NoSuchFolder", saved);

  kxtest::Capture capture;
  KXL::DefaultTexturesRelease();
  EXPECT_EQ(KXL::Scene.NullTexture, nullptr);
  EXPECT_EQ(KXL::ToonTextureSlot.Texture, nullptr);
  EXPECT_EQ(ramp->Release(), 0u);  // nothing else held the ramp
  KXL::DefaultTexturesReload(KXL::Device);
  EXPECT_EQ(KXL::Scene.NullTexture, nullptr);
  EXPECT_EQ(KXL::ToonLoaded, 0);
  EXPECT_EQ(KXL::ToonTextureSlot.Texture, nullptr);
  const std::string missing = std::string(KX.DataFolder) + "\\System\\";
  const std::vector<std::string> expected = {
      "*** ERROR *** " + missing + "tex_null.bmp Loadできませんでした。",
      "*** LoadError *** Data/System/tex_null.bmp",
      "*** ERROR *** " + missing + "Toon.JPG Loadできませんでした。",
  };
  EXPECT_EQ(capture.Lines(), expected);

  // With the files back, a round that released nothing loads nothing.
  std::memcpy(KX.DataFolder, saved, sizeof saved);
  KXL::DefaultTexturesRelease();
  KXL::DefaultTexturesReload(KXL::Device);
  EXPECT_EQ(KXL::Scene.NullTexture, nullptr);
  EXPECT_EQ(KXL::ToonTextureSlot.Texture, nullptr);
  EXPECT_EQ(KXL::ToonLoaded, 0);
  EXPECT_EQ(capture.Lines().size(), expected.size());
  EXPECT_TRUE(capture.Boxes().empty());

  // Loaded again, as the start left them.
  EXPECT_TRUE(KXL::NullTextureLoad());
  EXPECT_TRUE(KXL::ToonRampLoad(KXL::Device));
}

// A game that never loads a bone mesh or plays a movie runs its frames and
// exits without the library making those tables or the movie's player,
// neither for a frame, nor for the game's questions about them, nor only to
// free them at exit.
TEST(LibExit, FreesOnlyWhatTheGameMade) {
  if (kxtest::RanInFreshProcess()) return;
  KX.LogWindowCreate();
  ASSERT_TRUE(KX.LibInit(GetModuleHandleA(nullptr)));
  static int updates = 0;
  static bool answers_empty = true;
  kxtest::CurrentHooks().update = [] {
    // What a game asks of its movie and bone meshes each frame.
    answers_empty = answers_empty && KX.MovieStateGet() == KXL::kMovieStateIdle &&
                    KX.MovieGet().TrackCount == 0 && KX.KXB_ObjectTable(0) == nullptr;
    if (++updates == 3) PostMessageA(KXL::MainWindow, WM_CLOSE, 0, 0);
  };
  KX.MainLoop();
  EXPECT_GE(updates, 3);
  EXPECT_TRUE(answers_empty);
  EXPECT_EQ(KXL::BoneMeshesMade(), nullptr);
  EXPECT_EQ(KXL::SceneMovieMade(), nullptr);
  std::fflush(nullptr);
  if (::testing::Test::HasFailure()) std::_Exit(1);
  // The Scene's teardown runs in the exit.
  g_exit_watch = true;
  std::exit(0);
}

}  // namespace
