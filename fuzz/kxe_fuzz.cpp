// KXE parsing, then an instance of the effect played with its particles.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "anim2d/effect_store.h"
#include "anim2d/kxe_reader.h"

namespace {
// Stands in for random draws with half of any range, so the same input plays the same way each
// run.
float NoRandom(float range) { return range * 0.5f; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KXL::EffectStore store;
  store.Random = NoRandom;
  int32_t objects = 0;
  // Object ids count up from 0 and deletions count down, so no real objects are made.
  store.ObjectCreate = [&objects] { return objects++; };
  store.ObjectDelete = [&objects](int32_t) { --objects; };
  KXL::EffectData* effect = store.DataGet(store.DataCreate());
  if (!KXL::FormatAccepted(KXL::KxeParse(data, size, effect))) return 0;
  // Every texture reference is pointed at id 0 before the key tables are built.
  for (KXL::EffectFileRef& texture : effect->Textures) texture.Id = 0;
  KXL::EffectStore::KeyTablesBuild(effect);
  for (int i = 0; i < 2; ++i) {
    const int32_t id = store.InstanceCreate(0);
    store.InstanceSetup(id);
  }
  std::vector<KXL::ParticleSprite> sprites;
  for (int tick = 0; tick < 12; ++tick) {
    for (int32_t i = 0; i < store.InstanceCount(); ++i) store.InstanceKeyFind(store.InstanceGet(i));
    for (const KXL::EffectPart& part : effect->Parts) (void)part.FrameTableAt(tick);
    store.ParticlesUpdate(1.0f);
    // Emptied each tick so the vector holds only this tick's drawn sprites.
    sprites.clear();
    store.ParticlesDraw(&sprites);
    store.InstanceUpdateAll(6.0f);
  }
  return 0;
}
