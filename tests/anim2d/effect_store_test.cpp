#include "anim2d/effect_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "anim2d/effect_test_support.h"

namespace {

using KXL::EffectStore;
using kxtest::EffectKeyAt;
using kxtest::EffectScene;
using kxtest::EmitterKey;

TEST(EffectStore, DataPartsAndInstancesHaveTheirDefaultsAndIds) {
  EffectStore store;
  EXPECT_EQ(store.DataCreate(), 0);
  EXPECT_EQ(store.DataCreate(), 1);
  EXPECT_EQ(store.DataCount(), 2);
  EXPECT_EQ(store.DataGet(2), nullptr);
  EXPECT_EQ(store.DataGet(-1), nullptr);
  KXL::EffectData* data = store.DataGet(1);
  EXPECT_EQ(data->Version, 2009110);
  EXPECT_EQ(data->FrameCount, 60);
  EXPECT_EQ(data->Reserved, -1);
  EXPECT_EQ(data->PartsCreate(), 0);
  EXPECT_EQ(data->PartsCreate(), 1);
  EXPECT_EQ(data->PartCount(), 2);
  EXPECT_EQ(data->Parts[1].KeyCount, 1);
  EXPECT_EQ(data->Parts[1].Model, -1);

  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(store.InstanceCreate(i * 10), i);
  EXPECT_EQ(store.InstanceGet(2)->Anchor, 20);
  EXPECT_EQ(store.InstanceGet(2)->DataId, 0);
  EXPECT_EQ(store.InstanceGet(3), nullptr);
  std::vector<int32_t> told;
  store.InstanceDeleted = [&](int32_t id) { told.push_back(id); };
  store.InstanceDelete(1);
  store.InstanceDelete(7);  // outside: nothing
  EXPECT_EQ(store.InstanceCount(), 2);
  EXPECT_EQ(store.InstanceGet(1)->Anchor, 20);  // the later instance's id dropped by one
  EXPECT_EQ(told, std::vector<int32_t>{1});  // holders of ids are told once, after the move
}

TEST(EffectStore, InstancesEndAfterTheirFramesUnlessParticlesNameThem) {
  EffectScene scene(60);
  scene.Part(KXL::kEffectSprite, {EffectKeyAt(0)});
  const int32_t id = scene.Instance();
  for (int call = 1; call < 60; ++call) scene.store.InstanceUpdateAll(1.0f);
  EXPECT_EQ(scene.store.InstanceGet(id)->Frame, 59);
  scene.store.InstanceUpdateAll(1.0f);  // the 60th call reaches frame 60
  EXPECT_EQ(scene.store.InstanceCount(), 0);

  // With a live particle the ended instance stays and keeps counting; it goes
  // in the first call after the particle is gone.
  scene.Instance();
  ASSERT_TRUE(scene.store.Particles.Spawn(scene.store, 0, scene.data_id, 0));
  scene.store.InstanceUpdateAll(100.0f);
  ASSERT_EQ(scene.store.InstanceCount(), 1);
  EXPECT_EQ(scene.store.InstanceGet(0)->Frame, 100);
  scene.Ticks(KXL::kParticleLife - 1);
  scene.store.InstanceUpdateAll(1.0f);
  ASSERT_EQ(scene.store.InstanceCount(), 1);
  scene.Ticks(1);
  EXPECT_EQ(scene.store.Particles.Count(), 0);
  scene.store.InstanceUpdateAll(1.0f);
  EXPECT_EQ(scene.store.InstanceCount(), 0);
}

TEST(EffectStore, DeletingRenumbersEveryParticleOfLaterInstances) {
  EffectScene scene(10);
  scene.Part(KXL::kEffectEmitter, {EmitterKey(1, 2)});
  for (int i = 0; i < 3; ++i) scene.Instance(float(i), 0);
  scene.Ticks(1);
  // The last tick spawned these: none is counted live yet.
  ASSERT_EQ(scene.store.Particles.Count(), 6);
  EXPECT_EQ(scene.store.Particles.LiveCount(), 0);
  scene.store.InstanceDelete(1);
  ASSERT_EQ(scene.store.Particles.Count(), 4);  // instance 1's particles went with it
  std::vector<int32_t> instances;
  for (int32_t i = 0; i < 4; ++i) instances.push_back(scene.store.Particles[i].Instance);
  EXPECT_EQ(instances, (std::vector<int32_t>{0, 0, 1, 1}));
  EXPECT_EQ(scene.store.Particles[3].Channels[KXL::kChannelPosition].Value.x, 2.0f);

  // Ended instances wait for their own particles only.
  scene.store.InstanceUpdateAll(10.0f);
  EXPECT_EQ(scene.store.InstanceCount(), 2);
}

TEST(EffectStore, ModelPartsTakeTheirModelAndAnObjectPerInstance) {
  EffectScene scene;
  KXL::EffectFileRef model{};
  model.Id = 42;
  scene.Data()->Models.push_back(model);
  KXL::EffectKey inside = EffectKeyAt(0), outside = EffectKeyAt(0);
  inside.Model = 0;
  outside.Model = 3;  // the list has no entry 3 (as in every older file)
  const int32_t a = scene.Part(KXL::kEffectModelObject, {inside});
  const int32_t b = scene.Part(KXL::kEffectModelObject, {outside});
  scene.Part(KXL::kEffectModel, {inside});
  std::vector<int32_t> created, deleted;
  int32_t next = 100;
  scene.store.ObjectCreate = [&] {
    created.push_back(next);
    return next++;
  };
  scene.store.ObjectDelete = [&](int32_t object) { deleted.push_back(object); };
  scene.Part(KXL::kEffectSprite, {inside});
  const int32_t id = scene.Instance();
  EXPECT_EQ(scene.Data()->Parts[size_t(a)].Model, 42);
  EXPECT_EQ(scene.Data()->Parts[size_t(b)].Model, -1);
  EXPECT_EQ(scene.Data()->Parts[2].Model, 42);  // a billboard part has its own object too
  EXPECT_EQ(scene.Data()->Parts[3].Model, -1);  // not a model part
  EXPECT_EQ(created, (std::vector<int32_t>{100, 101, 102}));
  ASSERT_EQ(scene.store.InstanceGet(id)->PartStates.size(), 4u);
  EXPECT_EQ(scene.store.InstanceGet(id)->PartStates[1].Object, 101);
  EXPECT_EQ(scene.store.InstanceGet(id)->PartStates[2].Object, 102);
  EXPECT_EQ(scene.store.InstanceObjects(id), (std::vector<int32_t>{100, 101, 102}));
  scene.store.InstanceDelete(id);
  EXPECT_EQ(deleted, (std::vector<int32_t>{100, 101, 102}));

  // An instance whose data does not exist gets no state and never advances.
  const int32_t lost = scene.store.InstanceCreate(0);
  scene.store.InstanceGet(lost)->DataId = 9;
  scene.store.InstanceSetup(lost);
  EXPECT_TRUE(scene.store.InstanceGet(lost)->PartStates.empty());
  scene.store.InstanceUpdateAll(5000.0f);
  EXPECT_EQ(scene.store.InstanceGet(lost)->Frame, 0);
}

TEST(EffectStore, SegmentKeySearch) {
  struct Case {
    int32_t frame;
    int32_t current, next;
    float ratio;
  };
  EffectScene scene;
  scene.Part(KXL::kEffectSprite, {EffectKeyAt(10), EffectKeyAt(50), EffectKeyAt(50), EffectKeyAt(60)});
  scene.Part(KXL::kEffectSprite, {});
  const int32_t id = scene.Instance();
  const Case cases[] = {
      {0, 3, 3, 0.0f},   // before the first key: rests on the last
      {9, 3, 3, 0.0f},   {10, 0, 1, 0.0f}, {30, 0, 1, 0.5f},
      {50, 2, 3, 0.0f},  // the empty segment 50..50 holds no frame
      {55, 2, 3, 0.5f},  {60, 3, 3, 0.0f}, {1000, 3, 3, 0.0f},
  };
  KXL::EffectInstance* instance = scene.store.InstanceGet(id);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    instance->Frame = c.frame;
    scene.store.InstanceKeyFind(instance);
    EXPECT_EQ(instance->PartStates[0].CurrentKey, c.current);
    EXPECT_EQ(instance->PartStates[0].NextKey, c.next);
    EXPECT_EQ(instance->PartStates[0].Ratio, c.ratio);
    EXPECT_EQ(instance->PartStates[1].CurrentKey, -1);  // a part without keys
  }
}

TEST(EffectStore, PartInterpolationHoldsTheEndsAndAddsTheBase) {
  EffectScene scene;
  KXL::EffectKey a = EffectKeyAt(0), b = EffectKeyAt(10), c = EffectKeyAt(20);
  b.Position.x = 10;
  c.Position.x = 20;
  b.Colour.x = 0;
  c.Colour.x = 0;
  scene.Part(KXL::kEffectSprite, {a, b, c});
  scene.Data()->Parts[0].Base = KXL::Vec3{100, 7, 0};
  KXL::EffectPart& part = scene.Data()->Parts[0];
  // From the first key the key before it is the first key itself.
  scene.store.PartInterpolate(scene.data_id, 0, 0, 0.5f);
  EXPECT_EQ(part.Position.x, 104.375f);  // CatmullRom(100, 100, 110, 120, 0.5)
  EXPECT_EQ(part.Position.y, 7.0f);
  EXPECT_EQ(part.Scale.x, 1.0f);
  // From the last key the keys after it are the last key itself.
  scene.store.PartInterpolate(scene.data_id, 0, 2, 0.5f);
  EXPECT_EQ(part.Position.x, 120.625f);  // CatmullRom(110, 120, 120, 120, 0.5)
  // Colours are not clamped here: the sprite draws their low bits.
  scene.store.PartInterpolate(scene.data_id, 0, 0, 0.25f);
  EXPECT_GT(part.Colour.x, 0.0f);
  // Keys that do not exist change nothing.
  part.Position.x = -1;
  for (int32_t key : {-1, 3, 16}) scene.store.PartInterpolate(scene.data_id, 0, key, 0.5f);
  scene.store.PartInterpolate(scene.data_id, 4, 0, 0.5f);
  scene.store.PartInterpolate(77, 0, 0, 0.5f);
  EXPECT_EQ(part.Position.x, -1.0f);
}

TEST(EffectStore, FrameTables) {
  EffectScene scene(40);
  scene.Part(KXL::kEffectSprite, {EffectKeyAt(10), EffectKeyAt(30)});
  scene.Part(KXL::kEffectSprite, {EffectKeyAt(-5)});
  EffectStore::KeyTablesBuild(scene.Data());
  const KXL::EffectPart& p = scene.Data()->Parts[0];
  for (int32_t n = 0; n < 10; ++n) EXPECT_EQ(p.FrameTableAt(n), -1) << n;
  EXPECT_EQ(p.FrameTableAt(10), 0);
  EXPECT_EQ(p.FrameTableAt(12), 2);
  EXPECT_EQ(p.FrameTableAt(39), 29);
  EXPECT_EQ(p.FrameTableAt(40), -1);  // beyond the effect
  EXPECT_EQ(p.FrameTableAt(-1), -1);
  EXPECT_EQ(scene.Data()->Parts[1].FrameTableAt(0), 5);
  // A huge frame count allocates nothing.
  scene.Data()->Parts[1].Keys[0].Frame = INT32_MIN;
  scene.Data()->FrameCount = INT32_MAX;
  EffectStore::KeyTablesBuild(scene.Data());
  EXPECT_EQ(scene.Data()->Parts[1].FrameTableAt(INT32_MAX - 1), INT32_MAX);
}

TEST(EffectStore, ARunawayClockEndsTheEffect) {
  for (float step : {std::numeric_limits<float>::infinity(), std::nanf(""), 3e9f}) {
    EffectScene scene(60);
    scene.Part(KXL::kEffectSprite, {EffectKeyAt(0)});
    scene.Instance();
    scene.store.InstanceUpdateAll(step);
    EXPECT_EQ(scene.store.InstanceCount(), 0) << step;
  }
  EffectScene scene(1000);
  scene.Part(KXL::kEffectSprite, {EffectKeyAt(0)});
  scene.Instance();
  scene.store.InstanceUpdateAll(2.75f);
  scene.store.InstanceUpdateAll(0.5f);
  EXPECT_EQ(scene.store.InstanceGet(0)->Frame, 3);
  EXPECT_EQ(scene.store.InstanceGet(0)->Fraction, 0.25f);
}

}  // namespace
