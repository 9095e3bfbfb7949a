/*
 * Exercises MqoParse, the Metasequoia text reader, on documents built from MqoFile descriptions by
 * the test writer and edited per case. The resulting ImportModel is then checked field by field.
 * The vertices of all objects go into one Positions list, so a later object's corner indices are
 * offset by the vertex counts of the objects before it. Each corner on a textured material gets
 * its own uv entry after the shared zero uv at index 0. Further tests pin the CRLF header rule,
 * the lines that end reading early, how a line splits into tokens, the import limits, and that
 * every changed byte and every prefix either loads or is refused.
 */
#include "models/import/mqo_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/import/import_test_support.h"
#include "support/mqo_writer.h"

namespace {

using kxtest::Bytes;
using kxtest::MqoFile;
using kxtest::MqoSample;

// Runs the shared byte-parsing helper with MqoParse; the default ImportLimits apply unless a test
// narrows them.
KXL::ImportModel Parse(const Bytes& b, const KXL::ImportLimits& limits = {}) {
  return kxtest::ParseBytes(KXL::MqoParse, b, limits);
}

// Serialises the description with the writer's default line ends before parsing; the header tests
// pass their own line ending to MqoBytes instead.
KXL::ImportModel Parse(const MqoFile& f) { return Parse(kxtest::MqoBytes(f)); }

TEST(MqoReader, SampleDocument) {
  const KXL::ImportModel m = Parse(MqoSample());
  kxtest::ExpectLoaded(m);
  ASSERT_EQ(m.Positions.size(), 4u);
  // The expectations are written as products with 0.1, so vertex 2 must come out at (1, 2, -0.5).
  kxtest::ExpectVec(m.Positions[2], 0.1f * 10, 0.1f * 20, -0.1f * 5);
  kxtest::ExpectVec(m.Positions[3], 0, 0.1f * 20, 0.1f * 5);
  ASSERT_EQ(m.Colors.size(), 1u);
  kxtest::ExpectColour(m.Colors[0], 255, 255, 255, 255);
  ASSERT_EQ(m.Faces.size(), 2u);
  ASSERT_EQ(m.Uvs.size(), 7u);  // uv 0 and three per face of the textured material
  EXPECT_EQ(m.Uvs[0].u, 0.0f);
  const int32_t positions[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (int j = 0; j < 2; ++j) {
    const KXL::ImportFace& f = m.Faces[size_t(j)];
    EXPECT_EQ(f.CornerCount, 3);
    EXPECT_EQ(f.Material, 0);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(f.Corners[c].Position, positions[j][c]);
      // Corner uvs are numbered in reading order after uv 0: face 0 takes 1, 2 and 3, and face 1
      // takes 4, 5 and 6. So face 1 corner 2 is uv 1 + 3 + 2 = 6, checked below as (0, 1).
      EXPECT_EQ(f.Corners[c].Uv, 1 + 3 * j + c);
      EXPECT_EQ(f.Corners[c].Color, 0);
      EXPECT_EQ(f.Corners[c].Normal, 0);
    }
  }
  EXPECT_FLOAT_EQ(m.Uvs[6].u, 0.0f);
  EXPECT_FLOAT_EQ(m.Uvs[6].v, 1.0f);
  ASSERT_EQ(m.Materials.size(), 2u);
  const KXL::ImportMaterial& wood = m.Materials[0];
  EXPECT_TRUE(wood.Named);
  EXPECT_EQ(wood.Name, "wood");
  // Colour components are scaled by 255, so 0.5 gives 127.5 and 0.25 gives 63.75.
  kxtest::ExpectColour(wood.Color, 127.5f, 63.75f, 255, 255);
  // Texture slot 0 is the empty one, so the first named texture is index 1 and Textures holds 2
  // entries.
  EXPECT_EQ(wood.TextureIndex, 1);
  EXPECT_EQ(wood.Tag, 10);
  kxtest::ExpectColour(m.Materials[1].Color, 255, 255, 255, 255);
  EXPECT_EQ(m.Materials[1].TextureIndex, 0);
  EXPECT_EQ(m.Materials[1].Tag, 10);
  ASSERT_EQ(m.Textures.size(), 2u);
  EXPECT_EQ(m.Textures[1].Used, 1);
  EXPECT_EQ(m.Textures[1].Name, "wood.bmp");
  EXPECT_EQ(m.Note, KXL::ImportNote::None);
}

TEST(MqoReader, HeaderLinesMustMatchWithCrLf) {
  // Only CRLF after the two header lines is accepted: LF alone, CR alone, a changed version line
  // and an empty input all refuse the file.
  kxtest::ExpectRefused(Parse(kxtest::MqoBytes(MqoSample(), "\n")));
  kxtest::ExpectRefused(Parse(kxtest::MqoBytes(MqoSample(), "\r")));
  kxtest::Lines lines = kxtest::MqoLines(MqoSample());
  lines[1] = "Format Text Ver 1.1";
  kxtest::ExpectRefused(Parse(kxtest::LinesJoin(lines, "\r\n")));
  kxtest::ExpectRefused(Parse(Bytes{}));
  // The rest of the document may end its lines with LF alone.
  const std::string head = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n";
  // The header keeps its CRLF endings while the body after its two lines is joined with LF only.
  Bytes mixed(head.begin(), head.end());
  lines = kxtest::MqoLines(MqoSample());
  const Bytes body = kxtest::LinesJoin(kxtest::Lines(lines.begin() + 2, lines.end()), "\n");
  mixed.insert(mixed.end(), body.begin(), body.end());
  const KXL::ImportModel m = Parse(mixed);
  kxtest::ExpectLoaded(m);
  EXPECT_EQ(m.Faces.size(), 2u);
}

TEST(MqoReader, DocumentVariants) {
  struct Case {
    const char* name;
    void (*edit)(MqoFile*);
    void (*check)(const KXL::ImportModel&);
  };
  const Case cases[] = {
      {"second object indexes its own vertices",
       [](MqoFile* f) {
         // The copy repeats the first object's four vertices, and its only face is put on material
         // 1.
         f->objects.push_back(f->objects[0]);
         f->objects[1].faces = {{{2, 1, 0}, 1, {}}};
       },
       [](const KXL::ImportModel& m) {
         ASSERT_EQ(m.Faces.size(), 3u);
         // Position 6 is vertex 2 of the second object offset by the first object's 4 vertices,
         // and its corner 2 is vertex 0, giving 4.
         EXPECT_EQ(m.Faces[2].Corners[0].Position, 6);
         EXPECT_EQ(m.Faces[2].Corners[2].Position, 4);
         EXPECT_EQ(m.Faces[2].Corners[0].Uv, 0);  // material 1 has no texture
       }},
      {"short colour token", [](MqoFile* f) { f->materials[1].col = "col(1 0.5 0 1)"; },
       [](const KXL::ImportModel& m) { kxtest::ExpectColour(m.Materials[1].Color, 255, 127.5f, 0, 255); }},
      {"five corners are skipped", [](MqoFile* f) { f->objects[0].faces[0].vertices = {0, 1, 2, 3, 0}; },
       [](const KXL::ImportModel& m) { EXPECT_EQ(m.Faces.size(), 1u); }},
      {"one corner is skipped", [](MqoFile* f) { f->objects[0].faces[0].vertices = {0}; },
       [](const KXL::ImportModel& m) { EXPECT_EQ(m.Faces.size(), 1u); }},
      {"two corners are kept", [](MqoFile* f) { f->objects[0].faces[0] = {{0, 3}, 1, {}}; },
       [](const KXL::ImportModel& m) {
         // Faces of one or five corners are dropped in the cases above, while a face of two
         // corners is kept with CornerCount 2.
         ASSERT_EQ(m.Faces.size(), 2u);
         EXPECT_EQ(m.Faces[0].CornerCount, 2);
       }},
      {"vertex 9 of 4 is skipped", [](MqoFile* f) { f->objects[0].faces[1].vertices = {0, 9, 1}; },
       [](const KXL::ImportModel& m) { EXPECT_EQ(m.Faces.size(), 1u); }},
      {"vertex -1 is skipped", [](MqoFile* f) { f->objects[0].faces[1].vertices = {0, -1, 1}; },
       [](const KXL::ImportModel& m) { EXPECT_EQ(m.Faces.size(), 1u); }},
      {"material 7 widens the materials", [](MqoFile* f) { f->objects[0].faces[1].material = 7; },
       [](const KXL::ImportModel& m) {
         // Moving face 1 to material 7 widens the list from 2 to 8, and the six added entries are
         // unnamed and carry tag 10. Only face 0 is still on the textured material, so there are 1
         // + 3 = 4 uvs.
         ASSERT_EQ(m.Materials.size(), 8u);
         EXPECT_EQ(m.Faces[1].Material, 7);
         EXPECT_EQ(m.Materials[7].Tag, 10);
         EXPECT_FALSE(m.Materials[7].Named);
         EXPECT_EQ(m.Uvs.size(), 4u);
       }},
      {"material 300 becomes 0", [](MqoFile* f) { f->objects[0].faces[1].material = 300; },
       [](const KXL::ImportModel& m) {
         // Unlike 7, the index 300 is not honoured: the face falls back to material 0 and the list
         // is not widened.
         EXPECT_EQ(m.Faces[1].Material, 0);
         EXPECT_EQ(m.Materials.size(), 2u);
       }},
      {"no M() is material 0", [](MqoFile* f) { f->objects[0].faces[1].material.reset(); },
       [](const KXL::ImportModel& m) { EXPECT_EQ(m.Faces[1].Material, 0); }},
      {"a short UV list reads 0", [](MqoFile* f) { f->objects[0].faces[1].uvs = {0.25, 0.75}; },
       [](const KXL::ImportModel& m) {
         // With only one uv pair listed, face 1 corner 0 (uv 4) gets (0.25, 0.75) and corners 1
         // and 2 (uvs 5 and 6) read zeros.
         EXPECT_FLOAT_EQ(m.Uvs[4].u, 0.25f);
         EXPECT_EQ(m.Uvs[5].u, 0.0f);
         EXPECT_EQ(m.Uvs[6].v, 0.0f);
       }},
      {"mirror on the second object", [](MqoFile* f) {
         f->objects.push_back(f->objects[0]);
         f->objects[1].mirror = true;
       },
       [](const KXL::ImportModel& m) {
         // The mirror flag lands on the material whose index equals the object's index, so object
         // 1 marks material 1 and material 0 stays 0.
         EXPECT_EQ(m.Materials[0].Mirror, 0);
         EXPECT_EQ(m.Materials[1].Mirror, 1);
       }},
      {"mirror on an object past the materials", [](MqoFile* f) {
         for (int i = 0; i < 3; ++i) f->objects.push_back(f->objects[0]);
         f->objects[3].mirror = true;
       },
       [](const KXL::ImportModel& m) {
         // Object 3 has no material 3, so its mirror flag changes nothing and does not widen the
         // list. Its faces still load: 4 objects of 2 faces give 8.
         ASSERT_EQ(m.Materials.size(), 2u);
         EXPECT_EQ(m.Materials[1].Mirror, 0);
         EXPECT_EQ(m.Faces.size(), 8u);
       }},
      {"an object of 170,000 vertices loses them", [](MqoFile* f) {
         f->objects.insert(f->objects.begin(), f->objects[0]);
         // The object placed first declares 170,000 vertices.
         f->objects[0].vertex_count = 170000;
       },
       [](const KXL::ImportModel& m) {
         // Neither that object's vertices nor its faces appear, and the object after it still
         // numbers its vertices from 0.
         EXPECT_EQ(m.Positions.size(), 4u);
         ASSERT_EQ(m.Faces.size(), 2u);
         EXPECT_EQ(m.Faces[0].Corners[1].Position, 1);
       }},
      {"a vertex count beyond the block's lines", [](MqoFile* f) { f->objects[0].vertex_count = 9; },
       [](const KXL::ImportModel& m) {
         // Reading stops at the block's closing brace, so only the 4 listed vertices load and the
         // faces after them are still read.
         EXPECT_EQ(m.Positions.size(), 4u);
         EXPECT_EQ(m.Faces.size(), 2u);
       }},
      {"a face count beyond the block's lines", [](MqoFile* f) {
         f->objects.push_back(f->objects[0]);
         // The first object claims 50 faces but lists two, and the second object is still read
         // after its closing brace.
         f->objects[0].face_count = 50;
       },
       [](const KXL::ImportModel& m) {
         ASSERT_EQ(m.Faces.size(), 4u);
         // Face 3 is the second object's {0, 2, 3} face, offset by 4 vertices so that its last
         // corner is 7.
         EXPECT_EQ(m.Faces[3].Corners[2].Position, 7);
       }},
      {"texture path with a Shift-JIS name", [](MqoFile* f) { f->materials[0].tex = "C:\\tex\\\x95\x5C.bmp"; },
       [](const KXL::ImportModel& m) { EXPECT_EQ(m.Textures[1].Name, "\x95\x5C.bmp"); }},
      {"texture without a folder", [](MqoFile* f) { f->materials[0].tex = "stone.png"; },
       [](const KXL::ImportModel& m) { EXPECT_EQ(m.Textures[1].Name, "stone.png"); }},
      {"empty texture name is no texture", [](MqoFile* f) { f->materials[0].tex = ""; },
       [](const KXL::ImportModel& m) {
         // An empty name adds no texture slot, so the material keeps index 0 and no corner uvs are
         // made.
         EXPECT_EQ(m.Textures.size(), 1u);
         EXPECT_EQ(m.Materials[0].TextureIndex, 0);
         EXPECT_EQ(m.Uvs.size(), 1u);
       }},
      {"no material chunk", [](MqoFile* f) { f->materials.clear(); },
       [](const KXL::ImportModel& m) {
         // Without a material chunk a single default material remains, and every corner uses uv 0.
         ASSERT_EQ(m.Materials.size(), 1u);
         EXPECT_EQ(m.Uvs.size(), 1u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh sample, so edits never accumulate.
    MqoFile f = MqoSample();
    c.edit(&f);
    const KXL::ImportModel m = Parse(f);
    kxtest::ExpectLoaded(m);
    c.check(m);
  }
}

TEST(MqoReader, LinesThatEndOrCloseEarly) {
  kxtest::Lines lines = kxtest::MqoLines(MqoSample());
  // "BVertex" ends the object: its faces after it are not read.
  auto at = std::find(lines.begin(), lines.end(), "\tface 2 {");
  // The search needs the exact tab-indented line the writer emits, or the insert would go nowhere.
  ASSERT_NE(at, lines.end());
  lines.insert(at, "\tBVertex 1 {");
  KXL::ImportModel m = Parse(kxtest::LinesJoin(lines, "\r\n"));
  kxtest::ExpectLoaded(m);
  // The vertices before the BVertex line are kept; only the faces after it are lost.
  EXPECT_EQ(m.Positions.size(), 4u);
  EXPECT_TRUE(m.Faces.empty());
  // "eof" ends the document anywhere.
  lines = kxtest::MqoLines(MqoSample());
  at = std::find(lines.begin(), lines.end(), "\tface 2 {");
  lines.insert(at, "eof");
  m = Parse(kxtest::LinesJoin(lines, "\r\n"));
  kxtest::ExpectLoaded(m);
  // With eof before the face block no faces are read, yet the file still loads.
  EXPECT_TRUE(m.Faces.empty());
  // A '}' inside the material chunk ends it early.
  lines = kxtest::MqoLines(MqoSample());
  at = std::find(lines.begin(), lines.end(), "Material 2 {");
  ASSERT_NE(at, lines.end());
  *at = "Material 5 {";
  m = Parse(kxtest::LinesJoin(lines, "\r\n"));
  kxtest::ExpectLoaded(m);
  EXPECT_EQ(m.Materials.size(), 2u);
  EXPECT_EQ(m.Faces.size(), 2u);
  // A block the importer does not know keeps its braces balanced.
  lines = kxtest::MqoLines(MqoSample());
  at = std::find(lines.begin(), lines.end(), "\tface 2 {");
  // Both faces still load, so the inner closing brace of the nested block does not close the
  // object.
  lines.insert(at, {"\tvertexattr {", "\t\tweit {", "\t\t\t0 1.0", "\t\t}", "\t}"});
  m = Parse(kxtest::LinesJoin(lines, "\r\n"));
  EXPECT_EQ(m.Faces.size(), 2u);
}

TEST(MqoReader, TokensOfALine) {
  struct Case {
    const char* line;
    std::vector<std::string> tokens;
  };
  // A quoted name loses its quotes and a parenthesised group stays one token with its spaces. An
  // unclosed quote or parenthesis runs to the line end without the CR LF, an empty quote is an
  // empty token, and a blank line yields none.
  const Case cases[] = {
      {"  Object \"my obj\" {\r\n", {"Object", "my obj", "{"}},
      {"\t3 V(0 1 2) M(1) UV(0 0 1 0 1 1)\r\n", {"3", "V(0 1 2)", "M(1)", "UV(0 0 1 0 1 1)"}},
      {"\"open name\r\n", {"open name"}},
      {"col(1 1\r\n", {"col(1 1"}},
      {"a\tb", {"a", "b"}},
      {"\"\" x", {"", "x"}},
      {"   \r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each call advances rest past the token it returns; token views the text of c.line and is
    // copied into got before the next call.
    std::string_view rest = c.line, token;
    std::vector<std::string> got;
    while (KXL::MqoTokenGet(&rest, &token)) got.emplace_back(token);
    EXPECT_EQ(got, c.tokens);
  }
}

TEST(MqoReader, LimitsDropVerticesAndFacesWithOneLogLine) {
  MqoFile f = MqoSample();
  f.objects.push_back(f.objects[0]);
  // With two copies of the sample object there are 4 faces against a limit of 3.
  KXL::ImportLimits limits;
  limits.Faces = 3;
  KXL::ImportModel m = Parse(kxtest::MqoBytes(f), limits);
  kxtest::ExpectLoaded(m);
  // The fourth face is dropped, and exactly one log line carries the count 4 and the limit 3.
  EXPECT_EQ(m.Faces.size(), 3u);
  EXPECT_EQ(kxtest::LogOf(m), "m.file : ポリゴン数 4 ( 最大3を超えています )");
  limits = KXL::ImportLimits{};
  // Six vertices keep the first object's four and the second object's vertices 0 and 1.
  limits.Vertices = 6;
  m = Parse(kxtest::MqoBytes(f), limits);
  kxtest::ExpectLoaded(m);
  EXPECT_EQ(m.Positions.size(), 6u);
  // The second object kept vertices 0 and 1 only: its faces go.
  EXPECT_EQ(m.Faces.size(), 2u);
  // Cutting vertices is reported through the note, with no log line.
  EXPECT_EQ(m.Note, KXL::ImportNote::VerticesCut);
  EXPECT_EQ(kxtest::LogOf(m), "");
}

TEST(MqoReader, EveryChangedByteKeepsItsPromises) {
  MqoFile f = MqoSample();
  f.objects.push_back(f.objects[0]);
  // The second object's face 1 becomes a quad on the untextured material, with four uv pairs.
  f.objects[1].faces[1] = {{3, 1, 0, 2}, 1, {0, 1, 0, 1, 0, 1, 0, 1}};
  const Bytes full = kxtest::MqoBytes(f);
  // The helper is given the parser and the whole file; every file with one byte changed must
  // either load or be refused.
  kxtest::ExpectChangedBytesLoadOrRefuse(KXL::MqoParse, full);
}

TEST(MqoReader, EveryPrefixKeepsItsPromises) {
  MqoFile f = MqoSample();
  f.objects.push_back(f.objects[0]);
  f.objects[1].mirror = true;
  const Bytes full = kxtest::MqoBytes(f);
  // The length of the two CRLF header lines.
  const size_t header = std::string("Metasequoia Document\r\nFormat Text Ver 1.0\r\n").size();
  // The expected count, full.size() + 1 - header, is the number of prefix lengths from the end of
  // the header up to the whole file inclusive.
  EXPECT_EQ(kxtest::EveryPrefixConsistent(KXL::MqoParse, full), full.size() + 1 - header);
}

}  // namespace
