/*
 * Holds the module-wide text colour, last fade level and current file name, and implements the
 * KXLib setters that write them together with the ambient, light and shadow colour records, plus
 * small file and system helpers. Most setters store straight into fields. FadeLevelSet skips a
 * repeated level through LastFadeLevel. ShadowColorSet also refreshes the host's shadow quad after
 * storing the colour.
 */
#include "core/system/utilities.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <direct.h>

#include "core/base/frame_math.h"
#include "core/display/display_host.h"
#include "core/system/lib_scene.h"
#include "core/system/platform_seams.h"
#include "kxlib/kx.h"

namespace KXL {

// Constant-initialised: valid before any static constructor runs.
int32_t TextColor[4] = {255, 255, 255, 255};
float LastFadeLevel = -1.0f;
char CurrentFileName[256] = "";

int32_t WinVerGet() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
  // GetVersionExA needs dwOSVersionInfoSize set before the call, hence the line above; when the
  // call fails the result is 0.
  if (!GetVersionExA(&info)) return 0;
  return WinVerFromVersion(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
}

bool KXLib::FileExists(const char* path) const {
  if (!path) return false;
  // Existence is judged by whether the file opens for reading, so a file that is present but
  // cannot be read counts as absent.
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

void KXLib::FileNameSet(const char* name) {
  // A longer name is cut rather than written past the 256-byte field.
  std::snprintf(CurrentFileName, sizeof CurrentFileName, "%s", name ? name : "");
}

// Returns _chdir's result, 0 on success; a null path is passed as an empty string.
int KXLib::DirSet(const char* path) const { return _chdir(path ? path : ""); }

HINSTANCE KXLib::ShellOpen(const char* target) const {
  return seams::ShellOpenRun(target);
}

void LightRecord::LightInit() {
  Position[0] = Position[1] = Position[2] = 0.0f;
  Color[0] = Color[1] = Color[2] = 1.0f;
  FadeLevel = 0.0f;
}

void KXLib::AmbientSet(float r, float g, float b) {
  Ambient[0] = r;
  Ambient[1] = g;
  Ambient[2] = b;
}

bool KXLib::LightColorSet(float r, float g, float b) {
  Light.Color[0] = r;
  Light.Color[1] = g;
  Light.Color[2] = b;
  return true;
}

bool KXLib::LightPosSet(float x, float y, float z) {
  Light.Position[0] = x;
  Light.Position[1] = y;
  Light.Position[2] = z;
  return true;
}

void KXLib::FadeLevelSet(float level) {
  // The test is an exact float comparison, so the first call stores any level except -1; a first
  // level of -1 returns early and leaves Light.FadeLevel as it was.
  if (level == LastFadeLevel) return;
  LastFadeLevel = level;
  Light.FadeLevel = level;
}

void KXLib::TextColorSet(int r, int g, int b, int a) {
  TextColor[0] = r;
  TextColor[1] = g;
  TextColor[2] = b;
  TextColor[3] = a;
}

void KXLib::ShadowColorSet(float r, float g, float b, float a) {
  Scene.ShadowColor[0] = r;
  Scene.ShadowColor[1] = g;
  Scene.ShadowColor[2] = b;
  Scene.ShadowColor[3] = a;
  // The shadow quad is refreshed on every call, even when the colour is unchanged.
  HostShadowQuadUpdate();
}

}  // namespace KXL
