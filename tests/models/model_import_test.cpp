// The foreign model formats through the load road under Wine: each fixture
// is written by its writer, loaded with ModelLoad on the library's loader
// thread, and the model record checked; X files go through the utility
// library's X loader on a real device. Textures are named relative to the
// working directory, so the tests run inside a folder of their own.
#include "models/model_import.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/lib_init.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/model_store.h"
#include "models/x_import.h"
#include "support/d3d_fixture.h"
#include "support/dxf_writer.h"
#include "support/image_fixtures.h"
#include "support/log_capture.h"
#include "support/lwo_writer.h"
#include "support/mqo_writer.h"
#include "support/mx_writer.h"
#include "support/rok_writer.h"
#include "support/temp_folder.h"
#include "support/test_hooks.h"
#include "support/x_writer.h"

namespace KXL {
namespace {

using kxtest::Bytes;

void DrainMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

std::string Cwd() {
  char cwd[MAX_PATH];
  GetCurrentDirectoryA(sizeof cwd, cwd);
  return cwd;
}

float Length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

void ExpectVec(const Vec3& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

void ExpectColour(const ModelColor& c, float r, float g, float b, float a) {
  EXPECT_FLOAT_EQ(c.r, r);
  EXPECT_FLOAT_EQ(c.g, g);
  EXPECT_FLOAT_EQ(c.b, b);
  EXPECT_FLOAT_EQ(c.a, a);
}

// Every corner of every face has a unit normal: the model lights, whatever
// its format brought.
void ExpectLitNormals(const ModelData& m) {
  ASSERT_GT(m.NormalCount, 0);
  for (int32_t f = 0; f < m.FaceCount; ++f) {
    const ModelFace& face = m.Faces[size_t(f)];
    for (int c = 0; c < face.CornerCount; ++c) {
      const int32_t n = face.Corners[c].Normal;
      ASSERT_GE(n, 0);
      ASSERT_LT(n, m.NormalCount);
      EXPECT_NEAR(Length(m.Normals[size_t(n)]), 1.0f, 1e-5f) << "face " << f << " corner " << c;
    }
  }
}

Bytes Bmp(int w, int h) { return kxtest::BmpFile24(w, h, kxtest::TestPicture(w, h, true)); }

class ModelImportTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    KX.LogWindowCreate();
    home_ = Cwd();
    char name[64];
    std::snprintf(name, sizeof name, "import_tmp_%lu", GetCurrentProcessId());
    folder_ = home_ + "\\" + name;
    CreateDirectoryA(folder_.c_str(), nullptr);
    SetCurrentDirectoryA(folder_.c_str());
  }
  static void TearDownTestSuite() {
    SetCurrentDirectoryA(home_.c_str());
    kxtest::FolderRemove(folder_);
  }
  void SetUp() override {
    kxtest::ResetHooks();
    DrainMessages();
    ASSERT_TRUE(fixture_.Ok());
    ASSERT_TRUE(DataLoaderGet());
  }
  void TearDown() override {
    for (int32_t id : loaded_) ModelDelete(id);
    DrainMessages();
    ModelPurge();  // releases the textures before the device goes
    kxtest::ResetHooks();
  }
  // Writes `bytes` as `name` and loads it; the model, or null.
  ModelData* Load(const std::string& name, const Bytes& bytes) {
    EXPECT_TRUE(kxtest::FileWrite(name.c_str(), bytes));
    const int32_t id = KX.ModelLoad(name.c_str());
    EXPECT_GE(id, 0) << name;
    if (id < 0) return nullptr;
    loaded_.push_back(id);
    EXPECT_TRUE(ModelLoadedCheck(id));
    return ModelGet(id);
  }
  static std::string Path(const std::string& name) { return folder_ + "\\" + name; }

  static std::string home_, folder_;
  kxtest::D3DFixture fixture_;
  kxtest::Capture capture_;
  std::vector<int32_t> loaded_;
};
std::string ModelImportTest::home_;
std::string ModelImportTest::folder_;

TEST_F(ModelImportTest, EveryFormatLoadsThroughTheLoaderInAnyCase) {
  // A Shift-JIS texture name whose second byte is a backslash's.
  kxtest::MqoFile mqo = kxtest::MqoSample();
  mqo.materials[0].tex = "C:\\表\\表.bmp";
  kxtest::FileWrite("表.bmp", Bmp(4, 2));
  kxtest::FileWrite("wall.bmp", Bmp(8, 4));
  kxtest::FileWrite("floor.bmp", Bmp(2, 2));
  struct Case {
    const char* name;
    Bytes bytes;
    std::function<void(const ModelData&, int32_t id)> check;
  };
  const std::vector<Case> cases = {
      {"TETRA.ROK", kxtest::RokBytes(kxtest::RokTetrahedron()),
       [](const ModelData& m, int32_t) {
         EXPECT_EQ(m.FaceCount, 4);
         EXPECT_EQ(m.PositionCount, 16);
         EXPECT_EQ(m.ColorCount, 16);
         EXPECT_EQ(m.UvCount, 1);
         ExpectVec(m.Positions[2], 0, -10, 0);
         ExpectColour(m.Colors[0], 20, 10, 235, 255);
         EXPECT_EQ(m.Materials[0].DrawMode, 3);
         EXPECT_EQ(m.Materials[0].DoubleSided, 1);
         // The road's bounds: the unused fourth slot of each triangle is at
         // the origin.
         ExpectVec(m.BoundsMin, 0, -10, 0);
         ExpectVec(m.BoundsMax, 10, 0, 10);
       }},
      {"quad.Mx", kxtest::MxBytes(kxtest::MxSample()),
       [](const ModelData& m, int32_t id) {
         EXPECT_EQ(m.FaceCount, 1);
         EXPECT_EQ(m.PositionCount, 4);
         // Corner 0 is record position 3, (3, 6, 9) as (x, -y, -z).
         ExpectVec(m.Positions[size_t(m.Faces[0].Corners[0].Position)], 3, -6, -9);
         EXPECT_FLOAT_EQ(m.Uvs[size_t(m.Faces[0].Corners[0].Uv)].u, 0.5f);
         ExpectColour(m.Colors[0], 0x33, 0x66, 0x99, 255);
         // A new model again: Folder and Path are the new model's.
         EXPECT_STREQ(m.Folder, KX.DataFolder);
         EXPECT_EQ(m.Skin[0].AutoBind, 1);
         ASSERT_EQ(m.TextureCount, 4);
         EXPECT_STREQ(m.Textures[1].Name, "wall.bmp");
         EXPECT_EQ(m.Textures[2].Used, 0);
         EXPECT_STREQ(m.Textures[3].Name, "floor.bmp");
         EXPECT_EQ(m.Textures[1].Width, 8);
         const RenderCompanion* c = RenderCompanionGet(id);
         EXPECT_NE(c->Textures[1], nullptr);
         EXPECT_EQ(c->Textures[2], nullptr);
         EXPECT_NE(c->Textures[3], nullptr);
         // The program's texture-id entries 1 and 2 name wall and floor.
         const TextureSlot* wall = Scene.TextureTable.SlotGet(KX.TextureIdTable[1]);
         const TextureSlot* floor = Scene.TextureTable.SlotGet(KX.TextureIdTable[2]);
         ASSERT_TRUE(wall && floor);
         EXPECT_STREQ(wall->Name, "wall.bmp");
         EXPECT_STREQ(floor->Name, "floor.bmp");
         EXPECT_EQ(wall->Info.Width, 8u);
       }},
      {"sample.MQO", kxtest::MqoBytes(mqo),
       [](const ModelData& m, int32_t id) {
         EXPECT_EQ(m.FaceCount, 2);
         EXPECT_EQ(m.PositionCount, 4);
         EXPECT_EQ(m.UvCount, 7);
         ExpectVec(m.Positions[3], 0, 2, 0.5f);
         ExpectColour(m.Materials[0].Color, 127.5f, 63.75f, 255, 255);
         EXPECT_STREQ(m.Materials[0].Name, "wood");
         EXPECT_STREQ(m.Textures[1].Name, "表.bmp");
         EXPECT_EQ(m.Textures[1].Width, 4);
         EXPECT_NE(RenderCompanionGet(id)->Textures[1], nullptr);
       }},
      {"cube.lWo", kxtest::LwoBytes(kxtest::LwoCube()),
       [](const ModelData& m, int32_t) {
         EXPECT_EQ(m.FaceCount, 6);
         EXPECT_EQ(m.PositionCount, 8);
         ExpectVec(m.Positions[7], 10, 10, 10);
         EXPECT_EQ(m.ColorCount, 6);
         ExpectColour(m.Colors[5], 255, 0, 0, 255);
         EXPECT_EQ(m.MaterialCount, 1);
         ExpectColour(m.Materials[0].Color, 255, 0, 0, 255);
         EXPECT_EQ(m.ColorScale[0], 255.0f);
       }},
      {"faces.DXF", kxtest::DxfBytes(kxtest::DxfSample()),
       [](const ModelData& m, int32_t) {
         EXPECT_EQ(m.FaceCount, 2);
         EXPECT_EQ(m.PositionCount, 8);
         ExpectVec(m.Positions[0], 1, 1, 0);  // point 2 first: the winding reversed
         ExpectVec(m.Positions[2], 0, 0, 0);
         ExpectColour(m.Materials[0].Color, 200, 200, 200, 255);
         EXPECT_EQ(m.Materials[0].DrawMode, 3);
         EXPECT_EQ(m.Materials[0].DoubleSided, 1);
       }},
      {"cube.X", kxtest::XBytes(kxtest::XCube()),
       [](const ModelData& m, int32_t) {
         EXPECT_EQ(m.FaceCount, 12);
         EXPECT_EQ(m.PositionCount, 8);
         EXPECT_EQ(m.ColorCount, 8);
         EXPECT_EQ(m.UvCount, 8);
         ASSERT_EQ(m.MaterialCount, 1);
         EXPECT_STREQ(m.Materials[0].Name, "グループ");
         ExpectColour(m.Materials[0].Color, 127.5f, 63.75f, 255, 255);
         EXPECT_EQ(m.Materials[0].DrawModeExtra, 10);
         EXPECT_EQ(m.TextureCount, 1);
         for (int32_t f = 0; f < m.FaceCount; ++f) {
           const ModelCorner& c = m.Faces[size_t(f)].Corners[1];
           EXPECT_EQ(c.Position, c.Normal);
           EXPECT_EQ(c.Position, c.Color);
           EXPECT_EQ(c.Position, c.Uv);
         }
         // The file's normals, unchanged; no vertex colours: white.
         const Vec3 n = m.Normals[size_t(m.Faces[0].Corners[0].Normal)];
         const Vec3 p = m.Positions[size_t(m.Faces[0].Corners[0].Position)];
         EXPECT_NEAR(n.x, p.x * 0.57735f, 1e-5f);
         EXPECT_NEAR(n.z, p.z * 0.57735f, 1e-5f);
         ExpectColour(m.Colors[3], 255, 255, 255, 255);
         EXPECT_EQ(m.ColorScale[1], 255.0f);
         EXPECT_EQ(m.Bones[1].KeyLists.size(), 1u);
         EXPECT_EQ(m.Bones[1].KeyLists[0].size(), 16u);
         EXPECT_EQ(m.Bones[1].KeyLists[0][15].Rotation.w, 1.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture_.Clear();
    const ModelData* m = Load(c.name, c.bytes);
    ASSERT_TRUE(m);
    EXPECT_EQ(std::string(m->FileName), Path(c.name));
    EXPECT_EQ(m->Rebuild, 1);
    ExpectLitNormals(*m);
    EXPECT_LE(m->Skin.size(), m->Positions.size());
    EXPECT_GE(m->SkinnedNormals.size(), size_t(m->PositionCount));
    c.check(*m, m->Id);
    EXPECT_TRUE(capture_.Lines().empty()) << (capture_.Lines().empty() ? "" : capture_.Lines()[0]);
    EXPECT_TRUE(capture_.Boxes().empty());
  }
}

// A file its format refuses ends as a loaded new model, silently; the X
// loader's refusal leaves even the file name the road gave it.
TEST_F(ModelImportTest, RefusedFilesEndAsLoadedNewModels) {
  kxtest::RokFile rok = kxtest::RokTetrahedron();
  rok.palette.pop_back();  // 12 entries
  kxtest::LwoFile lwo = kxtest::LwoCube();
  lwo.form = "XORM";
  const std::string mqo = "Metasequoia Document\nFormat Text Ver 1.0\nEof\n";
  const std::string dxf = "  0\nSECTION\n  0\nEOF\n";
  const std::string x = "xof 0303txt 0032\nMesh broken { 3; 0.0;\n";
  struct Case {
    const char* name;
    Bytes bytes;
    bool full_path;
  };
  const std::vector<Case> cases = {
      {"bad.rok", kxtest::RokBytes(rok), true},
      {"bad.lwo", kxtest::LwoBytes(lwo), true},
      {"bad.mqo", Bytes(mqo.begin(), mqo.end()), true},
      {"bad.dxf", Bytes(dxf.begin(), dxf.end()), true},
      {"bad.x", Bytes(x.begin(), x.end()), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture_.Clear();
    const ModelData* m = Load(c.name, c.bytes);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->PositionCount, 0);
    EXPECT_EQ(m->FaceCount, 0);
    EXPECT_EQ(m->MaterialCount, 1);
    EXPECT_STREQ(m->Materials[0].Name, "グループ");
    EXPECT_EQ(m->BoneCount, 2);
    EXPECT_EQ(std::string(m->FileName), c.full_path ? Path(c.name) : std::string(c.name));
    EXPECT_TRUE(capture_.Lines().empty()) << (capture_.Lines().empty() ? "" : capture_.Lines()[0]);
    EXPECT_TRUE(capture_.Boxes().empty());
  }
}

// Faces beyond the library's capacity are dropped with one line, through the
// load road as through the parsers.
TEST_F(ModelImportTest, FacesBeyondTheCapacityAreLoggedOnce) {
  const int32_t capacity = LibCapacity, vertex_max = LibVertexMax;
  LibCapacity = 5;
  LibVertexMax = 20;
  const ModelData* x = Load("big.x", kxtest::XBytes(kxtest::XCube()));
  const ModelData* lwo = Load("big.lwo", kxtest::LwoBytes(kxtest::LwoCube()));
  LibCapacity = capacity;
  LibVertexMax = vertex_max;
  ASSERT_TRUE(x && lwo);
  EXPECT_EQ(x->FaceCount, 5);
  EXPECT_EQ(lwo->FaceCount, 5);
  ASSERT_EQ(capture_.Lines().size(), 2u);
  EXPECT_EQ(capture_.Lines()[0], Path("big.x") + " : ポリゴン数 12 ( 最大5を超えています )");
  EXPECT_EQ(capture_.Lines()[1], Path("big.lwo") + " : ポリゴン数 6 ( 最大5を超えています )");
}

// --- the X loader's share, on the bytes ---

ImportModel XParse(const kxtest::XMeshFile& f, IDirect3DDevice9* device, const ImportLimits& limits = {},
                   XMeshRead* read = nullptr) {
  const Bytes bytes = kxtest::XBytes(f);
  return XMeshParse(bytes.data(), bytes.size(), device, limits, read);
}

TEST_F(ModelImportTest, XTexturedMaterialsAlternateWithTheirFaces) {
  kxtest::XMeshFile f = kxtest::XCube();
  f.materials = std::vector<kxtest::XMaterialEntry>{{{1, 0, 0, 1}, "brick.bmp"}, {{0, 1, 0, 0.5}, "moss.tga"}};
  for (size_t i = 0; i < f.faces.size(); ++i) f.face_materials.push_back(int(i % 2));
  for (const auto& p : f.positions) f.uvs.push_back({p[0] * 0.5 + 0.5, p[1] * 0.5 + 0.5});
  kxtest::FileWrite("brick.bmp", Bmp(4, 4));
  const ModelData* m = Load("textured.x", kxtest::XBytes(f));
  ASSERT_TRUE(m);
  ASSERT_EQ(m->MaterialCount, 2);
  EXPECT_STREQ(m->Materials[0].Name, "brick");
  EXPECT_STREQ(m->Materials[1].Name, "moss");
  EXPECT_EQ(m->Materials[0].TextureIndex, 1);
  EXPECT_EQ(m->Materials[1].TextureIndex, 2);
  ExpectColour(m->Materials[1].Color, 0, 255, 0, 127.5f);
  ASSERT_EQ(m->TextureCount, 3);
  EXPECT_STREQ(m->Textures[1].Name, "brick.bmp");
  EXPECT_STREQ(m->Textures[2].Name, "moss.tga");
  // Wine's X loader hands the faces over sorted by material; whatever the
  // order, each face keeps the material the file gave it.
  ASSERT_EQ(m->FaceCount, 12);
  int found = 0;
  for (int32_t i = 0; i < 12; ++i) {
    const ModelFace& face = m->Faces[size_t(i)];
    for (size_t j = 0; j < f.faces.size(); ++j) {
      bool same = true;
      for (int c = 0; c < 3; ++c) {
        const Vec3& p = m->Positions[size_t(face.Corners[c].Position)];
        const auto& q = f.positions[size_t(f.faces[j][size_t(c)])];
        same = same && p.x == float(q[0]) && p.y == float(q[1]) && p.z == float(q[2]);
      }
      if (!same) continue;
      ++found;
      EXPECT_EQ(face.Material, f.face_materials[j]) << "face " << i << " is the file's face " << j;
    }
  }
  EXPECT_EQ(found, 12);
  const RenderCompanion* c = RenderCompanionGet(m->Id);
  EXPECT_NE(c->Textures[1], nullptr);
  EXPECT_EQ(c->Textures[2], nullptr);  // no moss.tga: the texture loader's line
  ASSERT_EQ(capture_.Lines().size(), 1u);
  EXPECT_NE(capture_.Lines()[0].find("moss.tga"), std::string::npos);
  EXPECT_FLOAT_EQ(m->Uvs[7].u, 1.0f);
}

TEST_F(ModelImportTest, XVertexColoursWithoutAlphaReadWhite) {
  kxtest::XMeshFile f = kxtest::XCube();
  for (size_t i = 0; i < f.positions.size(); ++i)
    f.colours.push_back({0.2, 0.4, 0.6, i % 2 ? 1.0 : 0.0});
  const ImportModel m = XParse(f, fixture_.Device());
  ASSERT_EQ(m.Colors.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    const ImportColor& c = m.Colors[i];
    EXPECT_EQ(c.a, 255.0f);
    // 0.2 x 255 = 51 as the loader rounds it into a byte.
    if (i % 2) {
      EXPECT_NEAR(c.r, 51, 1);
      EXPECT_NEAR(c.b, 153, 1);
    } else {
      EXPECT_EQ(c.r, 255.0f);
      EXPECT_EQ(c.g, 255.0f);
    }
  }
}

// Wine's X loader gives a mesh without a material list one material of
// diffuse (0.5, 0.5, 0.5, 0): taken as it comes, so it is transparent. A
// mesh without normals gets computed ones once stored.
TEST_F(ModelImportTest, XWithoutMaterialListOrNormals) {
  kxtest::XMeshFile f = kxtest::XCube();
  f.materials.reset();
  f.normals.clear();
  const ImportModel in = XParse(f, fixture_.Device());
  EXPECT_TRUE(in.Normals.empty());
  ASSERT_EQ(in.Materials.size(), 1u);
  EXPECT_FLOAT_EQ(in.Materials[0].Color.r, 127.5f);
  EXPECT_FLOAT_EQ(in.Materials[0].Color.a, 0.0f);
  for (const ImportFace& face : in.Faces) EXPECT_EQ(face.Material, 0);
  const ModelData* m = Load("plain.x", kxtest::XBytes(f));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->NormalCount, 8);
  ExpectLitNormals(*m);
  // A cube corner's computed normal runs along its diagonal.
  const Vec3 p = m->Positions[0];
  const Vec3 n = m->Normals[0];
  EXPECT_GT(n.x * p.x + n.y * p.y + n.z * p.z, 1.6f);
}

TEST_F(ModelImportTest, XLimitsAndRefusal) {
  ImportLimits limits;
  limits.Faces = 5;
  ImportModel m = XParse(kxtest::XCube(), fixture_.Device(), limits);
  EXPECT_EQ(m.Faces.size(), 5u);
  EXPECT_EQ(m.Note, ImportNote::FacesCut);
  EXPECT_EQ(m.NoteCount, 12);
  // Four vertices kept: only the faces on vertices 0 to 3 stay (fewer than
  // the twelve, none on a cut vertex).
  limits = ImportLimits{};
  limits.Vertices = 4;
  m = XParse(kxtest::XCube(), fixture_.Device(), limits);
  EXPECT_EQ(m.Positions.size(), 4u);
  ASSERT_EQ(m.Faces.size(), 2u);
  for (const ImportFace& face : m.Faces)
    for (int c = 0; c < 3; ++c) EXPECT_LT(face.Corners[c].Position, 4);
  EXPECT_EQ(m.Note, ImportNote::None);
  // No device, or bytes the loader refuses.
  XMeshRead read = XMeshRead::Loaded;
  m = XParse(kxtest::XCube(), nullptr, {}, &read);
  EXPECT_EQ(read, XMeshRead::Refused);
  EXPECT_EQ(m.Outcome, ImportOutcome::Refused);
  const Bytes junk = {'x', 'o', 'f', ' ', '0', '3'};
  m = XMeshParse(junk.data(), junk.size(), fixture_.Device(), {}, &read);
  EXPECT_EQ(read, XMeshRead::Refused);
}

}  // namespace
}  // namespace KXL
