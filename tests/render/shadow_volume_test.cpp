// The stencil volumes built on the processor: which objects cast, which
// triangles face along the light, the quads of their edges and the pairs
// that cancel, the light in each object's own space, the frame's vertex
// limit, and arrays kept from frame to frame.
#include "render/shadow_volume.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/model_fixture.h"

namespace KXL {
namespace {

using kxtest::FaceOf;
using kxtest::Identity;
using kxtest::Translation;

// The scene the build reads: objects, models by id, which ids have a
// companion and INDEX records.
struct FakeScene : ShadowScene {
  std::vector<ShadowObject> objects;
  std::vector<std::unique_ptr<ModelData>> models;
  std::vector<bool> companions;
  std::vector<std::unique_ptr<IndexArraysTable>> index;

  // A model cast by object id == model id, visible, at `world`.
  ModelData* Add(std::unique_ptr<ModelData> model, Mat4 world = Identity()) {
    const int32_t id = int32_t(models.size());
    model->ShadowKind = SHADOW_KIND::VOLUME;
    model->VbType = VB_TYPE::ON;
    model->Id = id;
    models.push_back(std::move(model));
    companions.push_back(true);
    index.emplace_back();
    objects.push_back(ShadowObject{true, id, world});
    return models.back().get();
  }

  int32_t ObjectCount() override { return int32_t(objects.size()); }
  bool Object(int32_t id, ShadowObject* out) override {
    if (id < 0 || id >= ObjectCount()) return false;
    *out = objects[size_t(id)];
    return true;
  }
  const ModelData* Model(int32_t id) override {
    return id >= 0 && size_t(id) < models.size() ? models[size_t(id)].get() : nullptr;
  }
  bool CompanionExists(int32_t id) override { return id >= 0 && size_t(id) < companions.size() && companions[size_t(id)]; }
  const IndexArraysTable* IndexArrays(int32_t id) override {
    return id >= 0 && size_t(id) < index.size() ? index[size_t(id)].get() : nullptr;
  }
};

// Triangles given by their corners; face f uses positions 3f, 3f + 1, 3f + 2.
std::unique_ptr<ModelData> TrianglesModel(const std::vector<Vec3>& corners) {
  std::unique_ptr<ModelData> m = kxtest::EmptyModel();
  m->Positions = corners;
  m->PositionCount = int32_t(corners.size());
  m->SkinnedPositions = corners;
  m->SkinnedNormals.assign(corners.size(), Vec3{0, 0, 0});
  for (int32_t f = 0; 3 * f + 2 < int32_t(corners.size()); ++f)
    m->Faces.push_back(FaceOf({{3 * f, 0}, {3 * f + 1, 0}, {3 * f + 2, 0}}, 0));
  m->FaceCount = int32_t(m->Faces.size());
  return m;
}

std::vector<Vec3> VolumeOf(const ShadowVolumeTable& table, int32_t id) {
  const Vec3* v = table.Vertices(id);
  return v ? std::vector<Vec3>(v, v + table.Count(id)) : std::vector<Vec3>{};
}

void ExpectSame(const std::vector<Vec3>& got, const std::vector<Vec3>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].x, want[i].x) << "vertex " << i;
    EXPECT_EQ(got[i].y, want[i].y) << "vertex " << i;
    EXPECT_EQ(got[i].z, want[i].z) << "vertex " << i;
  }
}

// The six vertices of the quad of edge (a, b) pulled by e.
std::vector<Vec3> Quad(Vec3 a, Vec3 b, Vec3 e) {
  const Vec3 af{a.x - e.x, a.y - e.y, a.z - e.z}, bf{b.x - e.x, b.y - e.y, b.z - e.z};
  return {a, b, af, b, bf, af};
}

std::vector<Vec3> Join(std::initializer_list<std::vector<Vec3>> parts) {
  std::vector<Vec3> all;
  for (const std::vector<Vec3>& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// In the plane y = 0: A (0,0,0), B (1,0,0), C (0,0,1) has (C - A) x (B - A)
// = (0, 1, 0), so it faces along a light above; its mirror image faces away.
const Vec3 kA{0, 0, 0}, kB{1, 0, 0}, kC{0, 0, 1};

TEST(ShadowVolume, OnlyTrianglesFacingAlongTheLightGiveTheQuadsOfTheirEdges) {
  FakeScene scene;
  // The second triangle is the first one turned over and moved aside.
  const Vec3 d{5, 0, 0}, e{6, 0, 0}, f{5, 0, 1};
  scene.Add(TrianglesModel({kA, kB, kC, d, f, e}));
  ShadowVolumeTable table;
  table.Build(&scene, Vec3{0, 2, 0});
  const Vec3 reach{0, 20, 0};
  ExpectSame(VolumeOf(table, 0), Join({Quad(kA, kB, reach), Quad(kB, kC, reach), Quad(kC, kA, reach)}));
  EXPECT_EQ(table.Gathered(), 6);  // both triangles were gathered

  // With the light below, only the turned-over one does.
  table.Build(&scene, Vec3{0, -1, 0});
  const Vec3 down{0, -10, 0};
  ExpectSame(VolumeOf(table, 0), Join({Quad(d, f, down), Quad(f, e, down), Quad(e, d, down)}));
}

TEST(ShadowVolume, AnEdgeTwoLitTrianglesShareBothWaysDropsOutLeavingTheOutline) {
  FakeScene scene;
  // A square A B D C cut along B-C: (A, B, C) and (B, D, C) run B-C both
  // ways, so its two quads would cancel in the stencil count.
  const Vec3 d{1, 0, 1};
  scene.Add(TrianglesModel({kA, kB, kC, kB, d, kC}));
  ShadowVolumeTable table;
  table.Build(&scene, Vec3{0, 1, 0});
  const Vec3 reach{0, 10, 0};
  ExpectSame(VolumeOf(table, 0), Join({Quad(kA, kB, reach), Quad(kC, kA, reach), Quad(kB, d, reach),
                                       Quad(d, kC, reach)}));

  // Folded along B-C with the second triangle running it the same way: both
  // still face the light, but that is no pair and every edge stays.
  FakeScene folded;
  const Vec3 p{1, 1, 1};
  folded.Add(TrianglesModel({kA, kB, kC, kB, kC, p}));
  const Vec3 light{1, 0.125f, 1};
  table.Build(&folded, light);
  const Vec3 far{10, 1.25f, 10};
  ExpectSame(VolumeOf(table, 0), Join({Quad(kA, kB, far), Quad(kB, kC, far), Quad(kC, kA, far), Quad(kB, kC, far),
                                       Quad(kC, p, far), Quad(p, kB, far)}));
}

TEST(ShadowVolume, ALightAtTheModelOriginCountsEveryTriangleAsFacingIt) {
  FakeScene scene;
  const Vec3 d{5, 0, 0}, e{6, 0, 0}, f{5, 0, 1};
  // The object stands at the light: in its own space the light is (0, 0, 0).
  scene.Add(TrianglesModel({kA, kB, kC, d, f, e}), Translation(3, 4, 5));
  ShadowVolumeTable table;
  table.Build(&scene, Vec3{3, 4, 5});
  const Vec3 none{0, 0, 0};
  ExpectSame(VolumeOf(table, 0), Join({Quad(kA, kB, none), Quad(kB, kC, none), Quad(kC, kA, none), Quad(d, f, none),
                                       Quad(f, e, none), Quad(e, d, none)}));
}

TEST(ShadowVolume, EachObjectSeesTheLightInItsOwnSpace) {
  FakeScene scene;
  scene.Add(TrianglesModel({kA, kB, kC}), Translation(10, 0, 0));
  Mat4 turned = Identity();  // upside down about x, raised by 1
  turned.m[1][1] = -1;
  turned.m[2][2] = -1;
  turned.m[3][1] = 1;
  scene.Add(TrianglesModel({kA, kB, kC}), turned);
  ShadowVolumeTable table;
  table.Build(&scene, Vec3{10, 5, 0});
  // Object 0: (0, 5, 0) in its space; object 1: the light is below it
  // there, so its triangle faces away and casts nothing.
  ExpectSame(VolumeOf(table, 0), Join({Quad(kA, kB, {0, 50, 0}), Quad(kB, kC, {0, 50, 0}),
                                       Quad(kC, kA, {0, 50, 0})}));
  EXPECT_EQ(table.Count(1), 0);
  table.Build(&scene, Vec3{10, -5, 0});
  EXPECT_EQ(table.Count(0), 0);
  ExpectSame(VolumeOf(table, 1), Join({Quad(kA, kB, {100, 60, 0}), Quad(kB, kC, {100, 60, 0}),
                                       Quad(kC, kA, {100, 60, 0})}));
}

TEST(ShadowVolume, WhichObjectsCast) {
  struct Case {
    const char* name;
    void (*change)(FakeScene* scene);
    bool casts;
    bool type_casts_nothing;  // a caster whose draw type gives no volume
  };
  const Case cases[] = {
      {"ON, visible, kind 3", [](FakeScene*) {}, true, false},
      {"OFF", [](FakeScene* s) { s->models[0]->VbType = VB_TYPE::OFF; }, true, false},
      {"object not visible", [](FakeScene* s) { s->objects[0].visible = false; }, false, false},
      {"kind 1", [](FakeScene* s) { s->models[0]->ShadowKind = SHADOW_KIND::BLOB; }, false, false},
      {"kind 2", [](FakeScene* s) { s->models[0]->ShadowKind = SHADOW_KIND::PLANAR; }, false, false},
      {"no companion", [](FakeScene* s) { s->companions[0] = false; }, false, false},
      {"no model", [](FakeScene* s) { s->objects[0].model_id = 7; }, false, false},
      {"CPU", [](FakeScene* s) { s->models[0]->VbType = VB_TYPE::CPU; }, false, true},
      {"GROUP", [](FakeScene* s) { s->models[0]->VbType = VB_TYPE::GROUP; }, false, true},
      {"HLSL", [](FakeScene* s) { s->models[0]->VbType = VB_TYPE::HLSL; }, false, true},
      {"INDEXUP", [](FakeScene* s) { s->models[0]->VbType = VB_TYPE::INDEXUP; }, false, true},
      {"INDEX without its records", [](FakeScene* s) { s->models[0]->VbType = VB_TYPE::INDEX; }, false, false},
  };
  for (const Case& c : cases) {
    FakeScene scene;
    scene.Add(TrianglesModel({kA, kB, kC}));
    c.change(&scene);
    ShadowVolumeTable table;
    table.Build(&scene, Vec3{0, 1, 0});
    EXPECT_EQ(table.Count(0), c.casts ? 18 : 0) << c.name;
    EXPECT_EQ(table.TypeCastsNothing(0), c.type_casts_nothing) << c.name;
  }
}

TEST(ShadowVolume, AnObjectThatStopsCastingKeepsItsArrayWithCountZero) {
  FakeScene scene;
  scene.Add(TrianglesModel({kA, kB, kC}));
  ShadowVolumeTable table;
  table.Build(&scene, Vec3{0, 1, 0});
  const Vec3* array = table.Vertices(0);
  scene.objects[0].visible = false;
  table.Build(&scene, Vec3{0, 1, 0});
  EXPECT_EQ(table.Count(0), 0);
  EXPECT_EQ(table.Vertices(0), array);
  EXPECT_EQ(table.Vertices(kShadowVolumeObjects), nullptr);
  EXPECT_EQ(table.Count(-1), 0);
}

TEST(ShadowVolume, AnimatedModelsUseTheirSkinnedPositionsPulledInAlongTheirNormals) {
  FakeScene scene;
  ModelData* m = scene.Add(TrianglesModel({kA, kB, kC}));
  m->Animated = 1;
  m->SkinnedPositions = {{0, 2, 0}, {1, 2, 0}, {0, 2, 1}};
  m->SkinnedNormals = {{0, 100, 0}, {0, 0, 0}, {-100, 0, 0}};
  ShadowVolumeTable table;
  table.Build(&scene, Vec3{0, 1, 0});
  const Vec3 a{0, 1, 0}, b{1, 2, 0}, c{1, 2, 1};  // minus 0.01 x the normals
  ExpectSame(VolumeOf(table, 0), Join({Quad(a, b, {0, 10, 0}), Quad(b, c, {0, 10, 0}), Quad(c, a, {0, 10, 0})}));
}

TEST(ShadowVolume, IndexModelsTakeTheirRecordsSkinnedWhenAnimated) {
  FakeScene scene;
  ModelData* m = scene.Add(TrianglesModel({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}}));
  m->VbType = VB_TYPE::INDEX;
  m->MaterialCount = 1;
  auto table_of = std::make_unique<IndexArraysTable>();
  IndexArrays a;
  a.positions = {kA, kB, kC, {1, 0, 1}};
  a.skinned_positions = {{0, 3, 0}, {1, 3, 0}, {0, 3, 1}, {1, 3, 1}};
  a.vertex_count = 4;
  a.faces = {IndexFace{4, {0, 1, 3, 2}}};  // a quad: fans (0, 1, 3) and (0, 3, 2)
  a.face_count = 1;
  table_of->materials.push_back(a);
  scene.index[0] = std::move(table_of);
  ShadowVolumeTable table;
  table.Build(&scene, Vec3{0, 1, 0});
  const Vec3 d{1, 0, 1}, up{0, 10, 0};
  // (A, B, D) and (A, D, C) share A-D both ways: the square's outline.
  ExpectSame(VolumeOf(table, 0), Join({Quad(kA, kB, up), Quad(kB, d, up), Quad(d, kC, up), Quad(kC, kA, up)}));
  m->Animated = 1;
  table.Build(&scene, Vec3{0, 1, 0});
  ASSERT_EQ(table.Count(0), 24);
  EXPECT_EQ(VolumeOf(table, 0)[0].y, 3.0f);
}

TEST(ShadowVolume, APreparedMeshStandsInForTheModelFacesWhileItHoldsAny) {
  FakeScene scene;
  ModelData* m = scene.Add(TrianglesModel({{9, 9, 9}, {10, 9, 9}, {9, 9, 10}}));
  m->ShadowVolume.Built = 1;
  ShadowVolumeTable table;
  table.Build(&scene, Vec3{0, 1, 0});
  // Marked built but empty: the model's faces, and the build says so.
  EXPECT_TRUE(table.PreparedMissing(0));
  ASSERT_EQ(table.Count(0), 18);
  EXPECT_EQ(VolumeOf(table, 0)[0].x, 9.0f);

  ModelShadowVolume& v = m->ShadowVolume;
  v.Vertices = {{kA, 0}, {kB, 1}, {kC, 2}};
  v.VertexCount = 3;
  v.SkinnedPositions = {{0, 5, 0}, {1, 5, 0}, {0, 5, 1}};
  v.Faces = {FaceOf({{0, 0}, {1, 0}, {2, 0}}, 0)};
  v.FaceCount = 1;
  table.Build(&scene, Vec3{0, 1, 0});
  EXPECT_FALSE(table.PreparedMissing(0));
  ExpectSame(VolumeOf(table, 0), Join({Quad(kA, kB, {0, 10, 0}), Quad(kB, kC, {0, 10, 0}), Quad(kC, kA, {0, 10, 0})}));
  m->Animated = 1;  // the prepared mesh's own skinned positions, not pulled in
  table.Build(&scene, Vec3{0, 1, 0});
  ASSERT_EQ(table.Count(0), 18);
  EXPECT_EQ(VolumeOf(table, 0)[0].y, 5.0f);
  // It stands in for an INDEX model's records too.
  m->VbType = VB_TYPE::INDEX;
  table.Build(&scene, Vec3{0, 1, 0});
  EXPECT_EQ(table.Count(0), 18);
}

// Models of `triangles` separate triangles facing a light above.
std::unique_ptr<ModelData> ManyTriangles(int32_t triangles) {
  std::vector<Vec3> corners;
  for (int32_t t = 0; t < triangles; ++t) {
    const float x = float(t) * 2;
    corners.insert(corners.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 0, 1}});
  }
  return TrianglesModel(corners);
}

TEST(ShadowVolume, ACasterWhoseFacesWouldPassTheFramesLimitCastsNothing) {
  FakeScene scene;
  // 21664 triangles: 64992 vertices, its last face taken at 64989 + 6 < 65000.
  scene.Add(ManyTriangles(21664));
  scene.Add(ManyTriangles(1));  // 64992 + 6 = 64998: still taken
  scene.Add(ManyTriangles(1));  // 64995 + 6 = 65001: left out whole
  scene.Add(ManyTriangles(0));  // nothing to gather: no fault
  ShadowVolumeTable table;
  table.Build(&scene, Vec3{0, 1, 0});
  EXPECT_EQ(table.Count(0), 21664 * 18);
  EXPECT_EQ(table.Count(1), 18);
  EXPECT_EQ(table.Count(2), 0);
  EXPECT_FALSE(table.OverLimit(1));
  EXPECT_TRUE(table.OverLimit(2));
  EXPECT_FALSE(table.OverLimit(3));
  EXPECT_EQ(table.Gathered(), 64995);

  // One vertex fewer in the first object and the third one fits.
  scene.models[0] = ManyTriangles(21663);
  scene.models[0]->ShadowKind = SHADOW_KIND::VOLUME;
  scene.models[0]->VbType = VB_TYPE::ON;
  table.Build(&scene, Vec3{0, 1, 0});
  EXPECT_EQ(table.Count(2), 18);
  EXPECT_FALSE(table.OverLimit(2));
}

TEST(ShadowVolume, ASteadySceneReusesItsArrays) {
  FakeScene scene;
  for (int i = 0; i < 3; ++i) scene.Add(ManyTriangles(50 + i), Translation(float(i), 0, 0));
  ShadowVolumeTable table;
  table.Build(&scene, Vec3{0, 10, 0});
  const size_t held = table.BytesHeld();
  std::vector<const Vec3*> arrays;
  for (int i = 0; i < 3; ++i) arrays.push_back(table.Vertices(i));
  for (int frame = 0; frame < 5; ++frame) {
    table.Build(&scene, Vec3{float(frame), 10, -3});
    EXPECT_EQ(table.BytesHeld(), held);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(table.Vertices(i), arrays[size_t(i)]);
  }
  // Each object's array is sized by its own triangles: all three hold less
  // than sizing each for the frame's 153 triangles would.
  EXPECT_LT(held, size_t(3 * 18 * 153) * sizeof(Vec3));
}

}  // namespace
}  // namespace KXL
