/*
 * Keeps the scene's particles and a counted range: the live_ particles at the front existed before
 * the current tick's emissions. Update sets live_ to the full count, then StepAll ages and moves
 * the counted particles by their emitter key's accelerations. EmitAll appends new particles beyond
 * that range, and RemoveDead drops expired counted ones and shrinks live_ to the survivors.
 * Particles spawned in a tick are therefore neither stepped, drawn nor expired until the next
 * Update. The EffectStore supplies instances, data, parts and keys, and its PartInterpolate must
 * run before SpawnFrom, which reads the interpolated part values.
 */
#include "anim2d/particle_list.h"

#include <algorithm>
#include <initializer_list>

#include "anim2d/effect_store.h"
#include "core/base/format_read.h"

namespace KXL {
namespace {

// Member pointers to the four components, so loops can treat x, y, z and w alike.
constexpr float Float4::*kComponents[4] = {&Float4::x, &Float4::y, &Float4::z, &Float4::w};

// The key an instance's part state names as current, or null when the
// instance has no state for the part or the part no such key.
const EffectKey* CurrentKeyOf(const EffectInstance& instance, const EffectPart& part, int32_t index) {
  if (index < 0 || size_t(index) >= instance.PartStates.size()) return nullptr;
  const int32_t k = instance.PartStates[size_t(index)].CurrentKey;
  // A key index from the part state counts only below the part's usable key count.
  return k >= 0 && k < part.UsableKeyCount() ? &part.Keys[k] : nullptr;
}

// Where a particle's emitter is, for the tick. Particles of one emitter sit
// next to each other in the list, so the last look-up usually answers the next.
struct EmitterLookup {
  // With Found false at the start, a particle carrying all -1 ids matches at once and is left
  // unstepped.
  int32_t Instance = -1, Data = -1, Part = -1;
  bool Found = false;        // instance, data and part exist
  const EffectKey* Key = nullptr;  // its current key, when it has one

  void Find(EffectStore& effects, const Particle& p) {
    Instance = p.Instance;
    Data = p.Data;
    Part = p.Part;
    EffectInstance* instance = effects.InstanceGet(p.Instance);
    const EffectData* data = effects.DataGet(p.Data);
    const EffectPart* part = data ? data->PartGet(p.Part) : nullptr;
    Found = instance && part;
    Key = nullptr;
    if (!Found) return;
    // The instance's part states are grown to cover the part, which is why Find needs a mutable
    // store.
    if (size_t(p.Part) >= instance->PartStates.size()) {
      instance->PartStates.resize(size_t(p.Part) + 1, EffectPartState{});
    }
    Key = CurrentKeyOf(*instance, *part, p.Part);
  }
  bool Names(const Particle& p) const {
    return p.Instance == Instance && p.Data == Data && p.Part == Part;
  }
};

float NonNegative(float v) { return v >= 0.0f ? v : 0.0f; }
float Channel255(float v) { return v >= 0.0f ? (v <= 255.0f ? v : 255.0f) : 0.0f; }

}  // namespace

// Resets everything, then sets the defaults that are not zero.
void Particle::Init() {
  *this = Particle{};
  Life = 0;
  Instance = Data = Part = -1;
  Channels[kChannelScale].Value = Float4{1.0f, 1.0f, 1.0f, 1.0f};
  Channels[kChannelColour].Value = Float4{255.0f, 255.0f, 255.0f, 255.0f};
}

// Velocity first, then value: with value 10, velocity 1 and acceleration 0.5, the step gives
// velocity 1.5 and value 11.5.
void Particle::ChannelStep(int channel, const Float4& acceleration) {
  ParticleChannelState& c = Channels[channel];
  for (float Float4::*m : kComponents) {
    c.Velocity.*m = c.Velocity.*m + acceleration.*m;
    c.Value.*m = c.Value.*m + c.Velocity.*m;
  }
}

void ParticleList::Clear() {
  items_.clear();
  live_ = 0;
}

void ParticleList::Remove(int32_t i) {
  if (i < 0 || i >= Count()) return;
  items_.erase(items_.begin() + i);
  // Removing a counted particle shrinks the counted range, so the range boundary stays on the same
  // particle.
  if (i < live_) --live_;
}

ParticleUpdateReport ParticleList::Update(EffectStore& effects) {
  // Fixing live_ before emitting keeps this tick's spawns out of the counted range.
  live_ = Count();
  StepAll(effects);
  const int32_t refused = EmitAll(effects);
  RemoveDead();
  // LimitReached is true only when refusing starts: refusals of 0, 5, 3, 0, 2 over five ticks
  // report it in the second and fifth.
  ParticleUpdateReport report{refused, refused > 0 && !refusing_};
  refusing_ = refused > 0;
  return report;
}

void ParticleList::StepAll(EffectStore& effects) {
  static const Float4 kStill = {0.0f, 0.0f, 0.0f, 0.0f};
  EmitterLookup emitter;
  for (int32_t i = 0; i < live_; ++i) {
    Particle& p = items_[size_t(i)];
    // Life stops at INT32_MIN rather than wrapping.
    if (p.Life > INT32_MIN) --p.Life;
    if (!emitter.Names(p)) emitter.Find(effects, p);
    // A particle whose emitter is gone still ages but does not move.
    if (!emitter.Found) continue;
    for (int c = 0; c < kChannelCount; ++c) {
      // Without a current key the acceleration is zero, so the particle keeps its velocity.
      p.ChannelStep(c, emitter.Key ? emitter.Key->Channels[c].Acceleration : kStill);
    }
  }
}

int32_t ParticleList::EmitAll(EffectStore& effects) {
  int32_t refused = 0;
  for (int32_t i = 0; i < effects.InstanceCount(); ++i) {
    EffectInstance& instance = *effects.InstanceGet(i);
    const EffectData* data = effects.DataGet(instance.DataId);
    if (!data || data->Parts.empty() || instance.Frame >= data->FrameCount) continue;
    // Only parts that have a part state can emit.
    const size_t parts = std::min(data->Parts.size(), instance.PartStates.size());
    for (size_t j = 0; j < parts; ++j) {
      const EffectPart& part = data->Parts[j];
      if (part.Type != kEffectEmitter) continue;
      const EffectKey* key = CurrentKeyOf(instance, part, int32_t(j));
      if (!key || !key->On) continue;
      EffectPartState& state = instance.PartStates[j];
      if (state.EmitCounter < INT32_MAX) ++state.EmitCounter;
      // With period 3 the counter reaches 3 on every third tick and is then reset, so the emitter
      // spawns every third tick.
      if (state.EmitCounter < key->EmitPeriod) continue;
      state.EmitCounter = 0;
      if (key->EmitCount <= 0) continue;
      const int32_t room = kParticleMax - Count();
      // Spawns stop at kParticleMax: with 65530 particles and an EmitCount of 10, 6 spawn and 4
      // are refused.
      const int32_t spawns = std::min<int32_t>(key->EmitCount, room > 0 ? room : 0);
      refused += key->EmitCount - spawns;
      if (spawns == 0) continue;
      // One interpolation serves the whole emission: nothing it reads changes
      // between the spawns.
      effects.PartInterpolate(instance.DataId, int32_t(j), state.CurrentKey, state.Ratio);
      for (int32_t s = 0; s < spawns; ++s) SpawnFrom(effects, i, instance.DataId, int32_t(j));
    }
  }
  return refused;
}

bool ParticleList::Spawn(EffectStore& effects, int32_t instance_id, int32_t data_id, int32_t part_id) {
  const EffectInstance* instance = effects.InstanceGet(instance_id);
  const EffectData* data = effects.DataGet(data_id);
  const EffectPart* part = data ? data->PartGet(part_id) : nullptr;
  // CurrentKeyOf succeeds only when a part state exists at part_id, so the PartStates access below
  // stays in range.
  if (!instance || !part || !CurrentKeyOf(*instance, *part, part_id) || Count() >= kParticleMax) {
    return false;
  }
  const EffectPartState& state = instance->PartStates[size_t(part_id)];
  effects.PartInterpolate(data_id, part_id, state.CurrentKey, state.Ratio);
  SpawnFrom(effects, instance_id, data_id, part_id);
  return true;
}

// The part's current values are those of its current key (interpolated by
// the caller); the jitters are drawn in this order, x before y.
void ParticleList::SpawnFrom(const EffectStore& effects, int32_t instance_id, int32_t data_id,
                             int32_t part_id) {
  const EffectInstance& instance = *effects.InstanceGet(instance_id);
  const EffectPart& part = *effects.DataGet(data_id)->PartGet(part_id);
  const EffectKey& key = *CurrentKeyOf(instance, part, part_id);
  // Each jitter subtracts r and adds random(2r), drawing from the store's generator; an r of 0 or
  // less leaves the value and the draw sequence untouched.
  const JitterRandom random = effects.Random;
  auto jitter = [random](float* v, float r) {
    if (r > 0.0f) *v = *v - r + random(2.0f * r);
  };
  // Velocity from the block, its two jitters, then the value's offset and
  // its jitter, for the given components.
  auto start = [&](ParticleChannelState& c, const ParticleChannel& b,
                   std::initializer_list<float Float4::*> components) {
    // Each stage runs over all given components before the next stage, which fixes the order in
    // which random values are drawn.
    for (auto m : components) c.Velocity.*m = b.Velocity.*m;
    for (auto m : components) jitter(&(c.Velocity.*m), b.VelocityJitter.*m);
    for (auto m : components) jitter(&(c.Velocity.*m), b.SecondJitter.*m);
    for (auto m : components) c.Value.*m = c.Value.*m + b.Offset.*m;
    for (auto m : components) jitter(&(c.Value.*m), b.OffsetJitter.*m);
  };

  Particle p;
  p.Init();
  p.Alive = 1;
  p.Life = kParticleLife;
  p.Instance = instance_id;
  p.Data = data_id;
  p.Part = part_id;
  ParticleChannelState* c = p.Channels;
  const ParticleChannel* b = key.Channels;

  c[kChannelPosition].Value.x = part.Position.x + instance.Position.x;
  c[kChannelPosition].Value.y = part.Position.y + instance.Position.y;
  c[kChannelPosition].Value.z = part.Position.z + instance.Position.z;
  // The z velocity is copied without jitter, and z takes no offset.
  c[kChannelPosition].Velocity.z = b[kChannelPosition].Velocity.z;
  start(c[kChannelPosition], b[kChannelPosition], {&Float4::x, &Float4::y});

  c[kChannelAngle].Value.z = part.Rotation.z + instance.Angle;
  start(c[kChannelAngle], b[kChannelAngle], {&Float4::z});

  // Scale z is set from the part, but only x and y get velocity, offset and jitter.
  c[kChannelScale].Value.x = part.Scale.x;
  c[kChannelScale].Value.y = part.Scale.y;
  c[kChannelScale].Value.z = part.Scale.z;
  start(c[kChannelScale], b[kChannelScale], {&Float4::x, &Float4::y});

  c[kChannelColour].Value = part.Colour;
  start(c[kChannelColour], b[kChannelColour], {&Float4::x, &Float4::y, &Float4::z, &Float4::w});

  // Appended beyond live_, so the particle stays uncounted until the next Update.
  items_.push_back(p);
}

void ParticleList::RemoveDead() {
  size_t kept = 0;
  int32_t live = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    const bool counted = int64_t(i) < live_;
    // Only counted particles can expire; those beyond live_ are kept whatever their life, and
    // order is preserved.
    if (counted && items_[i].Life < 1) continue;
    if (kept != i) items_[kept] = items_[i];
    ++kept;
    if (counted) ++live;
  }
  items_.resize(kept);
  live_ = live;
}

void ParticleList::DrawBuild(const EffectStore& effects, std::vector<ParticleSprite>* out) {
  for (int32_t i = 0; i < live_; ++i) {
    Particle& p = items_[size_t(i)];
    const EffectInstance* instance = effects.InstanceGet(p.Instance);
    const EffectData* data = effects.DataGet(p.Data);
    const EffectPart* part = data ? data->PartGet(p.Part) : nullptr;
    if (!instance || !part) continue;
    const EffectKey* key = CurrentKeyOf(*instance, *part, p.Part);
    if (!key || key->Texture < 0 || size_t(key->Texture) >= data->Textures.size()) continue;
    const int32_t texture = data->Textures[size_t(key->Texture)].Id;
    if (texture < 0) continue;
    // The clamps are written back into the particle, so later ticks start from clamped scale and
    // colour.
    Float4& scale = p.Channels[kChannelScale].Value;
    scale.x = NonNegative(scale.x);
    scale.y = NonNegative(scale.y);
    scale.z = NonNegative(scale.z);
    Float4& colour = p.Channels[kChannelColour].Value;
    for (float Float4::*m : kComponents) colour.*m = Channel255(colour.*m);
    const Float4& position = p.Channels[kChannelPosition].Value;
    ParticleSprite s;
    s.TextureId = texture;
    s.BlendType = key->BlendType;
    s.X = TruncateToInt(position.x);
    s.Y = TruncateToInt(position.y);
    s.Angle = p.Channels[kChannelAngle].Value.z;
    s.ScaleX = scale.x;
    s.ScaleY = scale.y;
    // Channels are already within 0..255 and the conversion truncates, e.g. x 255, y 128, z 0, w
    // 255 packs to 0xFFFF8000.
    s.Colour = uint32_t(colour.w) << 24 | uint32_t(colour.x) << 16 | uint32_t(colour.y) << 8 |
               uint32_t(colour.z);
    out->push_back(s);
  }
}

void ParticleList::InstanceDeleted(int32_t id) {
  size_t kept = 0;
  int32_t live = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    Particle& p = items_[i];
    const bool counted = int64_t(i) < live_;
    if (p.Instance == id) continue;
    // Particles of later instances follow their instance down by one id.
    if (p.Instance > id) --p.Instance;
    if (kept != i) items_[kept] = p;
    ++kept;
    if (counted) ++live;
  }
  items_.resize(kept);
  live_ = live;
}

void ParticleList::InstanceCounts(std::vector<int32_t>* counts) const {
  for (const Particle& p : items_) {
    // Counts are added to whatever `counts` already holds.
    if (p.Instance >= 0 && size_t(p.Instance) < counts->size()) ++(*counts)[size_t(p.Instance)];
  }
}

}  // namespace KXL
