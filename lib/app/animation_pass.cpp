// The animation update over the library's tables.
#include "app/animation_update.h"

#include "anim2d/anim2d_scene.h"
#include "app/main_loop.h"
#include "core/media/media.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/model_store.h"
#include "models/parts_objects.h"

namespace KXL {
namespace {

void Anim2DClocksAdvance(float step) {
  const ParticleUpdateReport report = Anim2DAdvance(&Obj2Objects(), BoneMeshesMade(), &Effects(), step);
  if (report.LimitReached) KX.LogPrint(kParticleCapLog, kParticleMax, report.Refused);
}

}  // namespace

void Anim2DUpdate(float step) {
  Anim2DClocksAdvance(step);
  Anim2DPose(&Obj2Objects(), BoneMeshesMade(), KX.UpdateAllowed());
}

// The order matters: the movie places its tracks' things before their
// clocks move, the clocks move before anything is posed, and the 3D pose
// update comes last.
void AnimationUpdate() {
  if (KX.AnimationStop || MediaVideoPlaying()) return;
  const float step = Scene.V_Sync ? FrameStepFactor : 1.0f;
  KX.MovieUpdate();
  Anim2DClocksAdvance(step);
  PartsObjectFramesAdvance(&SceneParts(), step);
  Anim2DPose(&Obj2Objects(), BoneMeshesMade(), KX.UpdateAllowed());
  KX.PartsObjectUpdate();
  // The models' clocks and then the 3D pose update, the last thing of the
  // pass (the models' clocks move nothing the 2D or multi-part poses read).
  ModelAnimationUpdate(step);
}

}  // namespace KXL
