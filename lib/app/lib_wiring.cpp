#include "app/lib_wiring.h"

#include "anim2d/anim2d_scene.h"
#include "app/lib_init.h"
#include "core/display/bitmap_font.h"
#include "core/display/camera.h"
#include "core/display/device_resource.h"
#include "core/display/display_host.h"
#include "core/texture/texture_table.h"
#include "kxlib/hooks.h"
#include "kxlib/kx.h"
#include "models/model_hooks.h"
#include "models/model_loader.h"
#include "movie/movie_scene.h"
#include "render/bump_ground.h"
#include "render/bump_map.h"
#include "render/draw_buffers_device.h"
#include "render/effect_slots.h"
#include "render/overlay.h"
#include "render/render_hooks.h"
#include "render/scene_render.h"
#include "render/toon_ramp.h"

namespace KXL {
namespace {

// Closing the window or making a new device releases the device, on which
// the model loader may be creating textures, and the textures and buffers of
// every model, the one being filled among them: both wait until the loader
// is idle.
bool LoaderIdle() {
  const LibDataLoader* loader = DataLoaderGet();
  return !loader || !loader->Busy();
}

bool ToonShading() { return ToonLoaded != 0; }

// The 3D object of an effect's model part: hidden and showing no model until
// the render lists place it, and no movie's (a reused slot may have been).
int32_t EffectObjectCreate() {
  const int32_t id = KX.ObjectCreate();
  if (OBJECT* object = KX.ObjectGet(id)) {
    object->Visible = 0;
    object->ModelId = -1;
    object->MovieMember = 0;
  }
  return id;
}

void EffectObjectDelete(int32_t id) { KX.ObjectDelete(id); }

// An effect's model file, through the model load road.
int32_t EffectModelLoad(const char* folder, const char* file) { return KX.ModelLoadDir(folder, file); }

}  // namespace

void LibWire() {
  // The window and the device: the frame is the renderer's, the program
  // sees the window's messages first.
  DisplayHost display;
  display.FrameRender = SceneRender;
  display.FrameRendering = SceneRenderActive;
  display.CloseAllowed = LoaderIdle;
  display.DeviceChangeAllowed = LoaderIdle;
  display.MessageObserve = UserMsgProc;
  DisplayHostSet(display);
  // The models' draw-type choice follows the renderer's toon ramp; the
  // renderer keeps, rebuilds, skins and releases their draw data.
  ModelHooks models;
  models.ToonShading = ToonShading;
  models.DrawDataRelease = ModelDrawDataRelease;
  models.BufferRebuild = ModelBufferRebuild;
  models.SkinUpdate = ModelSkinUpdate;
  ModelHooksSet(models);
  // The frame asks the movie what it shows.
  RenderHooks render;
  render.MoviePlaying = MoviePlaying;
  render.MovieImagesDraw = MovieImagesDraw;
  render.SubtitlesGet = MovieSubtitlesGet;
  RenderHooksSet(render);
  // The effects' model parts are 3D objects showing models of the model
  // store; the movie follows the deletions of the effect instances it
  // started.
  EffectStore& effects = Effects();
  effects.ObjectCreate = EffectObjectCreate;
  effects.ObjectDelete = EffectObjectDelete;
  effects.ModelLoad = EffectModelLoad;
  effects.InstanceDeleted = SceneMovieInstanceDeleted;

  // The device resources, walked in this order after a device is made or
  // reset and backwards before it is reset or released. It is the order in
  // which four of the five sample programs walked them while each resource
  // registered itself at static construction (the link decided it; the
  // fifth had the scene textures after the default textures). No resource
  // depends on another's objects; what the order decides is that the bitmap
  // font, the one whose device objects can fail to be made, comes last: a
  // failure there finds everything else made, and the walk back releases
  // it all.
  // The bump paths' declaration and ground follow the device beside the
  // effect slots.
  DeviceResource* const resources[] = {
      &SceneTexturesResource(),  &EffectSlotsResource(),    &BumpMapResource(),
      &BumpGroundResource(),     &DrawBuffersResource(),    &ScreenTextFontResource(),
      &ModelTexturesResource(),  &Anim2DTexturesResource(), &DefaultTexturesResource(),
      &ProjectionResource(),     &LibFontResource(),
  };
  for (DeviceResource* resource : resources) DeviceResourceAdd(resource);
}

}  // namespace KXL
