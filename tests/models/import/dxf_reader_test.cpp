/*
 * Checks the DXF importer on bytes built from a sample drawing of two faces. The tests look at the
 * parsed model, the ways lines may end, single-line edits that must either load or refuse the
 * file, the face limit and its log line, and models built from changed bytes and cut-off files.
 * Every parse goes through the local Parse wrapper, with default limits unless a test sets its
 * own.
 */
#include "models/import/dxf_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "models/import/import_test_support.h"
#include "support/dxf_writer.h"

namespace {

using kxtest::Bytes;
using kxtest::DxfFile;
using kxtest::DxfSample;

// Default limits are value-initialised, so only the face-limit test passes its own.
KXL::ImportModel Parse(const Bytes& b, const KXL::ImportLimits& limits = {}) {
  return kxtest::ParseBytes(KXL::DxfParse, b, limits);
}

TEST(DxfReader, FacesKeepTheirPointsInReverseOrder) {
  const KXL::ImportModel m = Parse(kxtest::DxfBytes(DxfSample()));
  kxtest::ExpectLoaded(m);
  ASSERT_EQ(m.Faces.size(), 2u);
  // Each face keeps four positions of its own and none are shared, so two faces make eight.
  ASSERT_EQ(m.Positions.size(), 8u);
  // Points 2, 1, 0, 3 as read.
  kxtest::ExpectVec(m.Positions[0], 1, 1, 0);
  kxtest::ExpectVec(m.Positions[1], 1, 0, 0);
  kxtest::ExpectVec(m.Positions[2], 0, 0, 0);
  kxtest::ExpectVec(m.Positions[3], 0, 1, 0);
  // The triangle written as a face whose points 2 and 3 are equal.
  kxtest::ExpectVec(m.Positions[4], 0, 0, 2);
  kxtest::ExpectVec(m.Positions[7], 0, 0, 2);
  for (size_t j = 0; j < 2; ++j) {
    EXPECT_EQ(m.Faces[j].CornerCount, 4);
    EXPECT_EQ(m.Faces[j].Material, 0);
    for (int c = 0; c < 4; ++c) {
      // Corner c of face j points at position 4*j + c. For example, face 1 corner 2 points at
      // position 6, which is why the positions run face by face.
      EXPECT_EQ(m.Faces[j].Corners[c].Position, int32_t(4 * j) + c);
      EXPECT_EQ(m.Faces[j].Corners[c].Color, 0);
    }
  }
  // There is no per-face colour: every corner uses the one white colour, and there is one
  // placeholder uv.
  ASSERT_EQ(m.Colors.size(), 1u);
  kxtest::ExpectColour(m.Colors[0], 255, 255, 255, 255);
  ASSERT_EQ(m.Uvs.size(), 1u);
  ASSERT_EQ(m.Materials.size(), 1u);
  kxtest::ExpectColour(m.Materials[0].Color, 200, 200, 200, 255);
  EXPECT_EQ(m.Materials[0].DrawMode, 3);
  EXPECT_EQ(m.Materials[0].DoubleSided, 1);
}

TEST(DxfReader, EveryLineEndReadsTheSame) {
  // The last entry is the reversed "\n\r" pair, which must count as one line end and not two.
  for (const char* eol : {"\r\n", "\n", "\r", "\n\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(eol)));
    const KXL::ImportModel m = Parse(kxtest::DxfBytes(DxfSample(), eol));
    kxtest::ExpectLoaded(m);
    ASSERT_EQ(m.Faces.size(), 2u);
    kxtest::ExpectVec(m.Positions[0], 1, 1, 0);
  }
}

// Finds the first line equal to `text` from `from` on.
size_t LineAt(const kxtest::Lines& lines, const std::string& text, size_t from = 0) {
  // Returns lines.size() when nothing matches, so callers that resize to the result keep every
  // line. The search starts at `from`, so the second face can be found by starting after its
  // "LAYER1" line.
  return size_t(std::find(lines.begin() + long(from), lines.end(), text) - lines.begin());
}

TEST(DxfReader, LineVariants) {
  struct Case {
    const char* name;
    void (*edit)(kxtest::Lines*);
    bool loads;
    float x0;  // x of point 0 of face 0 (position 2)
  };
  // Each edit hits the first " 10" code, which is the x of face 0's point 0, so its value shows up
  // in Positions[2]. Cases whose x0 is 0 leave the sample's own zero.
  const Case cases[] = {
      {"blanks before a value", [](kxtest::Lines* l) { (*l)[LineAt(*l, " 10") + 1] = "   1.5"; }, true, 1.5f},
      {"tabs inside a value", [](kxtest::Lines* l) { (*l)[LineAt(*l, " 10") + 1] = "\t-2.\t25"; }, true, -2.25f},
      {"a value that is no number reads 0", [](kxtest::Lines* l) { (*l)[LineAt(*l, " 10") + 1] = "abc"; }, true, 0},
      {"colour 10 is a value, not a code",
       [](kxtest::Lines* l) { l->insert(l->begin() + long(LineAt(*l, " 10")), {" 62", "10"}); }, true, 0},
      {"blank lines are skipped", [](kxtest::Lines* l) { l->insert(l->begin() + long(LineAt(*l, " 20")), {"", "  \t"}); },
       true, 0},
      {"layer code between 20 and 30", [](kxtest::Lines* l) { l->insert(l->begin() + long(LineAt(*l, " 30")), {"  8", "0"}); },
       false, 0},
      {"codes out of order", [](kxtest::Lines* l) { std::swap((*l)[LineAt(*l, " 11")], (*l)[LineAt(*l, " 21")]); }, false, 0},
      {"a value of 25 characters", [](kxtest::Lines* l) { (*l)[LineAt(*l, " 10") + 1] = "0.00000000000000000000001"; },
       false, 0},
      {"no 3DFACE", [](kxtest::Lines* l) {
         // Renaming every 3DFACE leaves a file with no face at all, which must be refused rather
         // than loaded empty.
         for (std::string& s : *l)
           if (s == "3DFACE") s = "LINE";
       },
       false, 0},
      {"the text ends inside a face", [](kxtest::Lines* l) { l->resize(LineAt(*l, " 33", LineAt(*l, "LAYER1"))); },
       false, 0},
      {"a later face with no code 10", [](kxtest::Lines* l) { l->resize(LineAt(*l, "LAYER1") + 1); }, false, 0},
  };
  // Each case edits a fresh copy of the sample lines and joins them with "\r\n", so no edit leaks
  // into the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kxtest::Lines lines = kxtest::DxfLines(DxfSample());
    c.edit(&lines);
    const KXL::ImportModel m = Parse(kxtest::LinesJoin(lines, "\r\n"));
    if (!c.loads) {
      kxtest::ExpectRefused(m);
      continue;
    }
    kxtest::ExpectLoaded(m);
    ASSERT_EQ(m.Faces.size(), 2u);
    EXPECT_FLOAT_EQ(m.Positions[2].x, c.x0);
  }
}

// With one face allowed, only the first face and its four positions are kept. The log line reports
// the 2 faces read against the maximum of 1.
TEST(DxfReader, FacesBeyondTheCapacityAreDroppedWithOneLogLine) {
  KXL::ImportLimits limits;
  limits.Faces = 1;
  const KXL::ImportModel m = Parse(kxtest::DxfBytes(DxfSample()), limits);
  kxtest::ExpectLoaded(m);
  EXPECT_EQ(m.Faces.size(), 1u);
  EXPECT_EQ(m.Positions.size(), 4u);
  EXPECT_EQ(kxtest::LogOf(m), "m.file : ポリゴン数 2 ( 最大1を超えています )");
}

TEST(DxfReader, EveryChangedByteKeepsItsPromises) {
  // Each byte is xor-ed with five masks; the helper expects some results to load and not all of
  // them.
  const Bytes full = kxtest::DxfBytes(DxfSample(), "\n");
  kxtest::ExpectChangedBytesLoadOrRefuse(KXL::DxfParse, full);
}

TEST(DxfReader, EveryPrefixKeepsItsPromises) {
  const Bytes full = kxtest::DxfBytes(DxfSample());
  EXPECT_GT(kxtest::EveryPrefixConsistent(KXL::DxfParse, full), 0u);
  // A cut after the second "3DFACE" and before its last value refuses the
  // file; a cut inside that value still reads it.
  const kxtest::Lines lines = kxtest::DxfLines(DxfSample());
  // This is the index of the value line after the " 33" code of the second face, which is the one
  // that follows "LAYER1".
  const size_t last_value = LineAt(lines, " 33", LineAt(lines, "LAYER1")) + 1;
  size_t at = 0;
  // Adds up the byte offset where that value line starts, counting two bytes for each "\r\n" end.
  for (size_t i = 0; i < last_value; ++i) at += lines[i].size() + 2;
  // Cutting right before the value refuses the file, while keeping its first character is enough
  // to load both faces.
  kxtest::ExpectRefused(Parse(kxtest::Prefix(full, at)));
  const KXL::ImportModel m = Parse(kxtest::Prefix(full, at + 1));
  kxtest::ExpectLoaded(m);
  EXPECT_EQ(m.Faces.size(), 2u);
}

}  // namespace
