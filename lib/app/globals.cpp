// The library's global objects, defined in one translation unit so that their
// construction order is the order written here (across translation units C++
// leaves it unspecified).
//
// KX is built before the Scene: the Scene constructor calls KX setters, which
// must find a constructed object. KX registers no destructor, so the Scene,
// registered first among the objects that have one, is still destroyed last.
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"

#include <cstring>

#include "core/display/bitmap_font.h"
#include "core/system/com_release.h"
#include "anim2d/anim2d_scene.h"
#include "app/lib_init.h"
#include "core/display/device_enum.h"
#include "core/system/worker_threads.h"
#include "models/model_loader.h"
#include "models/model_store.h"
#include "models/objects.h"
#include "models/parts_objects.h"
#include "movie/movie_scene.h"
#include "render/pn_triangles.h"

namespace KXL {

int32_t WindowWidth = 1280;
int32_t WindowHeight = 720;
int32_t LibCapacity = 65000;

KXLib KX;
LibScene Scene;
int32_t LibVertexMax = 4 * LibCapacity;
LightRecord Light;

namespace {
// The model loader thread, started with the Scene and ended by its
// destructor.
LibDataLoader* g_data_loader = nullptr;

// The remaining start-up steps that are not a constructor of their own.
struct StartupSteps {
  StartupSteps() {
    KX.FrameTimerReset();  // the frame clock's base time
    Light.LightInit();
  }
} g_startup_steps;
}  // namespace

KXLib::KXLib() {
  for (TextureIdCell& id : TextureIdTable) id = -1;
  LibConfig.Capacity = 65000;
  LibConfig.StencilOn = 0;
  LibConfig.ShaderMode = 0;
  LibConfig.BloomOn = 0;
  LibConfig.Reserved = 1;
  ScreenEffectSettings = ScreenEffectSettingsData{kScreenEffectScene, 1.0f, {0, 0, 0}};
  ScreenScaleOn = 1;
}

const char* KXLib::VersionGet() const { return "2011.00"; }

LibScene::LibScene() {
  // It only polls its empty queue until LibInit: no load is requested before.
  g_data_loader = new LibDataLoader();
  DataLoaderSet(g_data_loader);
  Camera = CameraData{{0, 0, -15}, {0, 0, 0}, {0, 1, 0}};
  KX.CPU_PossessionSet(0);  // logs nothing: the log window does not exist yet
  V_Sync = 1;
  KX.FrameTimerReset();
  ShadowColor[0] = ShadowColor[1] = ShadowColor[2] = 0.0f;
  ShadowColor[3] = 0.2f;
  NullTexture = nullptr;
  WorkerThreads = new WorkerThreadTable();
}

LibScene::~LibScene() {
  // The loader may be reading into a model, taking the LibraryLock for its
  // look-ups or loading a sound: it ends before any of them goes away.
  if (g_data_loader) g_data_loader->LibDataLoaderStop();
  KX.MusicTerm();
  KX.SoundTerm();
  // The movie gives back its objects and models while the LibraryLock that
  // a model's release takes still exists.
  SceneMovieFree();
  PnTablesFree();
  // Deleting the table joins its slots and deletes the LibraryLock.
  delete WorkerThreads;
  WorkerThreads = nullptr;
  ComRelease(NullTexture);
  Anim2DTablesFree();
  ModelFreeAll();
  SceneObjectsFree();
  ScenePartsFree();
  WorkBuffersFree();
  BitmapFontFree();  // after the close sequence's own destroy this does nothing
  DeviceEnumeration.Free();
  DataLoaderSet(nullptr);
  delete g_data_loader;
  g_data_loader = nullptr;
}

}  // namespace KXL
