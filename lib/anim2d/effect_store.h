// The effect store of the scene: effect data, the playing instances and the
// particles, with the per-frame work on them: the instances' clocks and the
// deletion of finished ones, key search and interpolation of parts, frame
// tables, and the particle tick. Platform-free: 3D objects and models for
// model parts come from hooks the owner sets (the library's wiring).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "anim2d/effect_records.h"
#include "anim2d/particle_list.h"

namespace KXL {

// A random amount from 0 up to `range` (RandomFloatGet's contract).
using JitterRandom = float (*)(float range);
// RandomFloatGet of the C run time's generator.
float RandomFloatDefault(float range);

// Ownership: the store owns its data, instances and particles; 3D objects it
// made through ObjectCreate are given back through ObjectDelete.
class EffectStore {
 public:
  EffectStore() = default;
  EffectStore(const EffectStore&) = delete;
  EffectStore& operator=(const EffectStore&) = delete;

  // Makes the 3D object of a model part for an instance; -1 for none.
  // Unset: no object (-1).
  std::function<int32_t()> ObjectCreate;
  // Gives such an object back. Unset: nothing.
  std::function<void(int32_t)> ObjectDelete;
  // Loads the model file `file` of folder `folder` for an effect's model
  // list and waits for it: its model id, or -1. Unset: no model (-1).
  std::function<int32_t(const char* folder, const char* file)> ModelLoad;
  // Told the id of each deleted instance, after the instances above it
  // moved down by one (holders of instance ids follow). Unset: nothing.
  std::function<void(int32_t)> InstanceDeleted;
  // The jitter of spawned particles.
  JitterRandom Random = RandomFloatDefault;
  ParticleList Particles;

  // Appends data with the defaults; returns its id.
  int32_t DataCreate();
  int32_t DataCount() const { return int32_t(data_.size()); }
  // Null when `id` is outside the store. Valid until the store is destroyed.
  EffectData* DataGet(int32_t id);
  const EffectData* DataGet(int32_t id) const;

  // Appends an all-zero instance (data id 0, no part states) with `anchor`;
  // returns its id. Instance pointers are invalidated by InstanceCreate and
  // InstanceUpdateAll (which deletes).
  int32_t InstanceCreate(int32_t anchor);
  int32_t InstanceCount() const { return int32_t(instances_.size()); }
  EffectInstance* InstanceGet(int32_t id);
  const EffectInstance* InstanceGet(int32_t id) const;
  // One part state per part of the instance's data (new ones zero); for each
  // model part (types 3 and 4) the part's model becomes the id of the model
  // entry key 0 names (-1 when the list has no such entry) and the state gets
  // a new 3D object; the clock goes to frame 0. An instance without data gets
  // no state.
  void InstanceSetup(int32_t id);
  // The 3D objects of instance `id`'s model parts (none for an id outside
  // the list).
  std::vector<int32_t> InstanceObjects(int32_t id) const;
  // Gives back the instance's 3D objects, removes its particles, renumbers the
  // particles of later instances and removes it; nothing outside the list.
  void InstanceDelete(int32_t id);
  // Moves every instance with data by `step` frames; an instance at or past
  // its data's frame count is deleted once no particle names it.
  void InstanceUpdateAll(float step);
  // Current key, next key and ratio of every part with a part state, for the
  // instance's frame: the first key segment that holds the frame, else the
  // last key; -1 for a part without keys.
  void InstanceKeyFind(EffectInstance* instance) const;
  // The current values of part `part` of data `data` from key `key` at `t`,
  // with held neighbours at the ends; nothing when the data, the part or the
  // key does not exist.
  void PartInterpolate(int32_t data, int32_t part, int32_t key, float t);
  // Empties the data, the instances and the particles, giving nothing back
  // through the hooks (the library's shutdown: the objects they name go with
  // their own tables).
  void Clear();

  // The frame table of every part of `data`.
  static void KeyTablesBuild(EffectData* data);

  // One particle tick (the step is not used: particles tick once per call).
  ParticleUpdateReport ParticlesUpdate(float step);
  void ParticlesDraw(std::vector<ParticleSprite>* out) { Particles.DrawBuild(*this, out); }

 private:
  std::vector<std::unique_ptr<EffectData>> data_;
  std::vector<EffectInstance> instances_;
};

// The key a part's state names as current, or null.
const EffectKey* EffectStateKey(const EffectPart& part, const EffectPartState& state);

// The walk every drawing of effect parts shares: each instance with data,
// after its key search, and each of its parts that is not an emitter (as far
// as the instance has part states), with the part's index and state and the
// key it shows now: its current key while that is on, else null.
// visit(EffectInstance&, EffectData&, int32_t part_index, EffectPart&,
//       const EffectPartState&, const EffectKey* shown).
template <typename Visit>
void EffectPartsWalk(EffectStore* effects, Visit&& visit) {
  for (int32_t id = 0; id < effects->InstanceCount(); ++id) {
    EffectInstance* instance = effects->InstanceGet(id);
    if (!instance) continue;
    effects->InstanceKeyFind(instance);
    EffectData* data = effects->DataGet(instance->DataId);
    if (!data || data->Parts.empty()) continue;
    const size_t parts = std::min(data->Parts.size(), instance->PartStates.size());
    for (size_t j = 0; j < parts; ++j) {
      EffectPart& part = data->Parts[j];
      if (part.Type == kEffectEmitter) continue;
      const EffectPartState& state = instance->PartStates[j];
      const EffectKey* key = EffectStateKey(part, state);
      visit(*instance, *data, int32_t(j), part, state, key && key->On ? key : nullptr);
    }
  }
}

}  // namespace KXL
