/*
 * Checks the LWO importer on bytes built from an LwoFile description and its chunk list, starting
 * from a red cube of 8 points and 6 quads. The tests cover how SURF chunks colour surfaces, which
 * polygons are skipped, chunk-layout edits that load or refuse, the point and face limits, and
 * models built from changed bytes and cut-off files. Several tests edit the chunk list directly
 * before writing, with PNTS, SRFS, POLS and then the SURF chunks at indices 0, 1, 2 and 3.
 */
#include "models/import/lwo_reader.h"

#include <gtest/gtest.h>

#include "models/import/import_test_support.h"
#include "support/lwo_writer.h"

namespace {

using kxtest::Bytes;
using kxtest::LwoCube;
using kxtest::LwoFile;

KXL::ImportModel Parse(const Bytes& b, const KXL::ImportLimits& limits = {}) {
  return kxtest::ParseBytes(KXL::LwoParse, b, limits);
}

TEST(LwoReader, RedCube) {
  const LwoFile f = LwoCube();
  const KXL::ImportModel m = Parse(kxtest::LwoBytes(f));
  kxtest::ExpectLoaded(m);
  ASSERT_EQ(m.Positions.size(), 8u);
  kxtest::ExpectVec(m.Positions[7], 10, 10, 10);
  kxtest::ExpectVec(m.Positions[2], 0, 10, 0);
  ASSERT_EQ(m.Faces.size(), 6u);
  // There is one colour per kept face, and every corner of face j uses colour j.
  ASSERT_EQ(m.Colors.size(), 6u);
  for (size_t j = 0; j < 6; ++j) {
    const KXL::ImportFace& face = m.Faces[j];
    EXPECT_EQ(face.CornerCount, 4);
    EXPECT_EQ(face.Material, 0);
    kxtest::ExpectColour(m.Colors[j], 255, 0, 0, 255);
    for (int c = 0; c < 4; ++c) {
      // Corner positions are the file's point indices, copied unchanged.
      EXPECT_EQ(face.Corners[c].Position, f.polygons[j].points[size_t(c)]);
      EXPECT_EQ(face.Corners[c].Color, int32_t(j));
      EXPECT_EQ(face.Corners[c].Uv, 0);
      EXPECT_EQ(face.Corners[c].Normal, 0);
    }
  }
  ASSERT_EQ(m.Materials.size(), 1u);
  kxtest::ExpectColour(m.Materials[0].Color, 255, 0, 0, 255);
  EXPECT_FALSE(m.Materials[0].Named);
  ASSERT_EQ(m.Uvs.size(), 1u);
}

// Surface numbers in the polygons start at 1, so polygons 1 and 4 on surface 2 land on material 1
// and the rest on material 0.
LwoFile TwoSurfaces() {
  LwoFile f = LwoCube();
  f.surfaces = {"Red", "Blue"};
  f.polygons[1].surface = 2;
  f.polygons[4].surface = 2;
  return f;
}

TEST(LwoReader, SurfaceColours) {
  struct Case {
    const char* name;
    void (*edit)(LwoFile*);
    void (*check)(const KXL::ImportModel&);
  };
  // Each SURF entry gives a name, a colour and the COLR chunk size. A size of 2 leaves the grey
  // default in place.
  const Case cases[] = {
      {"second surface without COLR is grey", [](LwoFile*) {},
       [](const KXL::ImportModel& m) {
         ASSERT_EQ(m.Materials.size(), 2u);
         kxtest::ExpectColour(m.Materials[1].Color, 128, 128, 128, 255);
         kxtest::ExpectColour(m.Colors[1], 128, 128, 128, 255);
         EXPECT_EQ(m.Faces[1].Material, 1);
         EXPECT_EQ(m.Faces[0].Material, 0);
       }},
      {"equal colours take the last material",
       [](LwoFile* f) { f->surfs.push_back({"Blue", std::array<uint8_t, 3>{255, 0, 0}, 4, false}); },
       [](const KXL::ImportModel& m) {
         EXPECT_EQ(m.Faces[0].Material, 1);
         EXPECT_EQ(m.Faces[1].Material, 1);
       }},
      {"an unmatched SURF colours the next surface",
       [](LwoFile* f) { f->surfs.push_back({"Other", std::array<uint8_t, 3>{0, 0, 255}, 4, true}); },
       [](const KXL::ImportModel& m) { kxtest::ExpectColour(m.Materials[1].Color, 0, 0, 255, 255); }},
      {"a SURF past the last surface is ignored",
       [](LwoFile* f) {
         f->surfs.push_back({"Blue", std::array<uint8_t, 3>{0, 0, 255}, 4, true});
         f->surfs.push_back({"Third", std::array<uint8_t, 3>{0, 255, 0}, 4, true});
       },
       [](const KXL::ImportModel& m) {
         ASSERT_EQ(m.Materials.size(), 2u);
         kxtest::ExpectColour(m.Materials[1].Color, 0, 0, 255, 255);
       }},
      {"a COLR of 2 bytes is no colour",
       [](LwoFile* f) { f->surfs.push_back({"Blue", std::array<uint8_t, 3>{1, 2, 3}, 2, false}); },
       [](const KXL::ImportModel& m) { kxtest::ExpectColour(m.Materials[1].Color, 128, 128, 128, 255); }},
      {"SURF before SRFS still finds its surface",
       [](LwoFile*) {},
       [](const KXL::ImportModel& m) { kxtest::ExpectColour(m.Materials[0].Color, 255, 0, 0, 255); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LwoFile f = TwoSurfaces();
    c.edit(&f);
    std::vector<kxtest::LwoChunk> chunks = kxtest::LwoChunks(f);
    // The case is picked by its name text, so renaming it stops the swap. The swap puts the first
    // SURF (index 3) in front of SRFS (index 1).
    if (std::string(c.name).find("before SRFS") != std::string::npos) std::swap(chunks[1], chunks[3]);
    const KXL::ImportModel m = Parse(kxtest::LwoBytes(f, chunks));
    kxtest::ExpectLoaded(m);
    c.check(m);
  }
}

TEST(LwoReader, PolygonsOutsideTheTablesAreSkipped) {
  LwoFile f = TwoSurfaces();
  f.polygons = {
      {{0, 1, 2, 3, 4}, 1, {}},  // five points
      {{0, 1, 2}, 0, {}},        // surface 0
      {{0, 1, 2}, 3, {}},        // surface 3 of 2
      {{0, 1, 99}, 1, {}},       // point 99 of 8
      {{}, 1, {}},               // no points
      {{1, 2, 3}, 2, {}},        // kept: face 0
      {{0, 1, 2}, -1, {}},       // detail polygons follow: skipped with them
  };
  Bytes bytes;
  {
    // The detail block: a count of 2, then two polygons, then a normal one.
    std::vector<kxtest::LwoChunk> chunks = kxtest::LwoChunks(f);
    // Extra bytes go after the -1 polygon already in the POLS data: a detail count of 2, two
    // triangles on surface 1, then a quad on points 4 to 7.
    kxtest::ByteWriter pols(chunks[2].data);
    pols.U16BE(2);
    for (int i = 0; i < 2; ++i) pols.U16BE(3).U16BE(0).U16BE(1).U16BE(2).U16BE(1);
    pols.U16BE(4).U16BE(4).U16BE(5).U16BE(6).U16BE(7).U16BE(1);  // kept: face 1
    chunks[2].data = pols.Take();
    bytes = kxtest::LwoBytes(f, chunks);
  }
  const KXL::ImportModel m = Parse(bytes);
  kxtest::ExpectLoaded(m);
  // Only the {1, 2, 3} triangle and the added quad survive. The quad's colour index is 1, which
  // shows that colours count kept faces and not polygons read.
  ASSERT_EQ(m.Faces.size(), 2u);
  EXPECT_EQ(m.Faces[0].CornerCount, 3);
  EXPECT_EQ(m.Faces[0].Corners[0].Position, 1);
  EXPECT_EQ(m.Faces[0].Material, 1);
  EXPECT_EQ(m.Faces[1].CornerCount, 4);
  EXPECT_EQ(m.Faces[1].Corners[3].Position, 7);
  EXPECT_EQ(m.Faces[1].Corners[3].Color, 1);
  EXPECT_EQ(m.Colors.size(), 2u);
}

TEST(LwoReader, ChunkLayout) {
  struct Case {
    const char* name;
    void (*edit)(std::vector<kxtest::LwoChunk>*, LwoFile*);
    bool loads;
    size_t faces;
  };
  // The last field of a chunk, when set, overrides the size written in its header, so a chunk can
  // claim more bytes than it holds.
  const Case cases[] = {
      {"odd unknown chunk before POLS",
       [](std::vector<kxtest::LwoChunk>* c, LwoFile*) { c->insert(c->begin() + 2, {"ODDC", Bytes{1, 2, 3}, {}}); },
       true, 6},
      {"unknown chunk that claims too much ends the reading",
       [](std::vector<kxtest::LwoChunk>* c, LwoFile*) { c->push_back({"HUGE", Bytes{1, 2}, 0xFFFFFFF0u}); },
       true, 6},
      {"no PNTS", [](std::vector<kxtest::LwoChunk>* c, LwoFile*) { c->erase(c->begin()); }, false, 0},
      {"no SRFS", [](std::vector<kxtest::LwoChunk>* c, LwoFile*) { c->erase(c->begin() + 1); }, false, 0},
      {"no POLS", [](std::vector<kxtest::LwoChunk>* c, LwoFile*) { c->erase(c->begin() + 2); }, false, 0},
      {"empty SRFS", [](std::vector<kxtest::LwoChunk>* c, LwoFile*) { (*c)[1].data.clear(); }, false, 0},
      {"first byte not F", [](std::vector<kxtest::LwoChunk>*, LwoFile* f) { f->form = "XORM"; }, false, 0},
      {"only the F is tested", [](std::vector<kxtest::LwoChunk>*, LwoFile* f) { f->form = "FOOO"; }, true, 6},
      {"form size ending before POLS",
       [](std::vector<kxtest::LwoChunk>*, LwoFile* f) { f->form_size = 4 + 8 + 96 + 8 + 4; }, false, 0},
      {"PNTS claiming more than the file",
       [](std::vector<kxtest::LwoChunk>* c, LwoFile*) {
         kxtest::LwoChunk p = (*c)[0];
         c->erase(c->begin());
         // Moving PNTS last and cutting it to 50 bytes keeps four whole points. Only the quad on
         // points 0 to 3 can then be kept.
         p.data.resize(50);  // four whole points and a part
         p.size = 96;
         c->push_back(p);
       },
       true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LwoFile f = LwoCube();
    std::vector<kxtest::LwoChunk> chunks = kxtest::LwoChunks(f);
    c.edit(&chunks, &f);
    const KXL::ImportModel m = Parse(kxtest::LwoBytes(f, chunks));
    if (!c.loads) {
      kxtest::ExpectRefused(m);
      continue;
    }
    kxtest::ExpectLoaded(m);
    EXPECT_EQ(m.Faces.size(), c.faces);
  }
}

// With a limit of 4 faces, four faces and four colours stay and the log reports 6 against 4. With
// a limit of 4 points, only the quad using points 0 to 3 stays; the note is VerticesCut and no
// line is logged.
TEST(LwoReader, LimitsDropPointsAndFacesWithOneLogLine) {
  KXL::ImportLimits limits;
  limits.Faces = 4;
  KXL::ImportModel m = Parse(kxtest::LwoBytes(LwoCube()), limits);
  kxtest::ExpectLoaded(m);
  EXPECT_EQ(m.Faces.size(), 4u);
  EXPECT_EQ(m.Colors.size(), 4u);
  EXPECT_EQ(kxtest::LogOf(m), "m.file : ポリゴン数 6 ( 最大4を超えています )");
  limits = KXL::ImportLimits{};
  limits.Vertices = 4;
  m = Parse(kxtest::LwoBytes(LwoCube()), limits);
  kxtest::ExpectLoaded(m);
  EXPECT_EQ(m.Positions.size(), 4u);
  EXPECT_EQ(m.Faces.size(), 1u);  // only the quad on points 0 to 3
  EXPECT_EQ(m.Note, KXL::ImportNote::VerticesCut);
  EXPECT_EQ(kxtest::LogOf(m), "");
}

TEST(LwoReader, EveryChangedByteKeepsItsPromises) {
  LwoFile f = TwoSurfaces();
  // The extra SURF makes the SURF matching part of the bytes under change.
  f.surfs.push_back({"Blue", std::array<uint8_t, 3>{0, 0, 255}, 4, true});
  const Bytes full = kxtest::LwoBytes(f);
  kxtest::ExpectChangedBytesLoadOrRefuse(KXL::LwoParse, full);
}

TEST(LwoReader, EveryPrefixKeepsItsPromises) {
  LwoFile f = TwoSurfaces();
  f.surfs.push_back({"Blue", std::array<uint8_t, 3>{0, 0, 255}, 4, true});
  const Bytes full = kxtest::LwoBytes(f);
  // Loads once POLS has begun: PNTS, SRFS and the POLS header are there.
  const size_t pols_data = 12 + (8 + 96) + (8 + 10) + 8;
  EXPECT_EQ(kxtest::EveryPrefixConsistent(KXL::LwoParse, full), full.size() + 1 - pols_data);
}

}  // namespace
