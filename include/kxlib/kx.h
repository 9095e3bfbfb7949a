// The API object `KX` and the scene object `Scene`: the library's whole state.
//
// Both are globals built by static construction before WinMain and torn down
// by exit-time destructors after it returns; destroying the Scene is the
// library's shutdown. Operations are methods of `KX`; records are named by
// small integer ids.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>

#include "kxlib/math.h"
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
  // Sets both counts and logs them.
  void CpuInfoGet();
};

class KXLib : public MathApi, public UtilApi {
 public:
  KXLib();

  // --- input tables (kept by the window's message procedure) ---
  int32_t KeyTable[256];  // 1 while a key is down, by virtual-key code
  MouseState Mouse;

  FadeState Fade;
  int32_t TextureIdTable[1024];  // -1 until a loader records an id

  HINSTANCE InstanceHandle;
  uint8_t AnimationStop;  // cleared by LibInit; no operation sets it
  int32_t WinVer;
  uint8_t AntiAlias;
  int32_t ScreenScaleOn;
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
  LibConfigData LibConfig;
  int32_t LightingOn;
  int32_t ScreenWidth, ScreenHeight;
  char HomePageUrl[256];

  // --- library version and initialisation ---
  const char* VersionGet() const;
  // Creates the window and the device and prepares the library; false when
  // the window or the device cannot be created. Once, on the main thread,
  // after LogWindowCreate.
  bool LibInit(HINSTANCE instance);

  // --- log window and message box ---
  // Opens the log window once; later calls do nothing.
  void LogWindowCreate();
  // Appends one printf-style line (at most 255 bytes; a longer one is cut) to
  // the log window; does nothing until the log window exists.
  void LogPrint(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Modal box with the program's caption, then FrameTimerReset.
  void MessageShow(const char* text);

  // --- main loop and frame timing ---
  void MainLoop();
  void FrameTimerReset();
  void FrameStep();
  int FpsGet() const;
  void FadeSpeedSet(float step);
  void CPU_PossessionSet(uint8_t on);
  uint8_t CPU_PossessionGet() const;
  uint8_t V_SyncGet() const;
  void FrameSkipSet(int32_t skip);
  bool UpdateAllowed() const;
  // Commands: 0 reset, 1 start, 2 stop, 3 advance 0.1 s, 4 absolute time,
  // 5 application time, 6 elapsed since the last 6; others give -1.
  float FrameTimer(int32_t command);

  // --- file, random, light and shell utilities ---
  // True when the file opens for binary reading.
  bool FileExists(const char* path) const;
  void FileNameSet(const char* name);
  // chdir; 0 on success.
  int DirSet(const char* path) const;
  // ShellExecute, minimised; returns the shell's result.
  HINSTANCE ShellOpen(const char* target) const;
  void AmbientSet(float r, float g, float b);
  bool LightColorSet(float r, float g, float b);
  bool LightPosSet(float x, float y, float z);
  void FadeLevelSet(float level);
  void TextColorSet(int r, int g, int b, int a);
  void ShadowColorSet(float r, float g, float b, float a);
};

// The light record: the renderer uses the position, normalised, as the light
// direction; the fade level is read by the overlay pass.
struct LightRecord {
  float Position[3];
  float Color[3];
  float FadeLevel;
  void LightInit();
};

struct CameraData {
  float Eye[3];
  float LookAt[3];
  float Up[3];
};

class WorkerThreadTable;

class LibScene {
 public:
  LibScene();
  ~LibScene();
  LibScene(const LibScene&) = delete;
  LibScene& operator=(const LibScene&) = delete;

  CameraData Camera;
  uint8_t CpuPossession;  // the main loop does not sleep while set
  uint8_t V_Sync;         // update-credit rule and present interval
  float ShadowColor[4];
  IDirect3DTexture9* NullTexture;
  WorkerThreadTable* WorkerThreads;  // owns the LibraryLock's lifetime
};

extern KXLib KX;
extern LibScene Scene;
extern LightRecord Light;

// Window and back-buffer size: 1280 x 720 until LibInit lowers them to the
// monitor; read back from the back buffer after every device change.
extern int32_t WindowWidth;
extern int32_t WindowHeight;
// The fixed coordinate space of 2D drawing.
constexpr int32_t BaseScreenWidth = 1280;
constexpr int32_t BaseScreenHeight = 720;
extern int32_t LibCapacity;
extern int32_t LibVertexMax;

}  // namespace KXL
