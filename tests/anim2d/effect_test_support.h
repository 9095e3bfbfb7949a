// A small effect scene for the effect and particle tests: one data with
// parts built in code, and instances of it.
#pragma once

#include <cstdint>
#include <vector>

#include "anim2d/effect_store.h"

namespace kxtest {

inline KXL::EffectKey EffectKeyAt(int32_t frame) {
  KXL::EffectKey k{};
  k.Frame = frame;
  k.On = 1;
  k.Scale = KXL::Vec3{1, 1, 1};
  k.Colour = KXL::Float4{255, 255, 255, 255};
  return k;
}

// An emitter key: spawns `count` every `period` ticks, texture 0.
inline KXL::EffectKey EmitterKey(int16_t period, int16_t count) {
  KXL::EffectKey k = EffectKeyAt(0);
  k.EmitPeriod = period;
  k.EmitCount = count;
  return k;
}

struct EffectScene {
  KXL::EffectStore store;
  int32_t data_id;

  explicit EffectScene(int32_t frames = 1000) : data_id(store.DataCreate()) {
    Data()->FrameCount = frames;
    KXL::EffectFileRef texture{};
    texture.Id = 5;
    Data()->Textures.push_back(texture);
  }
  KXL::EffectData* Data() { return store.DataGet(data_id); }
  // Appends a part of `type` with `keys`; returns its index.
  int32_t Part(int32_t type, const std::vector<KXL::EffectKey>& keys) {
    const int32_t p = Data()->PartsCreate();
    KXL::EffectPart& part = Data()->Parts[size_t(p)];
    part.Type = type;
    part.KeyCount = int32_t(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) part.Keys[i] = keys[i];
    return p;
  }
  // A set-up instance of the data, its key search done.
  int32_t Instance(float x = 0, float y = 0) {
    const int32_t id = store.InstanceCreate(0);
    store.InstanceGet(id)->DataId = data_id;
    store.InstanceGet(id)->Position = KXL::Vec3{x, y, 0};
    store.InstanceSetup(id);
    store.InstanceKeyFind(store.InstanceGet(id));
    return id;
  }
  // `n` particle ticks.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) store.ParticlesUpdate(1.0f);
  }
};

}  // namespace kxtest
