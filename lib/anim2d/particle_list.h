// Particles: small textured sprites spawned by the emitter parts of playing
// effects, living 90 ticks, each moving four channels (position, angle,
// scale, colour) by velocity and acceleration. Platform-free: drawing yields
// plain sprite records that the renderer batches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "anim2d/effect_records.h"

namespace KXL {

class EffectStore;

constexpr int32_t kParticleLife = 90;
// The most particles the list holds. An emitter that asks for more (a count
// of thousands every tick) spawns up to here and no further, so neither
// memory nor the frame time grows without bound; 65536 particles are about
// 10 MB and a few milliseconds of update.
constexpr int32_t kParticleMax = 65536;
// Log line of the first tick that refuses spawns (%d: the limit, %d: the
// spawns refused in that tick).
inline constexpr char kParticleCapLog[] =
    "パーティクルが上限の %d 個に達したので、%d 個の発生を見送りました。";

struct ParticleChannelState {
  Float4 Value;
  Float4 Velocity;
};

// One particle; Init gives the reset values.
struct Particle {
  uint8_t Alive;
  int32_t Life;      // ticks left
  int32_t Instance;  // the emitting instance's id, renumbered with the list
  int32_t Data;      // the effect data's id
  int32_t Part;      // the emitter part's index
  ParticleChannelState Channels[kChannelCount];
  int32_t Reserved;

  // Not alive, life 0, ids -1, every channel 0 but scale values 1 and colour
  // values 255.
  void Init();
  // velocity += acceleration, then value += velocity, all four components.
  void ChannelStep(int channel, const Float4& acceleration);
};

// What drawing a particle needs: the texture-id table entry, the blend type,
// the base-screen position, the angle (degrees), the scale and the ARGB
// colour, all as TexDrawScaleRotate takes them.
struct ParticleSprite {
  int32_t TextureId;
  int32_t BlendType;
  int32_t X, Y;
  float Angle;
  float ScaleX, ScaleY;
  uint32_t Colour;
};

// The outcome of one update for the log.
struct ParticleUpdateReport {
  int32_t Refused;    // spawns refused by the limit in this tick
  bool LimitReached;  // true in the first tick of a stretch that refuses spawns
};

// The particles of the scene and the live count, the particles the update
// and the drawing visit (those spawned in the last update are not counted
// until the next).
class ParticleList {
 public:
  void Clear();
  // Removes particle `i` (the later ones move down); nothing outside the list.
  void Remove(int32_t i);
  int32_t Count() const { return int32_t(items_.size()); }
  int32_t LiveCount() const { return live_; }
  Particle& operator[](int32_t i) { return items_[size_t(i)]; }
  const Particle& operator[](int32_t i) const { return items_[size_t(i)]; }

  // One tick: every counted particle ages and moves by the acceleration of
  // its emitter's current key; every emitter of a running instance whose
  // current key is on counts towards its period and spawns its count; the
  // particles whose life ran out are removed (order kept).
  ParticleUpdateReport Update(EffectStore& effects);
  // Appends one particle for instance `instance`, data `data`, part `part`,
  // from the part's values at its current key; false when the instance, its
  // part state or the key is missing, or the list is full.
  bool Spawn(EffectStore& effects, int32_t instance, int32_t data, int32_t part);
  // The sprites of the counted particles, in list order, for those whose
  // instance, data, part, key and texture exist; the scale is clamped to 0 or
  // more and the colour to 0..255, and kept so in the particle.
  void DrawBuild(const EffectStore& effects, std::vector<ParticleSprite>* out);

  // The particles of the deleted instance `id` go; those of later instances
  // follow their instance's new id.
  void InstanceDeleted(int32_t id);
  // Adds each particle's instance into `counts` (ids outside it are skipped).
  void InstanceCounts(std::vector<int32_t>* counts) const;

 private:
  void StepAll(EffectStore& effects);
  int32_t EmitAll(EffectStore& effects);
  void SpawnFrom(const EffectStore& effects, int32_t instance, int32_t data, int32_t part);
  void RemoveDead();

  std::vector<Particle> items_;
  int32_t live_ = 0;
  bool refusing_ = false;
};

}  // namespace KXL
