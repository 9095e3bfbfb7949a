/*
 * Tests KxbParse, which allocates a BoneMesh2D and hands it back through a unique_ptr, or leaves
 * the pointer null when the header or a count refuses the file. Each test describes a file as a
 * KxbFile, usually a KxbSample of one version, turns it into bytes with KxbBytes and compares
 * vertices, skin, polygons, textures, groups, motions and bone key lists with that description.
 * ExpectConsistent checks the size and range rules a mesh must keep whatever its input, including
 * truncated files, which still yield a mesh. The last test installs the mesh of every prefix into
 * a BoneMeshTable and skins it.
 */
#include "anim2d/kxb_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim2d/bone_mesh_table.h"
#include "anim2d/format_test_support.h"
#include "support/kxb_writer.h"

namespace {

using KXL::BoneMesh2D;
using KXL::FormatRead;
using kxtest::Bytes;
using kxtest::KxbFile;
using kxtest::KxbSample;

// The mesh starts null and stays null when the reader refuses the file.
struct Parsed {
  std::unique_ptr<BoneMesh2D> mesh;
  FormatRead result;
};

Parsed Parse(const Bytes& bytes) {
  Parsed p;
  p.result = KXL::KxbParse(bytes.data(), bytes.size(), &p.mesh);
  return p;
}

// The Skin and Skinned arrays must be as long as Vertices, every count must lie within its format
// limit, and each bone's key list range from First to First plus Count must lie inside Keys; the
// sum is taken in size_t so that a huge Count cannot wrap around in the check itself.
void ExpectConsistent(const BoneMesh2D& m) {
  EXPECT_EQ(m.Skin.size(), m.Vertices.size());
  EXPECT_EQ(m.Skinned.size(), m.Vertices.size());
  EXPECT_LE(m.Vertices.size(), 65535u);
  EXPECT_GE(m.TextureCount, 0);
  EXPECT_LE(m.TextureCount, KXL::kKxbTextureMax);
  EXPECT_GE(m.GroupCount, 0);
  EXPECT_LE(m.GroupCount, KXL::kKxbGroupMax);
  EXPECT_GE(m.MotionCount, 0);
  EXPECT_LE(m.MotionCount, KXL::kKxbMotionMax);
  EXPECT_GE(m.BoneCount, 0);
  EXPECT_LE(m.BoneCount, KXL::kKxbBoneMax);
  for (const KXL::KxbPolygon& p : m.Polygons) EXPECT_LE(p.CornerCount, KXL::kKxbCornerMax);
  for (const KXL::BoneMesh2DBone& b : m.Bones) {
    EXPECT_LE(b.Lists.size(), size_t(KXL::kKxbMotionMax));
    for (const KXL::BoneMesh2DKeyList& list : b.Lists) {
      ASSERT_GE(list.Count, 0);
      ASSERT_LE(size_t(list.First) + size_t(list.Count), m.Keys.size());
    }
  }
}

TEST(KxbReader, BothVersionsReadEverySection) {
  for (int32_t version : {2004000, 2004020}) {
    SCOPED_TRACE(version);
    const KxbFile f = KxbSample(version);
    const Parsed p = Parse(kxtest::KxbBytes(f));
    ASSERT_EQ(p.result, FormatRead::Loaded);
    const BoneMesh2D& m = *p.mesh;
    EXPECT_EQ(m.Version, version);
    ASSERT_EQ(m.Vertices.size(), f.vertices.size());
    ASSERT_EQ(m.Colours.size(), f.colours.size());
    ASSERT_EQ(m.Uvs.size(), f.uvs.size());
    for (size_t i = 0; i < f.vertices.size(); ++i) {
      EXPECT_EQ(m.Vertices[i].X, f.vertices[i][0]);
      EXPECT_EQ(m.Vertices[i].Y, f.vertices[i][1]);
      EXPECT_EQ(m.Colours[i].G, f.colours[i][1]);
      EXPECT_EQ(m.Uvs[i].V, f.uvs[i][1]);
      EXPECT_EQ(m.Skin[i].Bone0, f.skin[i].bone0);
      EXPECT_EQ(m.Skin[i].Bone1, f.skin[i].bone1);
      EXPECT_EQ(m.Skin[i].Weight, f.skin[i].weight);
    }
    ASSERT_EQ(m.Polygons.size(), f.polygons.size());
    // Polygon 5 of the sample has four corners, the case where every corner slot is used.
    const KXL::KxbPolygon& poly = m.Polygons[5];
    EXPECT_EQ(poly.Enabled, 1);
    ASSERT_EQ(poly.CornerCount, 4);
    EXPECT_EQ(poly.Corners[2].Vertex, f.polygons[5].corners[2].vertex);
    EXPECT_EQ(poly.Corners[3].Uv, f.polygons[5].corners[3].uv);
    EXPECT_EQ(poly.Group, f.polygons[5].group);
    ASSERT_EQ(m.TextureCount, 2);
    EXPECT_EQ(m.Textures[0].Used, 1);
    EXPECT_STREQ(m.Textures[0].Name, "flag.png");
    EXPECT_EQ(m.Textures[1].Used, 0);  // no name in the file
    EXPECT_STREQ(m.Textures[1].Name, "");
    ASSERT_EQ(m.GroupCount, 2);
    EXPECT_STREQ(m.Groups[1].Name, "back");
    EXPECT_EQ(m.Groups[1].R, 128.0f);
    EXPECT_EQ(m.Groups[1].DrawFlag, 0);
    EXPECT_EQ(m.Groups[1].Byte, 7);
    EXPECT_EQ(m.Groups[1].Extra[4], 5u);
    EXPECT_EQ(m.ColourMode, 1);
    EXPECT_EQ(m.MeshValue3, 1.0f);
    ASSERT_EQ(m.MotionCount, 1);
    EXPECT_STREQ(m.Motions[0].Name, "wave");
    EXPECT_EQ(m.Motions[0].FrameCount, 40);
    ASSERT_EQ(m.BoneCount, 3);
    for (int b = 0; b < 3; ++b) {
      const KXL::BoneMesh2DBone& bone = m.Bones[b];
      EXPECT_STREQ(bone.Name, f.bones[size_t(b)].name.text.c_str());
      EXPECT_EQ(bone.Parent, f.bones[size_t(b)].parent);
      EXPECT_EQ(bone.RestX, f.bones[size_t(b)].x);
      EXPECT_EQ(bone.RestAngle, f.bones[size_t(b)].angle);
      int32_t count;
      const KXL::BoneMesh2DKey* keys = m.KeysOf(b, 0, &count);
      ASSERT_EQ(count, 2);
      EXPECT_EQ(keys[1].Frame, 20);
      EXPECT_EQ(keys[1].Angle, 15.0f * float(b));
      EXPECT_EQ(keys[1].ScaleY, 1.2f);
    }
    // Bones has an entry past BoneCount, and that entry holds no key lists.
    EXPECT_EQ(m.Bones[3].Lists.size(), 0u);
    // What the loader sets stays at the defaults.
    EXPECT_STREQ(m.Name, "新規.KXB");
    EXPECT_EQ(m.ColourA, 255.0f);
    ExpectConsistent(m);
  }
}

// Each refused header must return before any mesh is allocated.
TEST(KxbReader, HeaderResultsGiveNoMesh) {
  struct Case {
    const char* name;
    const char* magic;
    int32_t version;
    FormatRead expected;
  };
  const Case cases[] = {
      {"other magic", "KXA", 2004020, FormatRead::WrongKind},
      {"too old", "KXB", 2003999, FormatRead::TooOld},
      {"too new", "KXB", 2004021, FormatRead::TooNew},
      {"between the versions", "KXB", 2004010, FormatRead::UnreadVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KxbFile f = KxbSample(2004020);
    f.magic = c.magic;
    f.version = c.version;
    const Parsed p = Parse(kxtest::KxbBytes(f));
    EXPECT_EQ(p.result, c.expected);
    EXPECT_EQ(p.mesh, nullptr);
  }
}

// The sample accepts four corners, while five written corners or a declared count of 255 are both
// refused; the other cases push a single count or name length past its range or below zero.
TEST(KxbReader, CountsAndLengthsBeyondTheFormatRefuseTheFile) {
  struct Case {
    const char* name;
    void (*change)(KxbFile&);
  };
  const Case cases[] = {
      {"5 corners", [](KxbFile& f) { f.polygons[1].corners.resize(5); }},
      {"255 corners declared", [](KxbFile& f) { f.polygons[0].corner_count = 255; }},
      {"257 textures", [](KxbFile& f) { f.texture_count = 257; }},
      {"257 groups", [](KxbFile& f) { f.group_count = 257; }},
      {"negative group count", [](KxbFile& f) { f.group_count = -1; }},
      {"101 motions", [](KxbFile& f) { f.motion_count = 101; }},
      {"negative motion count", [](KxbFile& f) { f.motion_count = -3; }},
      {"129 bones", [](KxbFile& f) { f.bone_count = 129; }},
      {"negative bone count", [](KxbFile& f) { f.bone_count = int32_t(0x80000000u); }},
      {"bone name of 256", [](KxbFile& f) { f.bones[0].name.length = 256; }},
      {"bone name of -1", [](KxbFile& f) { f.bones[2].name.length = -1; }},
      {"group name of 300", [](KxbFile& f) { f.groups[1].name.text.assign(300, 'g'); }},
      {"texture name of 256", [](KxbFile& f) { f.textures[0].name.length = 256; }},
      {"motion name of -2^31", [](KxbFile& f) { f.motions[0].name.length = int32_t(0x80000000u); }},
      {"negative key count", [](KxbFile& f) { f.bones[2].lists[0].count = -1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KxbFile f = KxbSample(2004000);
    c.change(f);
    const Parsed p = Parse(kxtest::KxbBytes(f));
    EXPECT_EQ(p.result, FormatRead::Malformed);
    EXPECT_EQ(p.mesh, nullptr);
  }
}

// The counts claim 65535 vertices and colours, but only the bytes that follow are there.
TEST(KxbReader, LyingCountsInAShortFileAllocateOnlyWhatIsThere) {
  KxbFile f;
  f.vertex_count = 65535;
  f.colour_count = 65535;
  f.vertices = {{1, 2}, {3, 4}};
  const Bytes bytes = kxtest::KxbBytes(f);
  Parsed p = Parse(bytes);
  ASSERT_EQ(p.result, FormatRead::Truncated);
  // Whatever follows the counts is taken for vertices, and no more.
  const size_t fitting = (bytes.size() - 13) / 8;
  EXPECT_EQ(p.mesh->Vertices.size(), fitting);
  EXPECT_EQ(p.mesh->Vertices[1].Y, 4.0f);
  EXPECT_LE(p.mesh->Vertices.capacity(), fitting);
  // Vertices for which the file has no skin get bone 0.
  EXPECT_EQ(p.mesh->Skin.size(), fitting);  // bone 0 for the vertices without skin
  EXPECT_EQ(p.mesh->Skin[1].Bone0, 0);

  f = KxbSample(2004020);
  // A key count of INT32_MAX in a short file must end as Truncated, with Keys growing only by what
  // was actually read and every list range still inside Keys.
  f.bones[1].lists[0].count = INT32_MAX;
  p = Parse(kxtest::KxbBytes(f));
  ASSERT_EQ(p.result, FormatRead::Truncated);
  EXPECT_LT(p.mesh->Keys.capacity(), 64u);
  ExpectConsistent(*p.mesh);
}

// One table is shared by every prefix, so installs keep replacing the meshes in its slots while
// SkinAll runs over everything installed so far.
TEST(KxbReader, EveryPrefixGivesAConsistentMeshThatSkins) {
  auto table = std::make_unique<KXL::BoneMeshTable>();
  for (int32_t version : {2004000, 2004020}) {
    const Bytes full = kxtest::KxbBytes(KxbSample(version, 2, 1));
    for (size_t n = 0; n <= full.size(); ++n) {
      SCOPED_TRACE(testing::Message() << version << " cut at " << n << " of " << full.size());
      Parsed p = Parse(kxtest::Prefix(full, n));
      ASSERT_EQ(p.result, kxtest::PrefixResult(n, full.size(), 3));
      // Prefixes shorter than the header give no mesh, so there is nothing to check or install.
      if (!p.mesh) continue;
      ExpectConsistent(*p.mesh);
      // The slot is the prefix length modulo kKxbSlotMax, so every slot gets used and refilled;
      // the table takes ownership of the mesh.
      ASSERT_TRUE(table->Install(int32_t(n % KXL::kKxbSlotMax), std::move(p.mesh), "cut.KXB"));
      table->SkinAll();
    }
  }
}

}  // namespace
