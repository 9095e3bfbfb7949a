#include "models/import/import_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "models/import/dxf_reader.h"
#include "models/import/lwo_reader.h"
#include "models/import/mqo_reader.h"
#include "models/import/mx_reader.h"
#include "models/import/rok_reader.h"
#include "support/dxf_writer.h"
#include "support/lwo_writer.h"
#include "support/mqo_writer.h"
#include "support/mx_writer.h"
#include "support/rok_writer.h"

namespace KXL {
namespace {

std::unique_ptr<ModelData> Fresh() { return ModelNew(ModelDefaults{"data", false}); }

template <typename Parse>
ImportModel ParseOf(Parse parse, const kxtest::Bytes& bytes) {
  return parse(bytes.data(), bytes.size(), ImportLimits{});
}

float Length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// A format without normals: every corner points at a normal of its own
// position, and a position on a face has a unit normal (so the model lights
// like one whose file brought normals, not black).
TEST(ImportStore, FormatWithoutNormalsTakesTheComputedVertexNormals) {
  auto m = Fresh();
  m->Rebuild = 0;
  const ImportModel in = ParseOf(RokParse, kxtest::RokBytes(kxtest::RokTetrahedron()));
  ASSERT_EQ(in.Outcome, ImportOutcome::Loaded);
  ImportStore(in, "C:\\models\\tetra.rok", {}, m.get());
  EXPECT_STREQ(m->FileName, "C:\\models\\tetra.rok");
  EXPECT_EQ(m->PositionCount, 16);
  EXPECT_EQ(m->ColorCount, 16);
  EXPECT_EQ(m->UvCount, 1);
  EXPECT_EQ(m->FaceCount, 4);
  EXPECT_EQ(m->NormalCount, 16);
  ASSERT_EQ(m->Normals.size(), 16u);
  EXPECT_EQ(m->Skin.size(), 16u);
  EXPECT_EQ(m->SkinnedPositions.size(), 16u);
  EXPECT_EQ(m->Skin[5].AutoBind, 0);
  for (int32_t f = 0; f < m->FaceCount; ++f) {
    const ModelFace& face = m->Faces[size_t(f)];
    EXPECT_NEAR(Length(face.Normal), 1.0f, 1e-6f);
    for (int c = 0; c < face.CornerCount; ++c) {
      EXPECT_EQ(face.Corners[c].Normal, face.Corners[c].Position);
      // Each corner of a rok face has a position of its own: its normal is
      // the face's.
      const Vec3& n = m->Normals[size_t(face.Corners[c].Normal)];
      EXPECT_FLOAT_EQ(n.x, face.Normal.x);
      EXPECT_FLOAT_EQ(n.y, face.Normal.y);
      EXPECT_FLOAT_EQ(n.z, face.Normal.z);
    }
  }
  // The first face lies in z = 0: its normal runs along z.
  EXPECT_NEAR(std::fabs(m->Normals[0].z), 1.0f, 1e-6f);
  EXPECT_EQ(m->Materials[0].DrawMode, 3);
  EXPECT_EQ(m->Materials[0].DoubleSided, 1);
  EXPECT_STREQ(m->Materials[0].Name, "グループ");
  EXPECT_EQ(m->Rebuild, 1);
}

TEST(ImportStore, MaterialsAndTextureNames) {
  auto m = Fresh();
  const ImportModel in = ParseOf(MqoParse, kxtest::MqoBytes(kxtest::MqoSample()));
  ASSERT_EQ(in.Outcome, ImportOutcome::Loaded);
  ImportStore(in, "a.mqo", {}, m.get());
  ASSERT_EQ(m->MaterialCount, 2);
  EXPECT_STREQ(m->Materials[0].Name, "wood");
  EXPECT_EQ(m->Materials[0].TextureIndex, 1);
  EXPECT_FLOAT_EQ(m->Materials[0].Color.r, 127.5f);
  EXPECT_FLOAT_EQ(m->Materials[0].Color.g, 63.75f);
  EXPECT_EQ(m->Materials[0].DrawModeExtra, 10);
  EXPECT_EQ(m->Materials[1].TextureIndex, 0);
  EXPECT_EQ(m->Materials[1].Color.r, 255.0f);
  ASSERT_EQ(m->TextureCount, 2);
  EXPECT_EQ(m->Textures[0].Used, 0);
  EXPECT_EQ(m->Textures[1].Used, 1);
  EXPECT_STREQ(m->Textures[1].Name, "wood.bmp");
  EXPECT_EQ(m->UvCount, 7);
  EXPECT_EQ(m->Faces[1].Corners[2].Uv, 6);
  EXPECT_FLOAT_EQ(m->Positions[2].z, -0.5f);
}

// mx brings normals: they stay, and the weld shares the equal values.
TEST(ImportStore, WeldKeepsTheFileNormalsAndSharesEqualValues) {
  kxtest::MxFile f = kxtest::MxSample();
  f.faces.push_back(f.faces[0]);  // the same quad again: the weld shares it
  const ImportModel in = ParseOf(MxParse, kxtest::MxBytes(f));
  ASSERT_EQ(in.Positions.size(), 8u);
  auto m = Fresh();
  ImportStoreSteps steps;
  steps.Weld = true;
  steps.SkinAutoBind = 1;
  ImportStore(in, "a.mx", steps, m.get());
  EXPECT_EQ(m->FaceCount, 2);
  EXPECT_EQ(m->PositionCount, 4);
  EXPECT_EQ(m->Faces[1].Corners[0].Position, m->Faces[0].Corners[0].Position);
  EXPECT_EQ(m->NormalCount, 8);
  EXPECT_FLOAT_EQ(m->Normals[size_t(m->Faces[0].Corners[0].Normal)].z, 1.0f);  // (0, 0, -1) with z reversed
  EXPECT_EQ(m->Skin[0].AutoBind, 1);
}

TEST(ImportStore, RefusedResultStoresOnlyTheFileName) {
  auto m = Fresh();
  const ImportModel in = ParseOf(RokParse, kxtest::Bytes{'x'});
  ASSERT_EQ(in.Outcome, ImportOutcome::Refused);
  m->Rebuild = 0;
  ImportStore(in, "bad.rok", {}, m.get());
  EXPECT_STREQ(m->FileName, "bad.rok");
  EXPECT_EQ(m->PositionCount, 0);
  EXPECT_EQ(m->FaceCount, 0);
  EXPECT_EQ(m->MaterialCount, 1);
  EXPECT_EQ(m->Rebuild, 0);
  // A path longer than the field is cut, never overrun.
  const std::string longer(400, 'p');
  ImportStore(in, longer.c_str(), {}, m.get());
  EXPECT_EQ(std::strlen(m->FileName), 255u);
}

// Null when every count fits its array and every index a face or material
// holds is below the count it indexes (and inside the array), else what
// breaks.
const char* StoredProblem(const ModelData& m) {
  const size_t positions = size_t(m.PositionCount);
  if (m.PositionCount < 0 || m.Positions.size() < positions) return "positions";
  if (m.Skin.size() < positions || m.SkinnedPositions.size() < positions || m.SkinnedNormals.size() < positions)
    return "skin arrays";
  if (m.NormalCount < 0 || m.Normals.size() < size_t(m.NormalCount)) return "normals";
  if (m.ColorCount < 0 || m.Colors.size() < size_t(m.ColorCount)) return "colours";
  if (m.UvCount < 0 || m.Uvs.size() < size_t(m.UvCount)) return "uvs";
  if (m.FaceCount < 0 || m.Faces.size() < size_t(m.FaceCount)) return "faces";
  if (m.MaterialCount < 1 || m.Materials.size() < size_t(m.MaterialCount)) return "materials";
  if (m.TextureCount < 1 || m.Textures.size() < size_t(m.TextureCount)) return "textures";
  for (int32_t j = 0; j < m.MaterialCount; ++j) {
    const int32_t t = m.Materials[size_t(j)].TextureIndex;
    if (t < 0 || t >= m.TextureCount) return "material texture";
  }
  for (int32_t f = 0; f < m.FaceCount; ++f) {
    const ModelFace& face = m.Faces[size_t(f)];
    if (face.Material < 0 || face.Material >= m.MaterialCount) return "face material";
    for (int c = 0; c < face.CornerCount && c < kModelCornerMax; ++c) {
      const ModelCorner& k = face.Corners[c];
      if (k.Position < 0 || k.Position >= m.PositionCount) return "position index";
      // A model whose format brought no normals still has normal 0.
      if (k.Normal < 0 || size_t(k.Normal) >= std::max<size_t>(size_t(m.NormalCount), 1) ||
          size_t(k.Normal) >= m.Normals.size())
        return "normal index";
      if (k.Color < 0 || k.Color >= m.ColorCount) return "colour index";
      if (k.Uv < 0 || k.Uv >= m.UvCount) return "uv index";
    }
  }
  return nullptr;
}

// Every prefix of every format's fixture, stored: the record stays
// consistent whatever the parser made of the bytes.
TEST(ImportStore, EveryPrefixOfEveryFormatStoresAConsistentModel) {
  using Parser = ImportModel (*)(const void*, size_t, const ImportLimits&);
  struct Format {
    const char* name;
    Parser parse;
    kxtest::Bytes bytes;
    bool weld;
  };
  const Format formats[] = {
      {"rok", RokParse, kxtest::RokBytes(kxtest::RokTetrahedron()), false},
      {"mx", MxParse, kxtest::MxBytes(kxtest::MxSample()), true},
      {"mqo", MqoParse, kxtest::MqoBytes(kxtest::MqoSample()), false},
      {"lwo", LwoParse, kxtest::LwoBytes(kxtest::LwoCube()), false},
      {"dxf", DxfParse, kxtest::DxfBytes(kxtest::DxfSample()), false},
  };
  ImportLimits small;
  small.Faces = 3;
  small.Vertices = 5;
  for (const Format& format : formats) {
    size_t loaded = 0;
    for (size_t n = 0; n <= format.bytes.size(); ++n) {
      for (const ImportLimits& limits : {ImportLimits{}, small}) {
        const kxtest::Bytes part = kxtest::Prefix(format.bytes, n);
        const ImportModel in = format.parse(part.data(), part.size(), limits);
        auto m = Fresh();
        ImportStoreSteps steps;
        steps.Weld = format.weld;
        ImportStore(in, "p", steps, m.get());
        const char* problem = StoredProblem(*m);
        ASSERT_EQ(problem, nullptr) << format.name << " cut at " << n << ": " << problem;
        loaded += in.Outcome == ImportOutcome::Loaded;
      }
    }
    EXPECT_GT(loaded, 0u) << format.name;
  }
}

}  // namespace
}  // namespace KXL
