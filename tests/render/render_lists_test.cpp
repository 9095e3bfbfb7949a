#include "render/render_lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim2d/effect_store.h"
#include "models/objects.h"
#include "render/model_fixture.h"

namespace KXL {
namespace {

using kxtest::Identity;

// A scene of objects and models held in memory.
struct FakeScene : RenderListScene {
  struct Object {
    bool drawable;
    int32_t model;
  };
  std::vector<Object> objects;
  std::vector<std::unique_ptr<ModelData>> models;
  std::vector<bool> ready;
  int32_t alpha_texture = -1;  // the texture index with an alpha channel
  bool shader = false;
  int32_t placed = 0;

  int32_t ModelCount() override { return int32_t(models.size()); }
  void EffectObjectsPlace() override { ++placed; }
  int32_t ObjectCount() override { return int32_t(objects.size()); }
  bool ObjectDrawable(int32_t id, int32_t* model_id) override {
    *model_id = objects[size_t(id)].model;
    return objects[size_t(id)].drawable && *model_id >= 0;
  }
  int32_t CompanionCount() override { return int32_t(models.size()); }
  const ModelData* ReadyModel(int32_t id) override { return ready[size_t(id)] ? models[size_t(id)].get() : nullptr; }
  bool TextureHasAlpha(int32_t, int32_t t) override { return t == alpha_texture; }
  bool ShaderMode() override { return shader; }

  ModelData* AddModel(int32_t materials) {
    models.push_back(kxtest::EmptyModel());
    ready.push_back(true);
    ModelData* m = models.back().get();
    m->Materials.resize(size_t(materials));
    for (ModelMaterial& mt : m->Materials) ModelMaterialReset(&mt);
    m->MaterialCount = materials;
    return m;
  }
};

struct Entry {
  int32_t object, material;
  bool operator==(const Entry& o) const { return object == o.object && material == o.material; }
};

std::vector<Entry> Entries(const DrawList& list) {
  std::vector<Entry> out;
  for (int32_t i = 0; i < list.Count(); ++i) out.push_back({list[i].object_id, list[i].material});
  return out;
}

TEST(RenderLists, MaterialPartition) {
  struct Case {
    const char* name;
    float alpha;
    uint8_t alpha_test;
    int32_t texture;
    bool transparent;
  } cases[] = {
      {"alpha 255", 255.0f, 0, 0, false},
      {"alpha 254.9", 254.9f, 0, 0, true},
      {"alpha test", 255.0f, 1, 0, true},
      {"texture with alpha", 255.0f, 0, 3, true},
      {"texture without alpha", 255.0f, 0, 2, false},
  };
  for (const Case& c : cases) {
    FakeScene scene;
    scene.alpha_texture = 3;
    ModelData* m = scene.AddModel(1);
    m->Materials[0].Color.a = c.alpha;
    m->Materials[0].AlphaTest = c.alpha_test;
    m->Materials[0].TextureIndex = c.texture;
    scene.objects = {{true, 0}};
    Renderer r;
    r.RenderListBuild(&scene, Identity());
    EXPECT_EQ(r.transparent.Count(), c.transparent ? 1 : 0) << c.name;
    EXPECT_EQ(r.opaque.Count(), c.transparent ? 0 : 1) << c.name;
  }
}

// Objects 0..4 over three models: opaque entries stay in object and material
// order, transparent ones go far to near, ties in the order added; objects
// that cannot be drawn add nothing.
TEST(RenderLists, PartitionAndSort) {
  FakeScene scene;
  ModelData* a = scene.AddModel(3);  // opaque, transparent, transparent
  a->Materials[1].Color.a = 100;
  a->Materials[2].Color.a = 100;
  a->Materials[0].Centre = Vec3{0, 0, 1};
  a->Materials[1].Centre = Vec3{0, 0, 5};
  a->Materials[2].Centre = Vec3{0, 3, 4};  // also 5 from the camera: a tie
  ModelData* b = scene.AddModel(2);          // transparent near, opaque
  b->Materials[0].AlphaTest = 1;
  b->Materials[0].Centre = Vec3{0, 0, 2};
  ModelData* c = scene.AddModel(1);  // not ready
  (void)c;
  scene.ready[2] = false;
  scene.objects = {{true, 0}, {true, 1}, {false, 0}, {true, 2}, {true, 0}};
  Mat4 view = Identity();
  view.m[3][2] = 10;  // the camera 10 units behind the origin
  Renderer r;
  r.RenderListBuild(&scene, view);
  EXPECT_EQ(scene.placed, 1);
  EXPECT_EQ(r.object_count, 3);
  EXPECT_EQ(Entries(r.opaque), (std::vector<Entry>{{0, 0}, {1, 1}, {4, 0}}));
  // Keys: a.1 = 15, a.2 = |(0, 3, 14)|, b.0 = 12.
  EXPECT_EQ(Entries(r.transparent), (std::vector<Entry>{{0, 1}, {4, 1}, {0, 2}, {4, 2}, {1, 0}}));
  EXPECT_EQ(r.transparent[0].key, 15.0f);
  EXPECT_EQ(r.transparent[2].key, std::sqrt(9.0f + 196.0f));
  EXPECT_EQ(r.transparent[0].centre.z, 5.0f);
  EXPECT_EQ(r.transparent[0].model_id, 0);

  // Equal keys keep the order they were added in.
  a->Materials[2].Centre = Vec3{0, 0, 5};
  r.RenderListBuild(&scene, view);
  EXPECT_EQ(Entries(r.transparent), (std::vector<Entry>{{0, 1}, {0, 2}, {4, 1}, {4, 2}, {1, 0}}));
}

TEST(RenderLists, SkipsAndCounts) {
  FakeScene scene;
  scene.AddModel(0);  // no materials: counts its object, adds nothing
  ModelData* reflective = scene.AddModel(2);
  reflective->Materials[0].Reflective = 1;
  scene.objects = {{true, 0}, {true, 1}, {true, 7}};  // model 7 has no companion
  Renderer r;
  r.RenderListBuild(&scene, Identity());
  EXPECT_EQ(r.object_count, 2);
  EXPECT_EQ(r.opaque.Count(), 2);
  scene.shader = true;  // the shader path draws reflective materials itself
  r.RenderListBuild(&scene, Identity());
  EXPECT_EQ(Entries(r.opaque), (std::vector<Entry>{{1, 1}}));

  // No models: nothing is gathered, not even effect objects.
  FakeScene empty;
  empty.objects = {{true, 0}};
  r.RenderListBuild(&empty, Identity());
  EXPECT_EQ(empty.placed, 0);
  EXPECT_EQ(r.opaque.Count(), 0);
}

TEST(RenderLists, ArraysGrowByTenAndKeepTheirSize) {
  DrawList list;
  for (int32_t i = 0; i < 10; ++i) list.Add(DrawEntry{i, 0, 0, {0, 0, 0}, 0});
  EXPECT_EQ(list.Capacity(), 10);
  list.Add(DrawEntry{10, 0, 0, {0, 0, 0}, 0});
  EXPECT_EQ(list.Capacity(), 20);
  list.Reset();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 20);
  list.Clear();
  EXPECT_EQ(list.Capacity(), 0);

  // A NaN key sorts last instead of breaking the order of the others.
  list.Add(DrawEntry{0, 0, 0, {0, 0, 0}, 1});
  list.Add(DrawEntry{1, 0, 0, {0, 0, 0}, NAN});
  list.Add(DrawEntry{2, 0, 0, {0, 0, 0}, 3});
  list.SortByKeyDescending();
  EXPECT_EQ(list[0].object_id, 2);
  EXPECT_EQ(list[1].object_id, 0);
  EXPECT_EQ(list[2].object_id, 1);
}

TEST(RenderLists, KeyIsTheViewDistanceOfTheCentre) {
  Mat4 view = Identity();
  view.m[3][0] = 3;
  EXPECT_EQ(DrawKey(Vec3{0, 4, 0}, view), 5.0f);
  view.m[3][3] = 2;  // a coordinate transform divides by w
  EXPECT_EQ(DrawKey(Vec3{0, 4, 0}, view), 2.5f);
}

// Records what the drawing asked of the device.
struct FakeTarget : RenderListTarget {
  std::vector<Mat4> worlds;  // by object id
  std::vector<bool> billboard;  // by model id
  std::vector<std::pair<int32_t, Mat4>> draws;  // object id and the world set before it
  Mat4 current = {};
  int32_t ModelCount() override { return int32_t(billboard.size()); }
  bool ObjectWorld(int32_t id, Mat4* world) override {
    if (id < 0 || size_t(id) >= worlds.size()) return false;
    *world = worlds[size_t(id)];
    return true;
  }
  bool ModelBillboard(int32_t id) override { return billboard[size_t(id)]; }
  void WorldSet(const Mat4& world) override { current = world; }
  void MaterialDraw(const DrawEntry& entry) override { draws.push_back({entry.object_id, current}); }
};

Mat4 Translation(float x, float y, float z) {
  Mat4 m = Identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// A billboard's +z axis points at the camera's eye and it keeps the object's
// place.
TEST(RenderLists, BillboardFacesTheCamera) {
  const BillboardCamera camera{{3, 0, 0}, {0, 0, 0}, {0, 1, 0}};
  Mat4 world = Translation(1, 2, 3);
  world.m[0][0] = 2;  // the object's own rotation and scale are not kept
  const Mat4 b = BillboardWorld(world, camera);
  const float kTol = 1e-6f;
  // Model +z turned into world space: towards the eye, +x.
  EXPECT_NEAR(b.m[2][0], 1, kTol);
  EXPECT_NEAR(b.m[2][1], 0, kTol);
  EXPECT_NEAR(b.m[2][2], 0, kTol);
  // +y stays up.
  EXPECT_NEAR(b.m[1][1], 1, kTol);
  EXPECT_EQ(b.m[3][0], 1.0f);
  EXPECT_EQ(b.m[3][1], 2.0f);
  EXPECT_EQ(b.m[3][2], 3.0f);
}

TEST(RenderLists, DrawSetsEachEntrysWorld) {
  FakeScene scene;
  ModelData* a = scene.AddModel(2);
  a->Materials[1].Color.a = 10;
  scene.objects = {{true, 0}, {true, 0}};
  Renderer r;
  r.RenderListBuild(&scene, Identity());
  FakeTarget target;
  target.worlds = {Translation(1, 0, 0), Translation(2, 0, 0)};
  target.billboard = {true};
  const BillboardCamera camera{{0, 0, -5}, {0, 0, 0}, {0, 1, 0}};
  RenderListDraw(r, &target, camera);
  ASSERT_EQ(target.draws.size(), 4u);
  // Opaque entries: billboards facing the camera at the object's place.
  EXPECT_EQ(target.draws[0].first, 0);
  EXPECT_EQ(target.draws[1].first, 1);
  const Mat4 facing = BillboardWorld(target.worlds[1], camera);
  EXPECT_EQ(0, std::memcmp(&target.draws[1].second, &facing, sizeof(Mat4)));
  // Transparent entries: the plain world matrix even for a billboard model.
  EXPECT_EQ(0, std::memcmp(&target.draws[2].second, &target.worlds[0], sizeof(Mat4)));
  EXPECT_EQ(0, std::memcmp(&target.draws[3].second, &target.worlds[1], sizeof(Mat4)));

  FakeTarget empty;
  RenderListDraw(r, &empty, camera);
  EXPECT_TRUE(empty.draws.empty());
}

// Models the effect placement can see, by id.
std::vector<std::unique_ptr<ModelData>> g_effect_models;
ModelData* EffectModelGet(int32_t id) {
  return id >= 0 && size_t(id) < g_effect_models.size() ? g_effect_models[size_t(id)].get() : nullptr;
}

TEST(RenderLists, EffectModelPartsPlaceTheirObjects) {
  g_effect_models.clear();
  for (int i = 0; i < 3; ++i) g_effect_models.push_back(kxtest::EmptyModel());
  ObjectTable objects;
  objects.Create();  // object 0
  EffectStore effects;
  effects.ObjectCreate = [&] { return objects.Create(); };
  const int32_t d = effects.DataCreate();
  EffectData* data = effects.DataGet(d);
  data->Models.resize(3);
  data->Models[0].Id = 1;
  data->Models[1].Id = 2;
  data->Models[2].Id = 0;
  const int32_t p = data->PartsCreate();
  EffectPart& part = data->Parts[size_t(p)];
  part.Type = kEffectModelObject;
  part.KeyCount = 1;
  part.Keys[0].Frame = 0;
  part.Keys[0].On = 1;
  part.Keys[0].Model = 1;  // draws model 2
  part.Keys[0].ModelDraw = 1;
  part.Keys[0].Position = Vec3{1, 2, 3};
  part.Keys[0].Scale = Vec3{1, 1, 1};
  // A billboard part beside it, drawing model 1.
  const int32_t b = data->PartsCreate();
  EffectPart& billboard = data->Parts[size_t(b)];
  billboard.Type = kEffectModel;
  billboard.KeyCount = 1;
  billboard.Keys[0] = data->Parts[size_t(p)].Keys[0];  // `part` moved with the list
  billboard.Keys[0].Model = 0;
  billboard.Keys[0].Position = Vec3{-1, 0, 0};
  EffectStore::KeyTablesBuild(data);
  const int32_t i = effects.InstanceCreate(1);
  effects.InstanceGet(i)->DataId = d;
  effects.InstanceSetup(i);
  EffectInstance* instance = effects.InstanceGet(i);
  instance->Position = Vec3{10, 0, 0};
  const int32_t object = instance->PartStates[0].Object;
  ASSERT_EQ(object, 1);
  const int32_t own = instance->PartStates[1].Object;
  ASSERT_EQ(own, 2);  // its own object: object 0 is not the effect's
  objects.Get(own)->Visible = 0;
  objects.Get(object)->Visible = 0;
  ModelData* part_model = g_effect_models[2].get();  // key 0's entry: the part's model

  EffectModelObjectsPlace(&effects, &objects, EffectModelGet);
  EXPECT_EQ(objects.Get(object)->Visible, 0);  // shown from frame 2 on
  EXPECT_EQ(part_model->Visible, 1);
  EXPECT_EQ(part_model->Billboard, 1);
  EXPECT_EQ(objects.Get(object)->ModelId, 2);
  EXPECT_EQ(objects.Get(object)->Position.x, 11.0f);
  EXPECT_EQ(objects.Get(object)->Position.z, 3.0f);
  EXPECT_EQ(objects.Get(own)->Visible, 1);
  EXPECT_EQ(objects.Get(own)->ModelId, 1);
  EXPECT_EQ(objects.Get(own)->Position.x, 9.0f);
  EXPECT_EQ(objects.Get(0)->Position.x, 0.0f);
  EXPECT_EQ(g_effect_models[1]->Billboard, 1);

  instance->Frame = 2;
  EffectModelObjectsPlace(&effects, &objects, EffectModelGet);
  EXPECT_EQ(objects.Get(object)->Visible, 1);

  // A key that is off leaves the part's model hidden for the frame, and the
  // billboard part's object.
  data->Parts[0].Keys[0].On = 0;
  data->Parts[1].Keys[0].On = 0;
  EffectModelObjectsPlace(&effects, &objects, EffectModelGet);
  EXPECT_EQ(part_model->Visible, 0);
  EXPECT_EQ(objects.Get(own)->Visible, 0);
  g_effect_models.clear();
}

}  // namespace
}  // namespace KXL
