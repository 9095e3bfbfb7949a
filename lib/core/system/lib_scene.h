// The scene object `Scene`, the light record and the library-wide sizes: the
// library's own state beside the API object (both are defined with the
// library objects, in lib/app). Games reach all of it through the operations
// of KX.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>

#include "core/texture/texture_table.h"
#include "kxlib/kx.h"

namespace KXL {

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
  TextureSlotTable TextureTable;  // index = texture id
  WorkerThreadTable* WorkerThreads;  // owns the LibraryLock's lifetime
  // LibVertexMax entries for ModelAutoBind; allocated by LibInit, freed by
  // the destructor.
  Vec3* AutoBindBuffer = nullptr;

  // Appends a cleared texture slot in use; its id (-1 when the table is full).
  int32_t TextureSlotNew();
};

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
