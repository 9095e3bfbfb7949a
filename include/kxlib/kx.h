// The API object `KX`: what a game calls.
//
// KX is a global built by static construction before WinMain; the library's
// own state beside it (the scene object) is torn down after WinMain returns,
// which is the library's shutdown. Operations are methods of `KX`; records
// are named by small integer ids. Each area declares its operations in a
// header of its own (math.h, util.h, texture.h, sound.h, media.h), which KX
// inherits.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>

#include "kxlib/draw.h"
#include "kxlib/math.h"
#include "kxlib/media.h"
#include "kxlib/model.h"
#include "kxlib/movie.h"
#include "kxlib/parts.h"
#include "kxlib/sound.h"
#include "kxlib/object2d.h"
#include "kxlib/texture.h"
#include "kxlib/util.h"

namespace KXL {

// 17 int32: button states, cursor position, then for the left, middle and
// right button in turn the position of its last release and last press.
// Positions are client coordinates, negative left of or above the client area.
struct MouseState {
  int32_t Left, Middle, Right;
  int32_t X, Y;
  int32_t LeftReleaseX, LeftReleaseY, LeftPressX, LeftPressY;
  int32_t MiddleReleaseX, MiddleReleaseY, MiddlePressX, MiddlePressY;
  int32_t RightReleaseX, RightReleaseY, RightPressX, RightPressY;
};
static_assert(sizeof(MouseState) == 17 * 4, "Mouse is 17 int32");

// Global fade: level 0 black .. 1 clear, moved by Step once per update.
struct FadeState {
  float Level;
  float Step;
};

// The commands of KX.FrameTimer.
enum FrameTimerCommand : int32_t {
  kTimerReset = 0,        // application time back to 0
  kTimerStart = 1,
  kTimerStop = 2,
  kTimerAdvance = 3,      // a stopped timer moves on 0.1 s
  kTimerAbsolute = 4,     // the absolute time
  kTimerApplication = 5,  // the application time
  kTimerElapsed = 6,      // the time since the last kTimerElapsed
};

// Set by a program between start-up and LibInit.
struct LibConfigData {
  int32_t Capacity;    // sizes the model vertex arrays and the work buffers
  uint8_t StencilOn;   // ask for a depth buffer with at least 4 stencil bits
  uint8_t ToonOn;      // load the toon ramp
  uint8_t ShaderMode;  // render through the shader path
  uint8_t BloomOn;     // the shader path adds bloom
  int32_t Reserved;    // read by no operation
};

// Logical (affinity mask) and physical (CPUID) processor counts.
struct CpuCountInfo {
  int16_t Logical;
  int16_t Physical;
  // Sets both counts and logs them ("CPUコア数 %d", "CPU物理数 %d").
  void CpuInfoGet();
  // Runs CPUID leaf 0: stores the highest standard leaf and returns the vendor
  // id (1 Intel, 2 AMD, 3..10 other known vendors, 0 unknown).
  int CpuVendorGet(uint32_t* max_leaf) const;
  // Sets Physical, the cores per package, from CPUID (1 when unknown).
  void CpuCoresGet();
  // CPUID for `leaf` with sub-leaf 0.
  static void CpuIdGet(uint32_t leaf, uint32_t* eax, uint32_t* ebx, uint32_t* ecx, uint32_t* edx);
};

// Device capabilities read by LibInit.
struct GpuInfoData {
  int16_t GeForce;           // 0 without vertex blend matrices, else 1, 3, 5, 6, 8 by VS version
  uint8_t AntiAlias4Sample;  // 1 when 4-sample multisampling is supported
  int16_t VertexShaderVersion;  // 0 none, 1..4 for 1.x .. 4.0 and later
  int16_t PixelShaderVersion;
  int32_t VertexBlendMatrices;
  int32_t VertexBlendMatrixIndex;
  int32_t PrimitiveCount;
  int32_t VertexIndex;
};

// One entry of the screen-layout table: the movie camera's view mode, a pan and
// a zoom. The frame's viewport reads pan x and y of entry 0 of the group.
struct ScreenLayoutEntry {
  int32_t ViewMode;
  float PanX, PanY, PanZ;
  float Zoom;
};
constexpr int32_t kScreenLayoutGroups = 19;
constexpr int32_t kScreenLayoutEntries = 8;

class KXLib : public MathApi, public UtilApi, public TextureApi, public SoundApi, public MediaApi,
              public Object2DApi, public DrawApi, public TextApi, public ModelApi, public MovieApi,
              public PartsApi {
 public:
  KXLib();

  // --- input tables (kept by the window's message procedure) ---
  int32_t KeyTable[256];  // 1 while a key is down, by virtual-key code
  MouseState Mouse;

  FadeState Fade;
  TextureIdCell TextureIdTable[1024];  // -1 until a loader records an id

  HINSTANCE InstanceHandle;
  uint8_t AnimationStop;  // cleared by LibInit; no operation sets it
  int32_t WinVer;
  uint8_t AntiAlias;
  int32_t ScreenScaleOn;
  // Viewport of the frame: 20 and 23 a 1280 x 720 picture centred in the
  // window, 24 a 640 x 480 picture on the monitor, anything else (0, the
  // default) leaves the viewport alone. No library operation sets these.
  int32_t ScreenLayoutKind;
  int32_t ScreenLayoutGroup;  // 0..kScreenLayoutGroups-1
  int32_t ScreenLayoutIndex;
  ScreenLayoutEntry ScreenLayout[kScreenLayoutGroups][kScreenLayoutEntries];
  int32_t PreallocateNext;  // the next ModelNew sizes its arrays to LibVertexMax
  char ExeFolder[256];
  char DataFolder[256];
  float TextScale;
  float Ambient[3];
  int32_t BackColor[3];
  // Library-wide recursive lock; initialised and deleted with the Scene's
  // worker-thread table, never by this object.
  CRITICAL_SECTION LibraryLock;
  CpuCountInfo CpuCount;
  char GpuName[256];
  GpuInfoData GPU_Info;
  LibConfigData LibConfig;
  ScreenEffectSettingsData ScreenEffectSettings;
  int32_t LightingOn;
  // The bone whose vertices the weight view (model FillMode 3) marks; 0
  // after start-up, and no library operation changes it.
  int32_t SelectedBone;
  int32_t ScreenWidth, ScreenHeight;
  // Back buffer / base screen, made by TextFontCreate; every 2D position is
  // multiplied by it.
  float ScreenScaleX, ScreenScaleY;
  char HomePageUrl[256];

  // --- library version and initialisation ---
  const char* VersionGet() const;
  // Creates the window and the device and prepares the library; false when
  // the window or the device cannot be created, when LibConfig.Capacity is
  // outside 1..8947848 or its work buffers cannot be allocated, or when
  // the executable's path does not fit ExeFolder (each logged). A false start
  // leaves no window, device or work buffer; once the window existed, a quit
  // is pending. Once, on the main thread, after LogWindowCreate.
  bool LibInit(HINSTANCE instance);

  // --- log window and message box ---
  // Opens the log window once; later calls do nothing.
  void LogWindowCreate();
  // Appends one printf-style line (at most 255 bytes; a longer one is cut) to
  // the log window; does nothing until the log window exists.
  void LogPrint(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Modal box with the program's caption, then FrameTimerReset. A pending
  // quit (the window was closed) waits until the box is answered.
  void MessageShow(const char* text);

  // --- models ---
  // Loads a model file of the working directory (ModelLoadDir with it).
  int32_t ModelLoad(const char* file);
  // Loads folder\file on the loader thread, dispatching this thread's window
  // messages until it is done: the model id, or -1 when the file does not
  // exist or cannot be read, or no model slot is free. The model is drawn and
  // animated from the next main-loop pass on.
  int32_t ModelLoadDir(const char* folder, const char* file);

  // --- main loop and frame timing ---
  void MainLoop();
  void FrameTimerReset();
  void FrameStep();
  int FpsGet() const;
  void FadeSpeedSet(float step);
  void CPU_PossessionSet(uint8_t on);
  uint8_t CPU_PossessionGet() const;
  uint8_t V_SyncGet() const;
  // 1: wait for the vertical retrace. In windowed mode the presentation
  // interval follows (the device is reset); in every mode the update-credit
  // rule follows at once. Logs the state in force afterwards.
  void V_SyncSet(uint8_t on);
  // 1: 4-sample multisampling, when GPU_Info says it is supported; windowed
  // mode only (full screen always ends off). Logs the state in force.
  void AntiAliasSet(uint8_t on);
  void FrameSkipSet(int32_t skip);
  bool UpdateAllowed() const;
  // `command` is a FrameTimerCommand; others give -1.
  float FrameTimer(int32_t command);

  // --- file, random, light and shell utilities ---
  // True when the file opens for binary reading.
  bool FileExists(const char* path) const;
  // Records the current file name (cut to 255 bytes); nothing reads it.
  void FileNameSet(const char* name);
  // chdir; 0 on success.
  int DirSet(const char* path) const;
  // ShellExecute of a file, document or address, minimised, with no verb;
  // returns the shell's result unchecked (above 32 on success).
  HINSTANCE ShellOpen(const char* target) const;
  void AmbientSet(float r, float g, float b);
  bool LightColorSet(float r, float g, float b);  // always true
  bool LightPosSet(float x, float y, float z);    // always true
  // Hands the fade level to the Light record when it differs from the last
  // level set (the first call always does).
  void FadeLevelSet(float level);
  // Colour (0-255 each) of the screen texts queued after the call.
  void TextColorSet(int r, int g, int b, int a);
  void ShadowColorSet(float r, float g, float b, float a);

  // --- camera, view and screen (need the device: call after LibInit) ---
  // Eye or look-at point of the Scene's camera, then ViewMatrixUpdate.
  void CameraPosSet(float x, float y, float z);
  void CameraTargetSet(float x, float y, float z);
  // Left-handed look-at view of the camera as the device's view transform;
  // does nothing without a device.
  void ViewMatrixUpdate();
  // Clear colour of the scene render, 0-255 each (low 8 bits count).
  void BackColorSet(int32_t r, int32_t g, int32_t b);
  // Screen position of a world point: x, y in viewport pixels, z the
  // clip-space depth (not divided by w). Sets the device's world transform to
  // identity. (0, 0, 0) without a device or when the point's w is 0.
  // Returns `out`.
  Vec3* ScreenPosGet(Vec3* out, float x, float y, float z);
  // Saves the back buffer as BMP data (whatever the extension) under
  // "<ExeFolder>\<name>". Failures are not reported.
  void ScreenShotSave(const char* name);
  int32_t WindowWidthGet() const;
  int32_t WindowHeightGet() const;
  // Reads the window size back from the back buffer and logs it; does nothing
  // without a device. The device layer calls it after every size change.
  void WindowSizeUpdate();
};

extern KXLib KX;

// Switches between the window and full screen; 0, or the failure code after
// it has been reported. A switch that needs a new device waits while a model
// is loading: it happens once the load is over, and the call returns 0 now.
// When the device is lost (its full-screen window lost the foreground to
// another program), the switch stands and returns 0: the device is reset in
// the new mode once the window is active again.
HRESULT FullscreenToggle();

}  // namespace KXL
