/*
 * Holds effect data behind pointers and instances by value, and addresses both by their index.
 * Each pass, InstanceUpdateAll moves the clocks and deletes ended instances. Drawing then runs
 * InstanceKeyFind and PartInterpolate per part, and their results land in the part, which all
 * instances of that data share. An instance needs its DataId set and InstanceSetup run first,
 * because parts without a state are skipped. Deleting an instance shifts later ids down, and the
 * particle list and the InstanceDeleted hook follow that shift.
 */
#include "anim2d/effect_store.h"

#include <algorithm>
#include <cmath>

#include "core/base/key_interpolation.h"
#include "core/base/key_search.h"
#include "kxlib/util.h"

namespace KXL {
namespace {

// An instance clock that has collected this many frames cannot count them one
// by one any more.
constexpr float kClockLimit = 16777216.0f;

// Adds the step; each whole frame collected advances the frame. A clock that
// ran away (a huge or non-finite step) ends the effect.
void InstanceClockAdvance(EffectInstance* instance, float step) {
  instance->Fraction = instance->Fraction + step;
  // The negated test also catches NaN and infinity. A negative step only lowers the fraction, so
  // the frame never goes back.
  if (!(instance->Fraction < kClockLimit)) {
    instance->Fraction = 0.0f;
    instance->Frame = INT32_MAX;
    return;
  }
  if (instance->Fraction < 1.0f) return;
  // Below 2^24 taking the whole part at once leaves the same fraction as
  // taking off one frame at a time.
  const float whole = std::floor(instance->Fraction);
  // Example: fraction 0.75 plus step 2.5 is 3.25, which gives whole 3, fraction 0.25 and the frame
  // up by 3.
  instance->Fraction -= whole;
  // The 64-bit sum holds a frame near INT32_MAX at the top instead of letting it wrap negative.
  const int64_t frame = int64_t(instance->Frame) + int64_t(whole);
  instance->Frame = frame > INT32_MAX ? INT32_MAX : int32_t(frame);
}

float Curve(const float (&v)[4], float t) { return CatmullRom(v[0], v[1], v[2], v[3], t); }

}  // namespace

float RandomFloatDefault(float range) { return UtilApi().RandomFloatGet(range); }

void EffectStore::Clear() {
  Particles.Clear();
  instances_.clear();
  data_.clear();
}

int32_t EffectStore::DataCreate() {
  // Each data sits behind its own pointer, so a pointer from DataGet survives later calls that
  // grow the list.
  data_.push_back(std::make_unique<EffectData>());
  return DataCount() - 1;
}

EffectData* EffectStore::DataGet(int32_t id) {
  return id >= 0 && id < DataCount() ? data_[size_t(id)].get() : nullptr;
}

const EffectData* EffectStore::DataGet(int32_t id) const {
  return id >= 0 && id < DataCount() ? data_[size_t(id)].get() : nullptr;
}

int32_t EffectStore::InstanceCreate(int32_t anchor) {
  EffectInstance instance{};
  instance.Anchor = anchor;
  instances_.push_back(std::move(instance));
  return InstanceCount() - 1;
}

EffectInstance* EffectStore::InstanceGet(int32_t id) {
  return id >= 0 && id < InstanceCount() ? &instances_[size_t(id)] : nullptr;
}

const EffectInstance* EffectStore::InstanceGet(int32_t id) const {
  return id >= 0 && id < InstanceCount() ? &instances_[size_t(id)] : nullptr;
}

void EffectStore::InstanceSetup(int32_t id) {
  EffectInstance* instance = InstanceGet(id);
  if (!instance) return;
  EffectData* data = DataGet(instance->DataId);
  instance->PartStates.resize(data ? data->Parts.size() : 0, EffectPartState{});
  for (int32_t p = 0; data && p < data->PartCount(); ++p) {
    EffectPart& part = data->Parts[size_t(p)];
    if (!EffectModelPart(part.Type)) continue;
    const int32_t entry = part.Keys[0].Model;
    // The model id goes into the part shared by every instance of the data; only the 3D object
    // belongs to the instance. An unloaded entry gives its Id of -1.
    part.Model = entry >= 0 && size_t(entry) < data->Models.size() ? data->Models[size_t(entry)].Id : -1;
    instance->PartStates[size_t(p)].Object = ObjectCreate ? ObjectCreate() : -1;
  }
  instance->Frame = 0;
  instance->Fraction = 0.0f;
}

std::vector<int32_t> EffectStore::InstanceObjects(int32_t id) const {
  std::vector<int32_t> objects;
  const EffectInstance* instance = InstanceGet(id);
  const EffectData* data = instance ? DataGet(instance->DataId) : nullptr;
  if (!data) return objects;
  // Capping at the shorter list keeps a data that gained parts after setup from reading past the
  // states.
  const size_t parts = std::min(data->Parts.size(), instance->PartStates.size());
  for (size_t p = 0; p < parts; ++p) {
    if (EffectModelPart(data->Parts[p].Type)) objects.push_back(instance->PartStates[p].Object);
  }
  return objects;
}

void EffectStore::InstanceDelete(int32_t id) {
  if (!InstanceGet(id)) return;
  // Objects are listed while the part states still exist. The particle list renumbers before the
  // erase and the hook runs after it, so both see the shifted ids.
  if (ObjectDelete) {
    for (int32_t object : InstanceObjects(id)) ObjectDelete(object);
  }
  Particles.InstanceDeleted(id);
  instances_.erase(instances_.begin() + id);
  if (InstanceDeleted) InstanceDeleted(id);
}

void EffectStore::InstanceUpdateAll(float step) {
  // Particles per instance, counted once when the first ended instance needs
  // them and kept in step with the deletions.
  std::vector<int32_t> particles;
  bool counted = false;
  // The index advances only for a kept instance, because after a deletion the next one moves into
  // slot i. Example: if instance 1 of 0, 1, 2 has ended without particles, it is removed with its
  // count entry, and the former 2 is then checked at index 1.
  for (int32_t i = 0; i < InstanceCount();) {
    EffectInstance& instance = instances_[size_t(i)];
    const EffectData* data = DataGet(instance.DataId);
    if (!data) {
      ++i;
      continue;
    }
    InstanceClockAdvance(&instance, step);
    if (instance.Frame < data->FrameCount) {
      ++i;
      continue;
    }
    if (!counted) {
      particles.assign(instances_.size(), 0);
      Particles.InstanceCounts(&particles);
      counted = true;
    }
    if (particles[size_t(i)] > 0) {
      ++i;
      continue;
    }
    InstanceDelete(i);
    particles.erase(particles.begin() + i);
  }
}

void EffectStore::InstanceKeyFind(EffectInstance* instance) const {
  const EffectData* data = DataGet(instance->DataId);
  if (!data) return;
  const size_t parts = std::min(data->Parts.size(), instance->PartStates.size());
  for (size_t j = 0; j < parts; ++j) {
    const EffectPart& part = data->Parts[j];
    EffectPartState& state = instance->PartStates[j];
    // UsableKeyCount keeps the search inside the 16-key array whatever KeyCount the file held.
    SegmentKeyFind(part.Keys, part.UsableKeyCount(), instance->Frame, &state.CurrentKey,
                   &state.NextKey, &state.Ratio);
  }
}

void EffectStore::PartInterpolate(int32_t data_id, int32_t part_index, int32_t key, float t) {
  EffectData* data = DataGet(data_id);
  EffectPart* part = data ? data->PartGet(part_index) : nullptr;
  if (!part) return;
  const int32_t count = part->UsableKeyCount();
  // The results overwrite the shared part, so what an instance reads is what the latest call for
  // that part wrote.
  if (key < 0 || key >= count) return;
  const KeyNeighbours n = ClampedNeighbours(key, count);
  const EffectKey* k[4] = {&part->Keys[n.Previous], &part->Keys[key], &part->Keys[n.Next],
                           &part->Keys[n.AfterNext]};
  const Vec3& base = part->Base;
  float v[4];
  // Fills v with one field of the previous, current, next and after-next keys and curves it at t.
  auto curve = [&](auto field) {
    for (int i = 0; i < 4; ++i) v[i] = field(*k[i]);
    return Curve(v, t);
  };
  part->Position = Vec3{curve([&](const EffectKey& e) { return e.Position.x + base.x; }),
                        curve([&](const EffectKey& e) { return e.Position.y + base.y; }),
                        curve([&](const EffectKey& e) { return e.Position.z + base.z; })};
  part->Rotation = Vec3{curve([](const EffectKey& e) { return e.Rotation.x; }),
                        curve([](const EffectKey& e) { return e.Rotation.y; }),
                        curve([](const EffectKey& e) { return e.Rotation.z; })};
  part->Scale = Vec3{curve([](const EffectKey& e) { return e.Scale.x; }),
                     curve([](const EffectKey& e) { return e.Scale.y; }),
                     curve([](const EffectKey& e) { return e.Scale.z; })};
  part->Colour = Float4{curve([](const EffectKey& e) { return e.Colour.x; }),
                        curve([](const EffectKey& e) { return e.Colour.y; }),
                        curve([](const EffectKey& e) { return e.Colour.z; }),
                        curve([](const EffectKey& e) { return e.Colour.w; })};
}

void EffectStore::KeyTablesBuild(EffectData* data) {
  for (EffectPart& part : data->Parts) {
    // Only the start and the size are stored, and FrameTableAt works out each entry. A frame count
    // of 0 or less gives size 0, so every lookup returns -1.
    part.FrameTableStart = part.Keys[0].Frame;
    part.FrameTableSize = data->FrameCount > 0 ? data->FrameCount : 0;
  }
}

ParticleUpdateReport EffectStore::ParticlesUpdate(float) { return Particles.Update(*this); }

const EffectKey* EffectStateKey(const EffectPart& part, const EffectPartState& state) {
  // A CurrentKey of -1, or one past a key count lowered since the search, gives null.
  const int32_t k = state.CurrentKey;
  return k >= 0 && k < part.UsableKeyCount() ? &part.Keys[k] : nullptr;
}

}  // namespace KXL
