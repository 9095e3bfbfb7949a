/*
 * Exercises RokParse on text rok files written from RokFile descriptions by RokBytes. Each face is
 * traced through its edge numbers to points and gets four position slots and four colour slots, so
 * a triangle leaves its fourth slot at the origin. Further tests pin that every line ending reads
 * alike and that lines split after 19 characters. They also list which format errors refuse the
 * file and how the face limit is logged.
 */
#include "models/import/rok_reader.h"

#include <gtest/gtest.h>

#include "models/import/import_test_support.h"
#include "support/rok_writer.h"

namespace {

using kxtest::Bytes;
using kxtest::RokFile;
using kxtest::RokTetrahedron;

KXL::ImportModel Parse(const Bytes& b, const KXL::ImportLimits& limits = {}) {
  return kxtest::ParseBytes(KXL::RokParse, b, limits);
}

TEST(RokReader, TetrahedronGivesFourSlotsPerFace) {
  const KXL::ImportModel m = Parse(kxtest::RokBytes(RokTetrahedron()));
  kxtest::ExpectLoaded(m);
  ASSERT_EQ(m.Faces.size(), 4u);
  // Four faces times four slots each.
  ASSERT_EQ(m.Positions.size(), 16u);
  ASSERT_EQ(m.Colors.size(), 16u);
  // No uv data: only entry 0, which every corner uses.
  ASSERT_EQ(m.Uvs.size(), 1u);
  EXPECT_TRUE(m.Normals.empty());
  // Face 0 runs over edges (1,2) and (2,3): points 1, 2, 3, x 10, y reversed.
  kxtest::ExpectVec(m.Positions[0], 0, 0, 0);
  // Point 2's x, 1 in the file, is read as 10.
  kxtest::ExpectVec(m.Positions[1], 10, 0, 0);
  kxtest::ExpectVec(m.Positions[2], 0, -10, 0);
  kxtest::ExpectVec(m.Positions[3], 0, 0, 0);  // the unused slot of a triangle
  // Face 1: edges (1,2), (2,4): corner 1 is point 2, then point 4.
  kxtest::ExpectVec(m.Positions[4], 0, 0, 0);
  kxtest::ExpectVec(m.Positions[5], 10, 0, 0);
  kxtest::ExpectVec(m.Positions[6], 0, 0, 10);
  kxtest::ExpectColour(m.Colors[0], 20, 10, 235, 255);
  kxtest::ExpectColour(m.Colors[9], 60, 30, 195, 255);
  kxtest::ExpectColour(m.Colors[12], 128, 128, 128, 255);  // palette index 0
  for (size_t j = 0; j < 4; ++j) {
    const KXL::ImportFace& f = m.Faces[j];
    EXPECT_EQ(f.CornerCount, 3);
    EXPECT_EQ(f.Material, 0);
    for (int c = 0; c < 3; ++c) {
      // Corner c of face j uses slot 4j + c, in both the position and the colour tables.
      EXPECT_EQ(f.Corners[c].Position, int32_t(4 * j) + c);
      EXPECT_EQ(f.Corners[c].Color, int32_t(4 * j) + c);
      EXPECT_EQ(f.Corners[c].Uv, 0);
      EXPECT_EQ(f.Corners[c].Normal, 0);
    }
  }
  ASSERT_EQ(m.Materials.size(), 1u);
  EXPECT_EQ(m.Materials[0].DrawMode, 3);
  EXPECT_EQ(m.Materials[0].DoubleSided, 1);
  EXPECT_EQ(m.Note, KXL::ImportNote::None);
}

TEST(RokReader, FourCornersFollowTheThirdEdge) {
  RokFile f = RokTetrahedron();
  f.edges.push_back({4, 1});  // edge 7
  // Edges 1 (1,2), 5 (2,4), 7 (4,1): points 1, 2, 4, then back to 1.
  f.faces[1] = {4, 13, {1, 5, 7, 3}, {}};
  const KXL::ImportModel m = Parse(kxtest::RokBytes(f));
  kxtest::ExpectLoaded(m);
  EXPECT_EQ(m.Faces[1].CornerCount, 4);
  kxtest::ExpectVec(m.Positions[5], 10, 0, 0);
  kxtest::ExpectVec(m.Positions[6], 0, 0, 10);
  kxtest::ExpectVec(m.Positions[7], 0, 0, 0);
  // Colour components are kept outside 0..255, here 260, 130 and -5.
  kxtest::ExpectColour(m.Colors[7], 260, 130, -5, 255);
}

TEST(RokReader, EveryLineEndReadsTheSame) {
  const Bytes crlf = kxtest::RokBytes(RokTetrahedron());
  const KXL::ImportModel want = Parse(crlf);
  for (const char* eol : {"\n", "\r", "\n\r"}) {
    // Printed as escapes so that the trace shows which ending failed.
    SCOPED_TRACE(testing::PrintToString(std::string(eol)));
    const KXL::ImportModel m = Parse(kxtest::RokBytes(RokTetrahedron(), eol));
    kxtest::ExpectLoaded(m);
    ASSERT_EQ(m.Positions.size(), want.Positions.size());
    // Only y is compared, the coordinate the reader reverses.
    for (size_t i = 0; i < m.Positions.size(); ++i) EXPECT_EQ(m.Positions[i].y, want.Positions[i].y);
  }
  // No line end after the last marker.
  kxtest::ExpectLoaded(Parse(kxtest::LinesJoin(kxtest::RokLines(RokTetrahedron()), "\n", false)));
}

TEST(RokReader, LinesLongerThanNineteenCharactersSplit) {
  kxtest::Lines lines = kxtest::RokLines(RokTetrahedron());
  // "POINT" behind 19 other characters is a line of its own.
  ASSERT_EQ(lines[1], "POINT");
  lines.erase(lines.begin() + 1);
  // "rok exported shape:" is exactly 19 characters, so the POINT after it is read as the next
  // line.
  lines[0] = "rok exported shape:POINT";
  kxtest::ExpectLoaded(Parse(kxtest::LinesJoin(lines, "\r\n")));
  // A value of exactly 19 characters is one line: no empty line follows it.
  lines = kxtest::RokLines(RokTetrahedron());
  ASSERT_EQ(lines[15], "1");  // x of point 2
  // Exactly 19 characters: the digit, the point and 17 zeros.
  lines[15] = "1.00000000000000000";
  const KXL::ImportModel m = Parse(kxtest::LinesJoin(lines, "\n"));
  kxtest::ExpectLoaded(m);
  kxtest::ExpectVec(m.Positions[1], 10, 0, 0);
  // A 25-character value is read as two lines and breaks the point.
  lines[15] = "1.00000000000000000000000";
  kxtest::ExpectRefused(Parse(kxtest::LinesJoin(lines, "\n")));
}

TEST(RokReader, FormatErrorsRefuseTheFile) {
  struct Case {
    const char* name;
    void (*edit)(RokFile*);
  };
  // The sample palette holds 13 entries, and the tetrahedron has points 1 to 4 and edges 1 to 6.
  // Each case below breaks one of these counts, ranges or orders.
  const Case cases[] = {
      {"palette of 12", [](RokFile* f) { f->palette.pop_back(); }},
      {"palette of 14", [](RokFile* f) { f->palette.push_back(f->palette[0]); }},
      {"palette count 12", [](RokFile* f) { f->palette_count = "12"; }},
      {"no ENDP0", [](RokFile* f) { f->palette_end = false; }},
      {"palette index 14", [](RokFile* f) { f->faces[0].palette = 14; }},
      {"palette index -1", [](RokFile* f) { f->faces[0].palette = -1; }},
      {"face out of order", [](RokFile* f) { f->faces[2].number = 4; }},
      {"corner count 5", [](RokFile* f) { f->faces[0].corners = 5; }},
      {"edge to point 5", [](RokFile* f) { f->edges[3][1] = 5; }},
      {"edge to point 0", [](RokFile* f) { f->edges[3][0] = 0; }},
      {"edge number 7", [](RokFile* f) { f->faces[1].edges[2] = 7; }},
      {"edge number 0", [](RokFile* f) { f->faces[1].edges[0] = 0; }},
      {"edge number -3", [](RokFile* f) { f->faces[1].edges[0] = -3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RokFile f = RokTetrahedron();
    c.edit(&f);
    // Each case edits a fresh tetrahedron.
    kxtest::ExpectRefused(Parse(kxtest::RokBytes(f)));
  }
  // No "POINT" marker: "POINTS" is not it.
  kxtest::Lines lines = kxtest::RokLines(RokTetrahedron());
  // The marker line must match as a whole.
  lines[1] = "POINTS";
  kxtest::ExpectRefused(Parse(kxtest::LinesJoin(lines, "\n")));
  // A point numbered out of order.
  lines = kxtest::RokLines(RokTetrahedron());
  ASSERT_EQ(lines[10], "2");
  lines[10] = "3";
  kxtest::ExpectRefused(Parse(kxtest::LinesJoin(lines, "\n")));
}

TEST(RokReader, FacesBeyondTheCapacityAreDroppedWithOneLogLine) {
  KXL::ImportLimits limits;
  limits.Faces = 3;
  // Twelve vertices are the four slots of each of the three faces kept.
  limits.Vertices = 12;
  const KXL::ImportModel m = Parse(kxtest::RokBytes(RokTetrahedron()), limits);
  kxtest::ExpectLoaded(m);
  EXPECT_EQ(m.Faces.size(), 3u);
  EXPECT_EQ(m.Positions.size(), 12u);
  // One log line carries the count 4 and the limit 3.
  EXPECT_EQ(kxtest::LogOf(m), "m.file : ポリゴン数 4 ( 最大3を超えています )");
}

TEST(RokReader, EveryChangedByteKeepsItsPromises) {
  // LF endings, so each line end is one byte.
  const Bytes full = kxtest::RokBytes(RokTetrahedron(), "\n");
  kxtest::ExpectChangedBytesLoadOrRefuse(KXL::RokParse, full);
}

TEST(RokReader, EveryPrefixIsRefusedOrWhole) {
  const Bytes full = kxtest::RokBytes(RokTetrahedron());
  // Only the file whose last marker is complete loads: cut after "ENDP0" or
  // after its CR.
  EXPECT_EQ(kxtest::EveryPrefixConsistent(KXL::RokParse, full), 3u);
}

}  // namespace
