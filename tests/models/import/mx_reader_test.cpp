/*
 * Exercises MxParse, the binary mx reader, on files written from MxFile descriptions by MxBytes.
 * The tests pin how a quad's corners are reversed and its texel uvs divided by the size pair of
 * its texture. They also cover how name records become textures and materials by position, and how
 * numbers outside the tables are held inside. Other tests check that sections follow their
 * declared sizes, how limits cut faces, and that no changed byte or prefix makes the reader refuse
 * a file.
 */
#include "models/import/mx_reader.h"

#include <gtest/gtest.h>

#include "models/import/import_test_support.h"
#include "support/mx_writer.h"

namespace {

using kxtest::Bytes;
using kxtest::MxFile;
using kxtest::MxSample;

// Runs the shared byte-parsing helper with MxParse and the given limits.
KXL::ImportModel Parse(const Bytes& b, const KXL::ImportLimits& limits = {}) {
  return kxtest::ParseBytes(KXL::MxParse, b, limits);
}

TEST(MxReader, OneQuadReversedWithUvsInTexels) {
  const KXL::ImportModel m = Parse(kxtest::MxBytes(MxSample()));
  kxtest::ExpectLoaded(m);
  ASSERT_EQ(m.Faces.size(), 1u);
  ASSERT_EQ(m.Positions.size(), 4u);
  ASSERT_EQ(m.Normals.size(), 4u);
  ASSERT_EQ(m.Colors.size(), 4u);
  ASSERT_EQ(m.Uvs.size(), 4u);
  const KXL::ImportFace& f = m.Faces[0];
  EXPECT_EQ(f.CornerCount, 4);
  EXPECT_EQ(f.Material, 0);
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    // Corner c is record corner 3 - c as (x, -y, -z); the uvs keep their order.
    const float k = float(3 - c);
    // Worked through: corner 0 is expected at (3, -6, -9) and corner 3 at the origin.
    kxtest::ExpectVec(m.Positions[size_t(c)], k, -2 * k, -3 * k);
    kxtest::ExpectVec(m.Normals[size_t(c)], 0, 0, 1);
    kxtest::ExpectColour(m.Colors[size_t(c)], 0x33, 0x66, 0x99, 255);
    // Texel uvs are divided by the texture's size pair, 64 by 32 in the sample: corner 0 gives 32
    // / 64 = 0.5 and 16 / 32 = 0.5.
    EXPECT_FLOAT_EQ(m.Uvs[size_t(c)].u, float(32 + 8 * c) / 64);
    EXPECT_FLOAT_EQ(m.Uvs[size_t(c)].v, float(16 - 4 * c) / 32);
    EXPECT_EQ(f.Corners[c].Position, c);
    EXPECT_EQ(f.Corners[c].Normal, c);
    EXPECT_EQ(f.Corners[c].Color, c);
    EXPECT_EQ(f.Corners[c].Uv, c);
  }
  EXPECT_FLOAT_EQ(m.Uvs[0].u, 0.5f);
  EXPECT_FLOAT_EQ(m.Uvs[0].v, 0.5f);
  ASSERT_EQ(m.Materials.size(), 3u);  // one per name record
  EXPECT_EQ(m.Materials[0].TextureIndex, 0);
}

// Name record k is texture k + 1, so a face's texture number + 1 names its
// texture even after an empty record; the program's table gets the named ones
// in order.
TEST(MxReader, NameRecordsBecomeTexturesByPosition) {
  MxFile f = MxSample();
  f.faces[0].texture = 2;  // "floor": size pair 3
  f.faces[0].material = 1;
  const KXL::ImportModel m = Parse(kxtest::MxBytes(f));
  kxtest::ExpectLoaded(m);
  // Slot 0 plus one texture per name record, with the empty second record still taking slot 2.
  ASSERT_EQ(m.Textures.size(), 4u);
  EXPECT_EQ(m.Textures[1].Used, 1);
  EXPECT_EQ(m.Textures[1].Name, "wall.bmp");
  EXPECT_EQ(m.Textures[2].Used, 0);
  EXPECT_EQ(m.Textures[2].Name, "");
  EXPECT_EQ(m.Textures[3].Name, "floor.bmp");
  // The program's table keeps only named textures, so the empty record leaves no gap there.
  EXPECT_EQ(m.TableTextures, (std::vector<std::string>{"wall.bmp", "floor.bmp"}));
  // The face's texture number 2 plus 1.
  EXPECT_EQ(m.Materials[1].TextureIndex, 3);
  EXPECT_EQ(m.Faces[0].Material, 1);
  // The floor's size pair is 256 by 64, so corner 0's texels 32 and 16 become 0.125 and 0.25.
  EXPECT_FLOAT_EQ(m.Uvs[0].u, 32.0f / 256);
  EXPECT_FLOAT_EQ(m.Uvs[0].v, 16.0f / 64);
}

TEST(MxReader, ValuesOutsideTheTablesAreHeldInside) {
  struct Case {
    const char* name;
    void (*edit)(MxFile*);
    void (*check)(const KXL::ImportModel&);
  };
  const Case cases[] = {
      {"material 300 becomes 0", [](MxFile* f) { f->faces[0].material = 300; },
       [](const KXL::ImportModel& m) {
         EXPECT_EQ(m.Faces[0].Material, 0);
         // The index 300 falls back to 0 without widening the list, while 7 in the next case grows
         // it to 8.
         EXPECT_EQ(m.Materials.size(), 3u);
       }},
      {"material 7 adds materials", [](MxFile* f) { f->faces[0].material = 7; },
       [](const KXL::ImportModel& m) {
         EXPECT_EQ(m.Faces[0].Material, 7);
         EXPECT_EQ(m.Materials.size(), 8u);
       }},
      {"texture 500 is none", [](MxFile* f) { f->faces[0].texture = 500; },
       [](const KXL::ImportModel& m) {
         EXPECT_EQ(m.Materials[0].TextureIndex, 0);
         // With no texture the uv still reads the sample's 0.5.
         EXPECT_FLOAT_EQ(m.Uvs[0].u, 0.5f);
       }},
      {"texture 3 past the names is none", [](MxFile* f) { f->faces[0].texture = 3; },
       [](const KXL::ImportModel& m) { EXPECT_EQ(m.Materials[0].TextureIndex, 0); }},
      {"zero width gives uv 0", [](MxFile* f) { f->sizes[0] = {0, 32}; },
       [](const KXL::ImportModel& m) {
         // A zero width gives u 0 rather than a division by zero, while v is still divided by 32.
         EXPECT_EQ(m.Uvs[0].u, 0.0f);
         EXPECT_FLOAT_EQ(m.Uvs[0].v, 0.5f);
       }},
      {"negative face size reads no face", [](MxFile* f) { f->faces_bytes = -168; },
       [](const KXL::ImportModel& m) { EXPECT_TRUE(m.Faces.empty()); }},
      {"negative size table counts as empty", [](MxFile* f) {
         // The table is declared as -60 bytes and holds no entries; the face still loads and its
         // uvs read 0.
         f->sizes_bytes = -60;
         f->sizes.clear();
       },
       [](const KXL::ImportModel& m) {
         ASSERT_EQ(m.Faces.size(), 1u);
         EXPECT_EQ(m.Uvs[0].u, 0.0f);
       }},
      {"face size larger than the file", [](MxFile* f) { f->faces_bytes = 168 * 5000; },
       [](const KXL::ImportModel& m) {
         // Only the one face the file holds is read, and the name records, which the declared size
         // places past the end, give no textures.
         EXPECT_EQ(m.Faces.size(), 1u);
         EXPECT_EQ(m.Textures.size(), 1u);  // the names lie past the end
       }},
      {"a name of 16 bytes has no terminator",
       [](MxFile* f) { f->names[0] = "abcdefghijklmnop"; },
       [](const KXL::ImportModel& m) { EXPECT_EQ(m.Textures[1].Name, "abcdefghijklmnop.bmp"); }},
      {"256 names: 256 materials, 255 textures", [](MxFile* f) {
         // 257 name records give 256 materials and, with slot 0, 256 textures, of which 255 reach
         // the program's table.
         f->names.assign(257, "n");
         f->faces[0].texture = 254;
         f->faces[0].material = 255;
       },
       [](const KXL::ImportModel& m) {
         EXPECT_EQ(m.Materials.size(), 256u);
         EXPECT_EQ(m.Textures.size(), 256u);
         EXPECT_EQ(m.TableTextures.size(), 255u);
         EXPECT_EQ(m.Materials[255].TextureIndex, 0);  // 254 is past the size table
       }},
      {"no names gives one material", [](MxFile* f) { f->names.clear(); },
       [](const KXL::ImportModel& m) {
         // With no name records there is still one material and texture slot 0.
         EXPECT_EQ(m.Materials.size(), 1u);
         EXPECT_EQ(m.Textures.size(), 1u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MxFile f = MxSample();
    c.edit(&f);
    const KXL::ImportModel m = Parse(kxtest::MxBytes(f));
    kxtest::ExpectLoaded(m);
    c.check(m);
  }
}

// The sections follow each other by their declared sizes, whole units of the
// size table or not.
TEST(MxReader, SectionsFollowTheirDeclaredSizes) {
  MxFile f = MxSample();
  Bytes bytes = kxtest::MxBytes(f);
  // Ten more bytes after the size table, declared with it.
  const size_t table_end = 32 + 60;
  bytes.insert(bytes.begin() + long(table_end), 10, 0xEE);
  // Byte 8 is set to 70, the old 60 plus the 10 inserted bytes.
  bytes[8] = 70;
  const KXL::ImportModel m = Parse(bytes);
  kxtest::ExpectLoaded(m);
  ASSERT_EQ(m.Faces.size(), 1u);
  // The face and the names still read correctly, so the reader skipped exactly the declared size,
  // not whole table entries.
  kxtest::ExpectVec(m.Positions[0], 3, -6, -9);
  EXPECT_EQ(m.Textures[1].Name, "wall.bmp");
}

TEST(MxReader, LimitsCutFacesAndTheFileItsCounts) {
  MxFile f = MxSample();
  // 2100 faces, of which only 2000 load even without limits, and no note is set for that.
  f.faces.resize(2100, f.faces[0]);
  KXL::ImportModel m = Parse(kxtest::MxBytes(f));
  kxtest::ExpectLoaded(m);
  EXPECT_EQ(m.Faces.size(), 2000u);
  EXPECT_EQ(m.Note, KXL::ImportNote::None);
  KXL::ImportLimits limits;
  // Ten quads of 4 positions each make exactly 40 vertices.
  limits.Faces = 10;
  limits.Vertices = 40;
  m = Parse(kxtest::MxBytes(f), limits);
  EXPECT_EQ(m.Faces.size(), 10u);
  EXPECT_EQ(m.Positions.size(), 40u);
  // The logged count is 2000, the number left after the built-in cap, not the 2100 in the file.
  EXPECT_EQ(kxtest::LogOf(m), "m.file : ポリゴン数 2000 ( 最大10を超えています )");
}

// An mx file is never refused: whatever a byte holds, the result loads.
TEST(MxReader, EveryChangedByteKeepsItsPromises) {
  const Bytes full = kxtest::MxBytes(MxSample());
  // The expected count is five per byte of the file.
  EXPECT_EQ(kxtest::EveryByteChangedConsistent(KXL::MxParse, full), 5 * full.size());
}

TEST(MxReader, EveryPrefixReadsWholeRecordsOnly) {
  MxFile f = MxSample();
  f.faces.push_back(f.faces[0]);
  const Bytes full = kxtest::MxBytes(f);
  // Every prefix length from 0 to the whole file counts as consistent.
  EXPECT_EQ(kxtest::EveryPrefixConsistent(KXL::MxParse, full), full.size() + 1);
  const size_t faces_at = 32 + 60;
  // Lengths 167, 168, 335 and 336 bytes past the faces' start hold 0, 1, 1 and 2 whole 168-byte
  // face records.
  for (size_t n : {faces_at + 167, faces_at + 168, faces_at + 335, faces_at + 336}) {
    const KXL::ImportModel m = Parse(kxtest::Prefix(full, n));
    EXPECT_EQ(m.Faces.size(), (n - faces_at) / 168) << n;
  }
}

}  // namespace
