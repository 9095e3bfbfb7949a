/*
 * Tests the effect store's particle list on EffectScene scenes: emitter keys spawn particles by
 * period and count on each ParticlesUpdate, the particles then move by velocity and acceleration,
 * lose life and die, and ParticlesDraw turns the live ones into sprites. A particle spawned inside
 * an update is counted by Count but not by LiveCount, and it is neither stepped nor drawn until
 * the next update. Spawn jitter is checked by swapping the store's Random for a recorder that logs
 * each range in the global g_ranges. The list's limit is checked through the reports that
 * ParticlesUpdate returns.
 */
#include "anim2d/particle_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "anim2d/effect_test_support.h"

namespace {

using KXL::Particle;
using kxtest::EffectScene;
using kxtest::EmitterKey;

// Counts of particles after each of `ticks` updates.
std::vector<int32_t> CountsOver(EffectScene& scene, int ticks) {
  // Count includes the particles spawned in that update, which are not live yet.
  std::vector<int32_t> counts;
  for (int i = 0; i < ticks; ++i) {
    scene.store.ParticlesUpdate(1.0f);
    counts.push_back(scene.store.Particles.Count());
  }
  return counts;
}

TEST(ParticleEmission, PeriodAndCount) {
  struct Case {
    int16_t period, count;
    std::vector<int32_t> counts;
  };
  // Period 5 emits on the 5th and 10th updates; a period of 0 or below acts as 1, and a count of 0
  // or below emits nothing.
  const Case cases[] = {
      {5, 3, {0, 0, 0, 0, 3, 3, 3, 3, 3, 6}},
      {1, 2, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20}},
      {0, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {-4, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {1, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {1, -5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.period << " / " << c.count);
    EffectScene scene;
    scene.Part(KXL::kEffectEmitter, {EmitterKey(c.period, c.count)});
    scene.Instance();
    EXPECT_EQ(CountsOver(scene, 10), c.counts);
  }
}

TEST(ParticleEmission, OnlyRunningInstancesWithAnOnKeyEmit) {
  // A key that is off, a part without keys, an instance past its frames, and
  // a sprite part: none emits.
  EffectScene scene(20);
  KXL::EffectKey off = EmitterKey(1, 1);
  off.On = 0;
  scene.Part(KXL::kEffectEmitter, {off});
  scene.Part(KXL::kEffectEmitter, {});
  scene.Part(KXL::kEffectSprite, {EmitterKey(1, 1)});
  scene.Instance();
  EXPECT_EQ(CountsOver(scene, 3), (std::vector<int32_t>{0, 0, 0}));
  scene.Part(KXL::kEffectEmitter, {EmitterKey(1, 1)});
  scene.Instance();  // set up with four part states
  const int32_t stale = scene.store.InstanceCreate(0);  // never set up: no part states
  scene.store.InstanceGet(stale)->DataId = scene.data_id;
  // Frame 20 puts instance 1 past its frames; at frame 19 it emits one particle per update.
  scene.store.InstanceGet(1)->Frame = 20;
  EXPECT_EQ(CountsOver(scene, 2), (std::vector<int32_t>{0, 0}));
  scene.store.InstanceGet(1)->Frame = 19;
  EXPECT_EQ(CountsOver(scene, 2), (std::vector<int32_t>{1, 2}));
}

TEST(ParticleMotion, VelocityThenAcceleration) {
  EffectScene scene;
  KXL::EffectKey key = EmitterKey(1, 1);
  key.Channels[KXL::kChannelPosition].Velocity = KXL::Float4{1, 0, 0, 0};
  key.Channels[KXL::kChannelPosition].Acceleration = KXL::Float4{0, 0.1f, 0, 0};
  key.Channels[KXL::kChannelColour].Acceleration = KXL::Float4{0, 0, 0, -2};
  key.On = 0;  // spawned by hand only
  scene.Part(KXL::kEffectEmitter, {key});
  // The spawn position is the part's Base plus the instance's position: (10, 20) + (100, 200).
  scene.Data()->Parts[0].Base = KXL::Vec3{10, 20, 0};
  scene.Instance(100, 200);
  // After the store, Spawn takes the instance, the data and the part; a later test shows it
  // refusing a missing instance 4 or part 1.
  ASSERT_TRUE(scene.store.Particles.Spawn(scene.store, 0, scene.data_id, 0));
  const Particle& p = scene.store.Particles[0];
  const KXL::Float4& pos = p.Channels[KXL::kChannelPosition].Value;
  EXPECT_EQ(pos.x, 110.0f);
  EXPECT_EQ(pos.y, 220.0f);
  EXPECT_EQ(p.Life, 90);
  scene.Ticks(1);
  EXPECT_EQ(pos.x, 111.0f);
  // Acceleration is added to the velocity before the value moves, so y goes to 220.1 and then
  // 220.3, not to 220 and then 220.1.
  EXPECT_EQ(pos.y, 220.1f);
  scene.Ticks(1);
  EXPECT_EQ(pos.x, 112.0f);
  EXPECT_FLOAT_EQ(pos.y, 220.3f);
  // The colour channel starts with w at 255, and its velocity falls by 2 each tick: 255 - 2 - 4.
  EXPECT_EQ(p.Channels[KXL::kChannelColour].Value.w, 255.0f - 2.0f - 4.0f);
  // Life drops by one each tick from 90.
  EXPECT_EQ(p.Life, 88);
}

TEST(ParticleMotion, AParticleSpawnedInAnUpdateWaitsForTheNext) {
  EffectScene scene;
  KXL::EffectKey key = EmitterKey(1, 1);
  key.Channels[KXL::kChannelPosition].Velocity = KXL::Float4{1, 0, 0, 0};
  scene.Part(KXL::kEffectEmitter, {key});
  scene.Instance();
  scene.Ticks(1);
  ASSERT_EQ(scene.store.Particles.Count(), 1);
  // Count already holds the new particle; LiveCount does not yet.
  EXPECT_EQ(scene.store.Particles.LiveCount(), 0);
  EXPECT_EQ(scene.store.Particles[0].Channels[0].Value.x, 0.0f);  // not stepped
  std::vector<KXL::ParticleSprite> sprites;
  scene.store.ParticlesDraw(&sprites);
  EXPECT_TRUE(sprites.empty());  // nor drawn
  scene.Ticks(1);
  EXPECT_EQ(scene.store.Particles.LiveCount(), 1);
  EXPECT_EQ(scene.store.Particles[0].Channels[0].Value.x, 1.0f);
  scene.store.ParticlesDraw(&sprites);
  EXPECT_EQ(sprites.size(), 1u);
}

std::vector<float> g_ranges;
float RecordingRandom(float range) {
  g_ranges.push_back(range);
  return range * 0.25f;
}

TEST(ParticleSpawn, JittersInTheirOrder) {
  g_ranges.clear();
  EffectScene scene;
  scene.store.Random = RecordingRandom;
  KXL::EffectKey key = EmitterKey(1, 1);
  key.On = 0;
  KXL::ParticleChannel* ch = key.Channels;
  // Each radius names its place: position 1..6, angle 7..9, scale 10..15,
  // colour 16..27 (velocity jitter, second jitter, offset jitter).
  ch[0].VelocityJitter = {1, 2, 50, 50};
  ch[0].SecondJitter = {3, 4, 50, 50};
  ch[0].OffsetJitter = {5, 6, 50, 50};
  ch[1].VelocityJitter = {50, 50, 7, 50};
  ch[1].SecondJitter = {50, 50, 8, 50};
  ch[1].OffsetJitter = {50, 50, 9, 50};
  ch[2].VelocityJitter = {10, 11, 50, 50};
  ch[2].SecondJitter = {12, 13, 50, 50};
  ch[2].OffsetJitter = {14, 15, 50, 50};
  ch[3].VelocityJitter = {16, 17, 18, 19};
  ch[3].SecondJitter = {20, 21, 22, 23};
  ch[3].OffsetJitter = {24, 25, 26, 27};
  ch[0].Offset = {0.5f, 0.25f, 9, 9};
  ch[2].Velocity = {3, 4, 9, 9};
  scene.Part(KXL::kEffectEmitter, {key});
  scene.Instance();
  ASSERT_TRUE(scene.store.Particles.Spawn(scene.store, 0, scene.data_id, 0));
  std::vector<float> expected;
  // Each radius r is asked for as a range of 2r, in the numbered order.
  for (int r = 1; r <= 27; ++r) expected.push_back(2.0f * float(r));
  EXPECT_EQ(g_ranges, expected);
  const Particle& p = scene.store.Particles[0];
  // v - r + 2r / 4 = v - r / 2, twice for the velocity.
  EXPECT_EQ(p.Channels[0].Velocity.x, -0.5f - 1.5f);
  // Offset 0.5 with an offset jitter of 5: 0.5 - 2.5.
  EXPECT_EQ(p.Channels[0].Value.x, 0.5f - 2.5f);
  EXPECT_EQ(p.Channels[0].Value.y, 0.25f - 3.0f);
  EXPECT_EQ(p.Channels[0].Value.z, 0.0f);  // z takes no offset nor jitter
  // Scale velocity y: 4, with velocity jitter 11 and second jitter 13 each taking off half its
  // radius.
  EXPECT_EQ(p.Channels[2].Velocity.y, 4.0f - 5.5f - 6.5f);
  // The key's scale velocity z of 9 is not carried over.
  EXPECT_EQ(p.Channels[2].Velocity.z, 0.0f);

  // Radii of 0 or below draw nothing and leave the values exact.
  g_ranges.clear();
  // The key is edited in the data after the instance is set up, and the next Spawn reads it from
  // there.
  for (KXL::ParticleChannel& c : scene.Data()->Parts[0].Keys[0].Channels) {
    c.VelocityJitter = {0, -1, 0, -2};
    c.SecondJitter = {-0.0f, 0, 0, 0};
    c.OffsetJitter = {0, 0, -3, 0};
  }
  ASSERT_TRUE(scene.store.Particles.Spawn(scene.store, 0, scene.data_id, 0));
  EXPECT_TRUE(g_ranges.empty());
  // Particles[1] is the second spawn; its scale velocity x keeps the key's 3 exactly.
  EXPECT_EQ(scene.store.Particles[1].Channels[2].Velocity.x, 3.0f);
  // Puts the library's default random function back on this store.
  scene.store.Random = KXL::RandomFloatDefault;
}

TEST(ParticleSpawn, RealJitterStaysWithinItsRadius) {
  std::srand(7);
  EffectScene scene;
  KXL::EffectKey key = EmitterKey(1, 50);
  // An offset jitter of radius 2 on x and y around the instance at x = 100 gives the 98 to 102
  // bounds.
  key.Channels[0].OffsetJitter = {2, 2, 0, 0};
  scene.Part(KXL::kEffectEmitter, {key});
  scene.Instance(100, 100);
  // One update spawns 50 particles without stepping them, so each x is still its jittered offset.
  scene.Ticks(1);
  float low = 1e9f, high = -1e9f;
  for (int32_t i = 0; i < scene.store.Particles.Count(); ++i) {
    const float x = scene.store.Particles[i].Channels[0].Value.x;
    low = std::min(low, x);
    high = std::max(high, x);
  }
  EXPECT_GE(low, 98.0f);
  EXPECT_LE(high, 102.0f);
  // Low below high shows that the jitter drew distinct values.
  EXPECT_LT(low, high);
}

TEST(ParticleDraw, ClampsAndKeepsScaleAndColour) {
  EffectScene scene;
  KXL::EffectKey key = EmitterKey(1, 1);
  key.On = 0;
  key.BlendType = 1;
  key.Channels[KXL::kChannelColour].Velocity = {45, -275, 0, 0};
  key.Channels[KXL::kChannelScale].Velocity = {-3, 0.5f, 0, 0};
  key.Channels[KXL::kChannelAngle].Velocity = {0, 0, 30, 0};
  scene.Part(KXL::kEffectEmitter, {key});
  scene.Instance(12.75f, -3.5f);
  ASSERT_TRUE(scene.store.Particles.Spawn(scene.store, 0, scene.data_id, 0));
  // A particle spawned by hand before the update is live in it and takes one step.
  scene.Ticks(1);
  std::vector<KXL::ParticleSprite> sprites;
  scene.store.ParticlesDraw(&sprites);
  ASSERT_EQ(sprites.size(), 1u);
  const KXL::ParticleSprite& s = sprites[0];
  EXPECT_EQ(s.TextureId, 5);
  EXPECT_EQ(s.BlendType, 1);
  // The position (12.75, -3.5) is truncated toward zero to (12, -3).
  EXPECT_EQ(s.X, 12);
  EXPECT_EQ(s.Y, -3);
  EXPECT_EQ(s.Angle, 30.0f);
  // Scale x of 1 - 3 = -2 clamps to 0; scale y of 1 + 0.5 = 1.5 passes.
  EXPECT_EQ(s.ScaleX, 0.0f);
  EXPECT_EQ(s.ScaleY, 1.5f);
  EXPECT_EQ(s.Colour, 0xFFFF00FFu);  // ARGB: red 300 -> 255, green -20 -> 0
  // The clamp is written back into the particle's values, not only into the sprite.
  const KXL::Float4& colour = scene.store.Particles[0].Channels[KXL::kChannelColour].Value;
  EXPECT_EQ(colour.x, 255.0f);
  EXPECT_EQ(colour.y, 0.0f);
  EXPECT_EQ(scene.store.Particles[0].Channels[KXL::kChannelScale].Value.x, 0.0f);
}

TEST(ParticleDraw, ParticlesWithoutATextureMoveAndDieUnseen) {
  // Indices 1 and 1000 reach no texture and -1 is negative; each gives a particle that is updated
  // but never drawn.
  for (int32_t texture : {1, -1, 1000}) {
    SCOPED_TRACE(texture);
    EffectScene scene;
    KXL::EffectKey key = EmitterKey(1, 1);
    key.On = 0;
    key.Texture = texture;
    key.Channels[0].Velocity = {1, 0, 0, 0};
    scene.Part(KXL::kEffectEmitter, {key});
    scene.Instance();
    ASSERT_TRUE(scene.store.Particles.Spawn(scene.store, 0, scene.data_id, 0));
    std::vector<KXL::ParticleSprite> sprites;
    // kParticleLife - 1 updates move x by 1 each and leave the particle alive; the next update
    // removes it.
    for (int tick = 1; tick < KXL::kParticleLife; ++tick) {
      scene.Ticks(1);
      scene.store.ParticlesDraw(&sprites);
    }
    EXPECT_TRUE(sprites.empty());
    ASSERT_EQ(scene.store.Particles.Count(), 1);
    EXPECT_EQ(scene.store.Particles[0].Channels[0].Value.x, float(KXL::kParticleLife - 1));
    scene.Ticks(1);
    EXPECT_EQ(scene.store.Particles.Count(), 0);
  }
  // A texture entry that did not load is not drawn either.
  EffectScene scene;
  // An entry whose Id is -1 counts as not loaded.
  scene.Data()->Textures[0].Id = -1;
  KXL::EffectKey key = EmitterKey(1, 1);
  scene.Part(KXL::kEffectEmitter, {key});
  scene.Instance();
  // The first update spawns the particle and the second makes it live, so it would now be drawn if
  // it could.
  scene.Ticks(2);
  std::vector<KXL::ParticleSprite> sprites;
  scene.store.ParticlesDraw(&sprites);
  EXPECT_TRUE(sprites.empty());
}

TEST(ParticleDraw, ParticlesOfAnInstanceThatIsGoneAreNeitherMovedNorDrawn) {
  EffectScene scene;
  KXL::EffectKey key = EmitterKey(1, 1);
  key.On = 0;
  key.Channels[0].Velocity = {1, 0, 0, 0};
  scene.Part(KXL::kEffectEmitter, {key});
  scene.Instance();
  ASSERT_TRUE(scene.store.Particles.Spawn(scene.store, 0, scene.data_id, 0));
  // Pointing the particle at instance 3, which does not exist, freezes it.
  scene.store.Particles[0].Instance = 3;
  scene.Ticks(1);
  EXPECT_EQ(scene.store.Particles[0].Channels[0].Value.x, 0.0f);
  std::vector<KXL::ParticleSprite> sprites;
  scene.store.ParticlesDraw(&sprites);
  EXPECT_TRUE(sprites.empty());
  EXPECT_FALSE(scene.store.Particles.Spawn(scene.store, 4, scene.data_id, 0));
  EXPECT_FALSE(scene.store.Particles.Spawn(scene.store, 0, scene.data_id, 1));
}

TEST(ParticleLimit, AFloodingEmitterStopsAtTheLimitAndSaysSoOnce) {
  EffectScene scene;
  // At 30000 per update the list fills within three updates: 60000 in two, then only part of the
  // third.
  scene.Part(KXL::kEffectEmitter, {EmitterKey(1, 30000)});
  scene.Instance();
  std::vector<KXL::ParticleUpdateReport> reports;
  for (int tick = 0; tick < 4; ++tick) reports.push_back(scene.store.ParticlesUpdate(1.0f));
  EXPECT_EQ(scene.store.Particles.Count(), KXL::kParticleMax);
  EXPECT_EQ(reports[0].Refused, 0);
  // 90000 asked for in three updates, less the 65536 taken; LimitReached marks only the update in
  // which refusing starts.
  EXPECT_EQ(reports[2].Refused, 3 * 30000 - KXL::kParticleMax);
  EXPECT_TRUE(reports[2].LimitReached);
  EXPECT_EQ(reports[3].Refused, 30000);
  EXPECT_FALSE(reports[3].LimitReached);  // still refusing: no new line
  char line[256];
  // kParticleCapLog is a printf format that takes the limit and the refused count.
  std::snprintf(line, sizeof line, KXL::kParticleCapLog, KXL::kParticleMax, reports[2].Refused);
  EXPECT_NE(std::string(line).find("65536"), std::string::npos);

  // After the flood dies out the next stretch is reported again.
  for (int tick = 0; tick < 200 && scene.store.Particles.Count() >= KXL::kParticleMax; ++tick) {
    // Clearing the current key on each update keeps the instance from emitting while the old
    // particles age out.
    scene.store.InstanceGet(0)->PartStates[0].CurrentKey = -1;  // stop emitting
    reports.push_back(scene.store.ParticlesUpdate(1.0f));
  }
  EXPECT_FALSE(reports.back().LimitReached);
  // InstanceKeyFind restores the current key, so emission resumes and fills the list again.
  scene.store.InstanceKeyFind(scene.store.InstanceGet(0));
  bool reported = false;
  for (int tick = 0; tick < 200 && !reported; ++tick) {
    reported = scene.store.ParticlesUpdate(1.0f).LimitReached;
  }
  EXPECT_TRUE(reported);
}

TEST(ParticleList, RemoveAndClearKeepTheLiveCount) {
  EffectScene scene;
  KXL::EffectKey key = EmitterKey(1, 3);
  scene.Part(KXL::kEffectEmitter, {key});
  scene.Instance();
  scene.Ticks(2);
  KXL::ParticleList& list = scene.store.Particles;
  // Two updates emit 3 each, and only the first batch is live.
  ASSERT_EQ(list.Count(), 6);
  ASSERT_EQ(list.LiveCount(), 3);
  list.Remove(4);  // not counted yet
  EXPECT_EQ(list.LiveCount(), 3);
  list.Remove(0);
  EXPECT_EQ(list.LiveCount(), 2);
  // Index 9 is past the four particles left and changes nothing.
  list.Remove(9);
  EXPECT_EQ(list.Count(), 4);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.LiveCount(), 0);
}

}  // namespace
