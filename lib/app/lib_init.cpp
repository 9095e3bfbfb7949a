// LibInit: turns the statically constructed library into a running one.
#include "app/lib_init.h"

#include <windows.h>
#include <commctrl.h>
#include <d3dx9tex.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/lib_wiring.h"
#include "core/display/app_window.h"
#include "core/display/bitmap_font.h"
#include "core/display/device.h"
#include "core/display/device_enum.h"
#include "core/display/device_resource.h"
#include "core/system/com_release.h"
#include "core/system/utilities.h"
#include "core/base/frame_math.h"
#include "kxlib/hooks.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "core/texture/texture_loader.h"
#include "render/material_draw.h"
#include "render/pn_triangles.h"
#include "render/toon_ramp.h"

namespace KXL {

Vec3* MeshWorkVec3 = nullptr;
int32_t* MeshWorkInt = nullptr;

namespace {

// The address menu item 40011 of the programs opens.
constexpr char kHomePageUrl[] = "https://example.com/kxlib/";

template <typename T>
void FreeNull(T*& p) {
  std::free(p);
  p = nullptr;
}

// Zeroed blocks of count x size bytes; null when they cannot be had.
template <typename T>
T* BlockAlloc(size_t count, size_t size) {
  return static_cast<T*>(std::calloc(count, size));
}

// Capacity-sized work buffers (steps 11 and 26 of the start-up). Everything a
// capacity sizes is allocated here, before the window exists, so that a
// capacity that cannot be had is refused without a half-made window.
bool WorkBuffersAllocate(int32_t capacity) {
  WorkBuffersFree();
  if (capacity < 1 || capacity > kCapacityMax) return false;
  const size_t cap = static_cast<size_t>(capacity);
  MeshWorkVec3 = BlockAlloc<Vec3>(cap, sizeof(Vec3));
  MeshWorkInt = BlockAlloc<int32_t>(cap * 4, sizeof(int32_t));
  DrawScratch = BlockAlloc<uint8_t>(cap, kDrawScratchBytesPerCapacity);
  if (!MeshWorkVec3 || !MeshWorkInt || !DrawScratch) {
    WorkBuffersFree();
    return false;
  }
  LibCapacity = capacity;
  LibVertexMax = 4 * capacity;
  return true;
}

bool DataFolderEnter() {
  char path[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH ||
      !ExeFolderFromPath(path, KX.ExeFolder, sizeof KX.ExeFolder)) {
    KX.LogPrint("*** ERROR *** パスが長すぎます");
    return false;
  }
  const int len = std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s\\Data", KX.ExeFolder);
  if (len < 0 || len >= static_cast<int>(sizeof KX.DataFolder)) {
    KX.DataFolder[0] = '\0';
    KX.LogPrint("*** ERROR *** パスが長すぎます");
    return false;
  }
  KX.DirSet(KX.DataFolder);  // a missing folder leaves the directory as it was
  return true;
}

void GpuInfoRead() {
  // The adapter the windowed settings chose; the full-screen one when only
  // full-screen use was found.
  const AdapterInfo* adapter = ActiveSettings.WindowedSettings.Adapter;
  if (!adapter) adapter = ActiveSettings.FullscreenSettings.Adapter;
  std::snprintf(KX.GpuName, sizeof KX.GpuName, "%s",
                adapter ? adapter->AdapterIdentifier.Description : "");
  // The description is the adapter's text, never a format.
  KX.LogPrint("%s", KX.GpuName);

  GpuInfoData& gpu = KX.GPU_Info;
  D3DCAPS9 caps = {};
  if (D3D) D3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
  gpu.VertexBlendMatrices = static_cast<int32_t>(caps.MaxVertexBlendMatrices);
  gpu.VertexBlendMatrixIndex = static_cast<int32_t>(caps.MaxVertexBlendMatrixIndex);
  gpu.PrimitiveCount = static_cast<int32_t>(caps.MaxPrimitiveCount);
  gpu.VertexIndex = static_cast<int32_t>(caps.MaxVertexIndex);
  KX.LogPrint("KX.GPU_Info.VertexBlendMatrices %d", gpu.VertexBlendMatrices);
  KX.LogPrint("KX.GPU_Info.VertexBlendMatrixIndex %d", gpu.VertexBlendMatrixIndex);
  KX.LogPrint("KX.GPU_Info.PrimitiveCount %d", gpu.PrimitiveCount);
  KX.LogPrint("KX.GPU_Info.VertexIndex %d", gpu.VertexIndex);

  gpu.GeForce = GpuClassFromCaps(caps.MaxVertexBlendMatrices, caps.VertexShaderVersion, &KX.AntiAlias);
  KX.LogPrint("KX.GPU_Info.GeForce %d", gpu.GeForce);
  gpu.VertexShaderVersion = ShaderVersionClass(caps.VertexShaderVersion);
  KX.LogPrint("KX.GPU_Info.VertexShaderVersion %d", gpu.VertexShaderVersion);
  gpu.PixelShaderVersion = ShaderVersionClass(caps.PixelShaderVersion);
  KX.LogPrint("KX.GPU_Info.PixelShaderVersion   %d", gpu.PixelShaderVersion);
}

bool ReferenceDeviceInUse() {
  D3DDEVICE_CREATION_PARAMETERS params;
  return Device && SUCCEEDED(Device->GetCreationParameters(&params)) &&
         params.DeviceType == D3DDEVTYPE_REF;
}

void AntiAlias4SampleCheck() {
  D3DDISPLAYMODE mode = {};
  const bool supported =
      D3D && SUCCEEDED(D3D->GetAdapterDisplayMode(0, &mode)) &&
      SUCCEEDED(D3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, mode.Format, FALSE,
                                                D3DMULTISAMPLE_4_SAMPLES, nullptr));
  KX.GPU_Info.AntiAlias4Sample = supported ? 1 : 0;
  KX.LogPrint(supported ? "アンチエイリアス 対応( 4 Sample )" : "アンチエイリアス 未対応( 4 Sample )");
}

// A start that fails once the window may exist: the window goes through its
// close sequence (device, Direct3D, menu, window, and the quit that ends the
// program), as after a fatal device error, and the work buffers are freed.
bool StartAbandon() {
  if (MainWindow) SendMessageA(MainWindow, WM_CLOSE, 0, 0);
  WorkBuffersFree();
  return false;
}

// Black at once, before the program's first frame.
void BlackFramePresent() {
  if (!Device) return;
  Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
  Device->Present(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

void WorkBuffersFree() {
  FreeNull(Scene.AutoBindBuffer);
  FreeNull(DrawScratch);
  FreeNull(MeshWorkVec3);
  FreeNull(MeshWorkInt);
}

int16_t GpuClassFromCaps(DWORD max_vertex_blend_matrices, DWORD vertex_shader_version,
                         uint8_t* antialias) {
  *antialias = 0;
  if (max_vertex_blend_matrices == 0) return 0;
  const int16_t shader = ShaderVersionClass(vertex_shader_version);
  if (shader == 0) return 1;
  *antialias = 1;
  static const int16_t kClassByShader[] = {0, 3, 5, 6, 8};
  return kClassByShader[shader];
}

int16_t ShaderVersionClass(DWORD version) {
  // The low 16 bits hold major.minor for vertex (0xFFFE....) and pixel
  // (0xFFFF....) shader versions alike.
  const DWORD major = (version >> 8) & 0xff;
  if (major >= 4) return 4;
  return static_cast<int16_t>(major);
}

bool ExeFolderFromPath(const char* path, char* out, size_t out_size) {
  // The last backslash after the first character, stepping over the trail
  // bytes of double-byte characters (a Shift-JIS trail byte can be 0x5C).
  const char* cut = nullptr;
  for (const char* p = path; *p;) {
    if (*p == '\\' && p != path) cut = p;
    if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) {
      p += 2;
    } else {
      ++p;
    }
  }
  const size_t len = cut ? static_cast<size_t>(cut - path) : std::strlen(path);
  if (len >= out_size) {
    if (out_size) out[0] = '\0';
    return false;
  }
  std::memcpy(out, path, len);
  out[len] = '\0';
  return true;
}


namespace {

// Whether DefaultTexturesRelease let the default texture go.
bool g_null_texture_released = false;

void NullTextureFileLoad(IDirect3DDevice9* device) {
  char path[MAX_PATH];
  std::snprintf(path, sizeof path, "%s\\System\\tex_null.bmp", KX.DataFolder);
  D3DXIMAGE_INFO info;
  TextureLoad(device, Scene.NullTexture, path, &info);
  if (!Scene.NullTexture) KX.LogPrint("*** LoadError *** Data/System/tex_null.bmp");
}

}  // namespace

bool NullTextureLoad() {
  NullTextureFileLoad(Device);
  FreeNull(Scene.AutoBindBuffer);
  Scene.AutoBindBuffer = BlockAlloc<Vec3>(static_cast<size_t>(LibVertexMax), sizeof(Vec3));
  return Scene.AutoBindBuffer != nullptr;
}

void DefaultTexturesRelease() {
  // A second release before the reload (a failed creation retried on the
  // reference device) must not forget the first one.
  if (Scene.NullTexture) g_null_texture_released = true;
  ComRelease(Scene.NullTexture);
  ToonRampRelease();
}

void DefaultTexturesReload(IDirect3DDevice9* device) {
  if (g_null_texture_released) NullTextureFileLoad(device);
  g_null_texture_released = false;
  ToonRampReload(device);
}

DeviceResource& DefaultTexturesResource() {
  static FileTexturesResource* const resource = new FileTexturesResource(DefaultTexturesRelease, DefaultTexturesReload);
  return *resource;
}

bool KXLib::LibInit(HINSTANCE instance) {
  LibWire();
  LogPrint("KXライブラリ %s", VersionGet());
  std::snprintf(HomePageUrl, sizeof HomePageUrl, "%s", kHomePageUrl);
  AnimationStop = 0;
  DisplayStateReset();
  AppPause(true);  // the loop stays paused until the window and device exist
  WindowTitle = UserWindowTitle;
  BitmapFontCreate("Arial", 12, BitmapFont::kBold);
  CpuCount.CpuInfoGet();

  ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
  ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
  LogPrint("モニター %d×%d", ScreenWidth, ScreenHeight);
  if (WindowWidth > ScreenWidth) WindowWidth = ScreenWidth;
  if (WindowHeight > ScreenHeight) WindowHeight = ScreenHeight;

  InitCommonControls();
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  if (!WorkBuffersAllocate(LibConfig.Capacity)) {
    LogPrint("*** ERROR *** 作業領域を確保できませんでした。 容量 %d", LibConfig.Capacity);
    AppPause(false);
    return false;
  }

  DepthBufferRequest(LibConfig.StencilOn != 0);
  if (FAILED(AppWindowCreate(instance))) return StartAbandon();

  if (FileExists("KX.Lib") || FileExists("KX.LibDebug")) DirSet("../");
  if (!DataFolderEnter()) return StartAbandon();

  if (!NullTextureLoad()) {
    LogPrint("*** ERROR *** 作業領域を確保できませんでした。 容量 %d", LibConfig.Capacity);
    return StartAbandon();
  }

  WinVer = WinVerGet();
  LogPrint("KX.WinVer %d", WinVer);
  GpuInfoRead();

  Ambient[0] = Ambient[1] = Ambient[2] = 0.125f;
  InstanceHandle = instance;
  PreallocateNext = 0;
  TextScale = 1.0f;
  BackColor[0] = BackColor[1] = BackColor[2] = 0;
  LightingOn = 1;

  PnTablesBuild();  // a table that cannot be had draws its triangles flat
  timeBeginPeriod(1);
  if (ReferenceDeviceInUse()) {
    GPU_Info.GeForce = 0;
    AntiAlias = 0;
  }
  // DrawScratch was allocated with the other work buffers.

  MusicInit();
  SoundInit();
  WindowSizeUpdate();
  AntiAlias4SampleCheck();
  AntiAliasSet(AntiAlias);
  TextFontCreate(1.0f);  // also the screen scale of 2D drawing

  if (LibConfig.ToonOn) ToonRampLoad(Device);

  BlackFramePresent();
  FadeSpeedSet(0.03f);
  FrameTimer(kTimerStart);
  FrameTimerReset();

  LogPrint("KX.LibInit() 初期化 終了");
  LogPrint("-----------------------------------------------------------------------");
  return true;
}

}  // namespace KXL
