/*
 * Tests KxpParse, the reader of binary kxp model files, across its five versions. Files are built
 * by KxpFile from KxpModel descriptions, and KxpPatch overwrites one named field to make damaged
 * files. Load makes a fresh model with ModelNew, sets its folder, and parses into it, so each
 * result can be compared with the values of a new model. The tests cover version-dependent
 * sections, refusal of cut, negative or unsupported input with the defaults restored, repair of
 * out-of-range numbers to zero, caps on oversized records, and the steps KxpLoadFinish adds
 * afterwards.
 */
#include "models/kxp_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "support/kxp_writer.h"

namespace KXL {
namespace {

using kxtest::Bytes;
using kxtest::KxpField;
using kxtest::KxpFile;
using kxtest::KxpModel;
using kxtest::KxpRichModel;
using kxtest::KxpSubMesh;

// Passed to both ModelNew and KxpParse, so a refused file leaves the same values a new model gets.
const ModelDefaults kDefaults = {"Data", false};
// The five versions the reader loads; versions between them, such as 2007000, are reported as
// unread.
const int32_t kVersions[] = {2004002, 2005000, 2006000, 2008000, 2009000};

// Bundles a parse's result, its info and the model it filled, which the struct owns.
struct Loaded {
  KxpRead result;
  KxpReadInfo info;
  std::unique_ptr<ModelData> model;
};

Loaded Load(const Bytes& bytes, const ModelPreallocation* prealloc = nullptr) {
  // The result starts as Loaded and is overwritten by KxpParse; the model is sized to the
  // preallocation when one is given.
  Loaded l{KxpRead::Loaded, {}, ModelNew(kDefaults, prealloc)};
  // Set before parsing so that ExpectDefaults can check that a refused read keeps the folder.
  std::strcpy(l.model->Folder, "Models");
  l.result = KxpParse(bytes.data(), bytes.size(), l.model.get(), kDefaults, &l.info);
  return l;
}

// The writer records each named field's offset, and KxpPatch overwrites that field with value. An
// unknown name fails the test and loads the file unpatched.
Loaded LoadPatched(const KxpModel& model, const std::string& field, int64_t value) {
  std::vector<KxpField> fields;
  Bytes bytes = KxpFile(model, &fields);
  const KxpField* f = kxtest::KxpFieldFind(fields, field);
  EXPECT_NE(f, nullptr) << field;
  if (f) kxtest::KxpPatch(&bytes, *f, value);
  return Load(bytes);
}

// The model holds the values of a new model, its folder kept.
void ExpectDefaults(const ModelData& m) {
  EXPECT_STREQ(m.Folder, "Models");
  EXPECT_EQ(m.Version, 2009000);
  EXPECT_EQ(m.PositionCount, 0);
  EXPECT_EQ(m.NormalCount, 0);
  EXPECT_EQ(m.FaceCount, 0);
  EXPECT_TRUE(m.Faces.empty());
  EXPECT_EQ(m.TextureCount, 1);
  ASSERT_EQ(m.MaterialCount, 1);
  EXPECT_STREQ(m.Materials[0].Name, "グループ");
  EXPECT_EQ(m.Materials[0].SubMesh.VertexCount, 0);
  EXPECT_EQ(m.BoneCount, 2);
  EXPECT_STREQ(m.Bones[1].Name, "ボーン_01");
  EXPECT_EQ(m.Bones[1].KeyLists.size(), 1u);
  ASSERT_EQ(m.Motions.size(), 1u);
  EXPECT_STREQ(m.Motions[0].Name, "モーション名");
  EXPECT_EQ(m.VbType, VB_TYPE::INDEX);
  EXPECT_EQ(m.Lighting, 1);
  EXPECT_EQ(m.Subdivision, 4);
}

// The writer's bytes against the sizes of the format's table, counted by
// hand per version, so that writer and reader cannot share a mistake.
TEST(KxpWriter, LaysOutEachVersionAsTheFormatTableSays) {
  KxpModel model;
  model.positions = {{1, 2, 3}};
  model.normals = {{0, 0, 1}};
  model.colors = {{1, 1, 1, 1}};
  model.uvs = {{0, 0}};
  model.faces = {kxtest::KxpFace{0, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 0}};
  model.textures = {{1, "t"}};
  model.materials.resize(1);
  model.materials[0].name = "m";
  model.motions.resize(1);
  model.motions[0].name = "n";
  model.motions[0].tracks = {{kxtest::KxpMaterialKey{}}};
  model.bones.resize(1);
  model.bones[0].name = "b";
  model.bones[0].keys = {{kxtest::KxpKey{}}};
  // Worked totals: 2004002 comes to 7 + 8 + 48 + 12 + 2 + 33 + 11 + 78 + 16 + 8 = 223 bytes, and
  // 2009000 adds up to 443.
  for (int32_t v : kVersions) {
    model.version = v;
    const bool from2005 = v >= 2005000, from2006 = v >= 2006000, from2008 = v >= 2008000;
    const bool is2009 = v == 2009000;
    size_t size = 3 + 4;                                  // magic, version
    size += from2006 ? 16 : 8;                            // four counts
    size += 12 + 12 + 16 + 8;                             // one entry of each array
    size += from2008 ? 7 : 12;                            // skin entry
    size += is2009 ? 4 : 2;                               // face count
    size += from2006 ? 1 + 3 * 16 + 4 : 4 + 1 + 3 * 8 + 4;  // triangle
    size += 2 + 4 + 4 + 1;                                // textures
    size += from2006 ? 2 + 4 : 0;                         // extra pair
    size += 4 + 4 + 1 + 69;                               // material: 73 bytes and the name
    size += from2008 ? 34 : 0;                            // material extension
    size += is2009 ? 4 + 4 : 0;                           // empty sub-mesh
    size += 16 + (from2006 ? 2 : 0);                      // options, subdivision
    if (from2005) size += 4 + 4 + (from2006 ? 4 + 24 : 0) + 4 + 1 + 4;  // one motion
    size += 4 + (v == 2004002 ? 4 : 4 + 1 + 4 + 40 + 4 + 44);         // one bone
    size += from2008 ? 3 + 3 + (is2009 ? 1 : 0) : 0;      // trailer
    EXPECT_EQ(KxpFile(model).size(), size) << v;
    // Each laid-out file must also load, so the writer's layout is also the one the reader
    // expects.
    EXPECT_EQ(Load(KxpFile(model)).result, KxpRead::Loaded) << v;
  }
}

// Runs each test below once for every entry of kVersions.
class EveryVersion : public ::testing::TestWithParam<int32_t> {};

TEST_P(EveryVersion, ReadsTheSectionsCommonToAllVersions) {
  const int32_t version = GetParam();
  Loaded l = Load(KxpFile(KxpRichModel(version)));
  ASSERT_EQ(l.result, KxpRead::Loaded);
  const ModelData& m = *l.model;
  EXPECT_EQ(m.Version, version);
  ASSERT_EQ(m.PositionCount, 5);
  EXPECT_EQ(m.Positions[4].z, 2.0f);
  EXPECT_EQ(m.NormalCount, 2);
  EXPECT_EQ(m.Normals[0].z, -1.0f);
  EXPECT_EQ(m.ColorCount, 2);
  EXPECT_EQ(m.Colors[1].a, 128.0f);
  EXPECT_EQ(m.UvCount, 2);
  EXPECT_EQ(m.Uvs[1].v, 1.0f);
  // The skinned arrays may be longer than the count, as a preallocated model keeps its size.
  EXPECT_GE(m.SkinnedPositions.size(), 5u);
  EXPECT_GE(m.SkinnedNormals.size(), 5u);
  ASSERT_GE(m.Skin.size(), 5u);
  EXPECT_EQ(m.Skin[1].Bone0, 2);
  EXPECT_EQ(m.Skin[1].Bone1, 1);
  EXPECT_EQ(m.Skin[1].Weight, 0.25f);
  EXPECT_EQ(m.Skin[1].AutoBind, 1);
  ASSERT_EQ(m.FaceCount, 2);
  EXPECT_EQ(m.Faces[0].CornerCount, 3);
  EXPECT_EQ(m.Faces[0].Corners[2].Position, 2);
  EXPECT_EQ(m.Faces[0].Corners[2].Color, 1);
  EXPECT_EQ(m.Faces[1].CornerCount, 4);
  EXPECT_EQ(m.Faces[1].Corners[3].Position, 1);
  EXPECT_EQ(m.Faces[1].Corners[1].Normal, 1);
  // Face 1's material is read after its four corners.
  EXPECT_EQ(m.Faces[1].Material, 1);
  ASSERT_EQ(m.TextureCount, 3);
  EXPECT_EQ(m.Textures[0].Used, 0);
  EXPECT_EQ(m.Textures[2].Used, 1);
  EXPECT_STREQ(m.Textures[2].Name, "rock.png");
  EXPECT_STREQ(m.Textures[2].Folder, "");
  ASSERT_EQ(m.MaterialCount, 2);
  const ModelMaterial& body = m.Materials[0];
  EXPECT_STREQ(body.Name, "body");
  EXPECT_EQ(body.Color.b, 30.0f);
  EXPECT_EQ(body.DrawMode, 3);
  EXPECT_EQ(body.Extra[1], 0.25f);
  EXPECT_EQ(body.DoubleSided, 1);
  EXPECT_EQ(body.ExtraInt, 9);
  EXPECT_EQ(body.Mirror, 1);
  EXPECT_EQ(body.SpecularOn, 1);
  EXPECT_EQ(body.Specular[2], 3);
  EXPECT_STREQ(m.Materials[1].Name, "肌");
  EXPECT_EQ(m.Materials[1].TextureIndex, 1);
  EXPECT_EQ(m.Lighting, 0);
  EXPECT_EQ(m.VertexColors, 1);
  EXPECT_EQ(m.ImmediateDraw, 1);
  EXPECT_EQ(m.NormalOffset, 0.5f);
  EXPECT_EQ(m.BoneCount, 3);
  EXPECT_EQ(m.SoundCount, 1);
}

TEST_P(EveryVersion, ReadsWhatOnlySomeVersionsHold) {
  const int32_t version = GetParam();
  Loaded l = Load(KxpFile(KxpRichModel(version)));
  ASSERT_EQ(l.result, KxpRead::Loaded);
  const ModelData& m = *l.model;
  const ModelMaterial& body = m.Materials[0];
  const ModelMaterial& skin = m.Materials[1];

  // Counted in 16 bits before 2006000; the pair after the textures and the
  // subdivision from 2006000.
  EXPECT_EQ(m.ExtraHeaderFloat, version >= 2006000 ? 2.5f : 1.0f);
  EXPECT_EQ(m.Subdivision, version >= 2006000 ? 2 : 4);
  // The byte after the draw mode is forced to 10 by 2006000 only.
  EXPECT_EQ(body.DrawModeExtra, version == 2006000 ? 10 : 3);
  // The 34-byte extension and the trailer from 2008000: the first material
  // keeps its new-material values before, an added one starts at zero.
  if (version >= 2008000) {
    EXPECT_EQ(body.Textured, 0);
    EXPECT_EQ(skin.Textured, 1);
    EXPECT_EQ(skin.TexturedValue, -3);
    EXPECT_EQ(skin.Glow, 1);
    EXPECT_EQ(skin.GlowValue, 0.5f);
    EXPECT_EQ(skin.BumpOn, 1);
    EXPECT_EQ(skin.BumpTexture, 2);
    EXPECT_EQ(skin.DisplacementScale, 4.0f);
    EXPECT_EQ(skin.Reflectivity, 0.75f);
    EXPECT_EQ(body.AlphaTest, 1);
    EXPECT_EQ(body.AlphaRef, 77);
    EXPECT_EQ(skin.AlphaRef, 1);
  } else {
    EXPECT_EQ(body.DisplacementScale, 1.0f);
    EXPECT_EQ(body.AlphaRef, 1);
    EXPECT_EQ(skin.DisplacementScale, 0.0f);
    EXPECT_EQ(skin.AlphaRef, 0);
  }
  // Sub-meshes and the UV scroll from 2009000.
  if (version >= 2009000) {
    ASSERT_EQ(skin.SubMesh.VertexCount, 3);
    EXPECT_EQ(skin.SubMesh.Positions[1].y, 2.0f);
    EXPECT_EQ(skin.SubMesh.Colors[2].r, 9.0f);
    EXPECT_EQ(skin.SubMesh.Uvs[2].u, 1.0f);
    EXPECT_EQ(skin.SubMesh.Skin[2].Weight, 0.5f);
    EXPECT_GE(skin.SubMesh.SkinnedPositions.size(), 3u);
    ASSERT_EQ(skin.SubMesh.FaceCount, 1);
    EXPECT_EQ(skin.SubMesh.Faces[0].Corners[2].Uv, 2);
    EXPECT_EQ(skin.UvScroll, 1);
    EXPECT_EQ(skin.ScrollSpeedU, 2.0f);
    EXPECT_EQ(skin.ScrollSpeedV, -1.0f);
    EXPECT_EQ(body.SubMesh.VertexCount, 0);
  } else {
    EXPECT_EQ(skin.SubMesh.VertexCount, 0);
    EXPECT_EQ(skin.UvScroll, 0);
  }

  // Motions from 2005000, material tracks from 2006000, loop and next from
  // 2008000.
  if (version == 2004002) {
    // 2004002 holds no motions, so the new model's single default motion stays with its 60 frames.
    ASSERT_EQ(m.Motions.size(), 1u);
    EXPECT_STREQ(m.Motions[0].Name, "モーション名");
    EXPECT_EQ(m.Motions[0].Frames, 60);
  } else {
    ASSERT_EQ(m.Motions.size(), 2u);
    EXPECT_STREQ(m.Motions[0].Name, "idle");
    EXPECT_EQ(m.Motions[0].Frames, 40);
    EXPECT_STREQ(m.Motions[1].Name, "歩き");
    // From 2008000 loop and next come from the file; before that, motion 1 keeps loop 1 and motion
    // 0 keeps next -1.
    EXPECT_EQ(m.Motions[1].Loop, version >= 2008000 ? 0 : 1);
    EXPECT_EQ(m.Motions[0].Next, version >= 2008000 ? 1 : -1);
    // MotionTrackGet gives null for a track the motion does not hold, as with every motion before
    // 2006000.
    const MaterialTrack* track = MotionTrackGet(m.Motions[0], 1);
    if (version >= 2006000) {
      // Track 0 may be absent or empty, and either case counts as zero keys.
      EXPECT_EQ(MotionTrackGet(m.Motions[0], 0) ? MotionTrackGet(m.Motions[0], 0)->KeyCount : 0, 0);
      ASSERT_NE(track, nullptr);
      ASSERT_EQ(track->KeyCount, 2);
      EXPECT_EQ(track->Keys[1].Frame, 20);
      EXPECT_EQ(track->Keys[1].TextureIndex, 2);
      EXPECT_EQ(track->Keys[0].Value, 3);
      EXPECT_EQ(track->Keys[0].Extra[3], 4u);
    } else {
      EXPECT_EQ(track, nullptr);
    }
  }

  // Bones: the key count alone in 2004002, everything after.
  const ModelBone& b2 = m.Bones[2];
  if (version == 2004002) {
    EXPECT_STREQ(b2.Name, "ボーン_02");
    // A 2004002 bone keeps the new bone's name, parent and identity rotation; only its key count
    // is read, giving three identity keys at frame 0.
    EXPECT_EQ(b2.Parent, 0);
    EXPECT_EQ(b2.Rotation.w, 1.0f);
    ASSERT_EQ(b2.KeyLists.size(), 1u);
    ASSERT_EQ(b2.KeyLists[0].size(), 3u);
    EXPECT_EQ(b2.KeyLists[0][2].Frame, 0);
    EXPECT_EQ(b2.KeyLists[0][2].Rotation.w, 1.0f);
    EXPECT_EQ(m.Bones[1].KeyLists[0].size(), 2u);
    EXPECT_EQ(m.Bones[3].KeyLists[0].size(), 1u);  // not in use: the new bone's key
  } else {
    EXPECT_STREQ(b2.Name, "b2");
    EXPECT_EQ(b2.Parent, 1);
    EXPECT_EQ(b2.Position.y, 2.0f);
    EXPECT_EQ(b2.Rotation.z, 0.6f);
    EXPECT_EQ(b2.Scale.y, 2.0f);
    ASSERT_EQ(b2.KeyLists.size(), 2u);
    ASSERT_EQ(b2.KeyLists[0].size(), 3u);
    EXPECT_EQ(b2.KeyLists[0][1].Frame, 20);
    EXPECT_EQ(b2.KeyLists[0][1].Position.x, 2.0f);
    EXPECT_EQ(b2.KeyLists[0][1].Rotation.x, 0.6f);
    EXPECT_EQ(b2.KeyLists[0][1].Scale.z, 3.0f);
    EXPECT_EQ(b2.KeyLists[0][2].Position.z, 1.0f);
    EXPECT_EQ(b2.KeyLists[1].size(), 1u);
  }
}

// Every cut of a good file is refused as a whole: the model goes back to the
// values of a new model, never half read. A cut inside the version leaves no
// version to judge: the file is damaged, not old.
TEST_P(EveryVersion, EveryPrefixLeavesTheDefaults) {
  const Bytes full = KxpFile(KxpRichModel(GetParam()));
  // Lengths 0 to size - 1, the empty file included; none of them may load.
  for (size_t n = 0; n < full.size(); ++n) {
    Loaded l = Load(kxtest::Prefix(full, n));
    ASSERT_EQ(l.result, KxpRead::Truncated) << "prefix " << n;
    ExpectDefaults(*l.model);
    // Stops at the first failing prefix so that one fault does not repeat for every length.
    if (HasFatalFailure() || HasNonfatalFailure()) FAIL() << "prefix " << n;
  }
  EXPECT_EQ(Load(full).result, KxpRead::Loaded);
}

TEST_P(EveryVersion, FillsAPreallocatedModelInPlace) {
  // With room for 100, Positions and Skin keep 100 entries though the file holds five, and entries
  // past the file keep their preallocated values.
  const ModelPreallocation room = {100, 10};
  Loaded l = Load(KxpFile(KxpRichModel(GetParam())), &room);
  ASSERT_EQ(l.result, KxpRead::Loaded);
  EXPECT_EQ(l.model->Positions.size(), 100u);
  EXPECT_EQ(l.model->Skin.size(), 100u);
  EXPECT_EQ(l.model->Positions[3].y, 1.0f);
  EXPECT_EQ(l.model->Skin[50].AutoBind, 1);  // beyond the file: as preallocated
}

// A weight past 0..1 is stored as its end, NaN as 0, in the model's entries
// and (from 2009000) a sub-mesh's.
TEST_P(EveryVersion, StoresWeightsWithinZeroToOne) {
  const int32_t version = GetParam();
  const struct {
    float in, stored;
  } kWeights[] = {{1.5f, 1.0f},      {-0.2f, 0.0f},     {std::nanf(""), 0.0f}, {0.25f, 0.25f},
                  {INFINITY, 1.0f},  {-INFINITY, 0.0f}, {1e-30f, 1e-30f},      {1.0f, 1.0f}};
  KxpModel model = KxpRichModel(version);
  // Material 1's sub-mesh gets the same eight weights, with each of its vertex arrays resized to
  // match.
  KxpSubMesh& sub = model.materials[1].sub_mesh;
  model.positions.resize(std::size(kWeights));
  model.skin.resize(std::size(kWeights));
  sub.positions.resize(std::size(kWeights));
  sub.normals.resize(std::size(kWeights));
  sub.colors.resize(std::size(kWeights));
  sub.uvs.resize(std::size(kWeights));
  sub.skin.resize(std::size(kWeights));
  // The model's and the sub-mesh's skin tables receive the same input weights.
  for (size_t i = 0; i < std::size(kWeights); ++i) model.skin[i].weight = sub.skin[i].weight = kWeights[i].in;
  Loaded l = Load(KxpFile(model));
  ASSERT_EQ(l.result, KxpRead::Loaded);
  std::vector<const std::vector<ModelSkin>*> tables = {&l.model->Skin};
  // Sub-meshes are read only from 2009000.
  if (version >= 2009000) tables.push_back(&l.model->Materials[1].SubMesh.Skin);
  for (const std::vector<ModelSkin>* skin : tables) {
    ASSERT_GE(skin->size(), std::size(kWeights));
    for (size_t i = 0; i < std::size(kWeights); ++i) EXPECT_EQ((*skin)[i].Weight, kWeights[i].stored) << kWeights[i].in;
  }
}

// Instantiates the version-parameterised tests as Kxp, once per entry of kVersions.
INSTANTIATE_TEST_SUITE_P(Kxp, EveryVersion, ::testing::ValuesIn(kVersions));

TEST(KxpParse, RefusesVersionsOutsideTheReadRangeAndSkipsThoseBetween) {
  struct Case {
    int32_t version;
    KxpRead result;
    const char* message;
  };
  // Versions below 2004002, including 0 and INT32_MIN, are too old, those between the read
  // versions are unread, and those above 2009000 are too new. Only the too-old and too-new results
  // have a message.
  const Case cases[] = {
      {0, KxpRead::TooOld, kKxpTooOldText},
      {2004001, KxpRead::TooOld, kKxpTooOldText},
      {2004002, KxpRead::Loaded, nullptr},
      {2004500, KxpRead::UnreadVersion, nullptr},
      {2007000, KxpRead::UnreadVersion, nullptr},
      {2009000, KxpRead::Loaded, nullptr},
      {2009001, KxpRead::TooNew, kKxpTooNewText},
      {INT32_MIN, KxpRead::TooOld, kKxpTooOldText},
  };
  for (const Case& c : cases) {
    KxpModel model = KxpRichModel(c.version);
    Loaded l = Load(KxpFile(model));
    EXPECT_EQ(l.result, c.result) << c.version;
    // info.Version holds the version as read, even when the file is refused.
    EXPECT_EQ(l.info.Version, c.version);
    EXPECT_EQ(KxpMessageText(l.result), c.message) << c.version;
    if (c.result != KxpRead::Loaded) ExpectDefaults(*l.model);
  }
  EXPECT_STREQ(kKxpTooOldText, "KXP 2004 以上に対応しています。\n\n%s");
  EXPECT_STREQ(kKxpTooNewText,
               "KXP形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s");
  // The magic plus three bytes cannot hold the four-byte version, so 0 is reported.
  EXPECT_EQ(KxpVersionRead("KXP\x01\x02\x03", 6), 0);
  EXPECT_EQ(KxpLogText(KxpRead::Loaded), nullptr);
  // Truncated and Malformed share one log text.
  EXPECT_STREQ(KxpLogText(KxpRead::Truncated), KxpLogText(KxpRead::Malformed));
}

TEST(KxpParse, NegativeCountsAndLengthsRefuseTheFile) {
  const char* fields[] = {"position count", "face count", "material count", "motion count",
                          "bone count", "material 1 name length", "texture 1 name length",
                          "motion 0 track 1 key count", "bone 1 motion 0 key count",
                          "material 1 sub-mesh vertex count", "material 1 sub-mesh face count"};
  for (const char* field : fields) {
    // -1 in any of these counts or lengths refuses the 2009000 file as Malformed and restores the
    // defaults.
    Loaded l = LoadPatched(KxpRichModel(2009000), field, -1);
    EXPECT_EQ(l.result, KxpRead::Malformed) << field;
    EXPECT_STREQ(KxpLogText(l.result), "%s は壊れているので読み込みませんでした。");
    ExpectDefaults(*l.model);
  }
  // The 16-bit texture count is signed.
  Loaded textures = LoadPatched(KxpRichModel(2006000), "texture count", 0xFFFF);
  EXPECT_EQ(textures.result, KxpRead::Malformed);
  // A 2004002 bone's key count too.
  Loaded keys = LoadPatched(KxpRichModel(2004002), "bone 1 motion 0 key count", -5);
  EXPECT_EQ(keys.result, KxpRead::Malformed);
}

// A count larger than the rest of the file could hold ends the read before
// anything is allocated for it.
TEST(KxpParse, CountsBeyondTheFileTruncateWithoutAllocating) {
  const char* fields[] = {"position count", "uv count", "face count", "material count",
                          "motion count", "bone count", "texture 1 name length",
                          "motion 1 track 0 key count", "bone 2 motion 1 key count",
                          "material 1 sub-mesh vertex count", "material 1 sub-mesh face count"};
  for (const char* field : fields) {
    // Both values exceed what the remaining bytes could hold, so the read ends as Truncated and
    // every capacity stays under 1000.
    for (int64_t value : {int64_t(0x7FFFFFFF), int64_t(1) << 24}) {
      Loaded l = LoadPatched(KxpRichModel(2009000), field, value);
      EXPECT_EQ(l.result, KxpRead::Truncated) << field;
      ExpectDefaults(*l.model);
      EXPECT_LT(l.model->Positions.capacity(), 1000u) << field;
      EXPECT_LT(l.model->Faces.capacity(), 1000u) << field;
      EXPECT_LT(l.model->Motions.capacity(), 1000u) << field;
      EXPECT_LT(l.model->Bones[2].KeyLists.capacity(), 1000u) << field;
    }
  }
  // The 2005000 face count is 16 bits; 0xFFFF there gives Truncated, not Malformed, so it is not
  // read as negative.
  Loaded old = LoadPatched(KxpRichModel(2005000), "face count", 0xFFFF);
  EXPECT_EQ(old.result, KxpRead::Truncated);
}

TEST(KxpParse, KeepsWhatFitsTheRecordAndReadsTheRest) {
  KxpModel model = KxpRichModel(2009000);
  // A 300-character name, longer than the record keeps.
  model.materials[1].name = std::string(300, 'n');
  // A fifth corner, beyond the four a face keeps; the material after it must still be read.
  model.faces[1].corners.push_back({4, 0, 0, 0});  // a fifth corner
  model.faces.push_back(kxtest::KxpFace{0, {{0, 0, 0, 0}, {1, 0, 0, 0}}, 0});
  // 17 keys, with key 15 naming texture 2.
  model.motions[1].tracks[0].assign(17, kxtest::KxpMaterialKey{});
  model.motions[1].tracks[0][15].texture = 2;
  kxtest::KxpBone extra;
  extra.keys = {{kxtest::KxpKey{}}, {}};
  while (model.bones.size() < 130) model.bones.push_back(extra);
  model.bones[129].name = "last";
  Loaded l = Load(KxpFile(model));
  ASSERT_EQ(l.result, KxpRead::Loaded);
  const ModelData& m = *l.model;
  // The name is cut to 255 characters and the bytes after it are still read in step.
  EXPECT_EQ(std::strlen(m.Materials[1].Name), 255u);
  ASSERT_EQ(m.FaceCount, 3);
  EXPECT_EQ(m.Faces[1].CornerCount, 4);
  EXPECT_EQ(m.Faces[1].Corners[3].Position, 1);
  EXPECT_EQ(m.Faces[1].Material, 1);  // read after the dropped corner
  EXPECT_EQ(m.Faces[2].CornerCount, 2);
  const MaterialTrack* track = MotionTrackGet(m.Motions[1], 0);
  ASSERT_NE(track, nullptr);
  // Only 16 of the 17 keys are kept, and key 15 is one of them.
  EXPECT_EQ(track->KeyCount, 16);
  EXPECT_EQ(track->Keys[15].TextureIndex, 2);
  // Only 128 of the 130 bones are kept.
  EXPECT_EQ(m.BoneCount, 128);
  EXPECT_EQ(m.Bones[127].KeyLists.size(), 2u);
  // The trailer after the dropped bones is still read in step.
  EXPECT_EQ(m.Materials[1].ScrollSpeedU, 2.0f);
  EXPECT_EQ(m.Motions[0].Next, 1);
}

// Records as small as the format allows (empty names, no keys, no corners)
// fill the file exactly: the room a count needs is never overestimated.
TEST(KxpParse, SmallestRecordsFitExactly) {
  for (int32_t version : kVersions) {
    // Each kind of record alone, so that nothing after it leaves slack.
    for (int kind = 0; kind < 5; ++kind) {
      // Each model holds 40 records of one kind, with everything else at the writer's defaults.
      KxpModel model;
      model.version = version;
      if (kind == 0) model.textures.assign(40, kxtest::KxpTexture{});
      if (kind == 1) model.faces.assign(40, kxtest::KxpFace{});
      if (kind == 2) model.materials.assign(40, kxtest::KxpMaterial{});
      if (kind == 3) model.motions.assign(40, kxtest::KxpMotion{});
      if (kind == 4) model.bones.assign(40, kxtest::KxpBone{});
      // Names are emptied so that every record is at its smallest.
      for (auto& m : model.materials) m.name.clear();
      for (auto& m : model.motions) m.name.clear();
      for (auto& b : model.bones) b.name.clear();
      Loaded l = Load(KxpFile(model));
      EXPECT_EQ(l.result, KxpRead::Loaded) << version << " kind " << kind;
    }
  }
}

// A 2004002 bone's key count has no bytes behind it: a huge count must not
// become a huge list. Poses do not depend on how many identity keys there are.
TEST(KxpParse, OldIdentityKeysAreCapped) {
  Loaded l = LoadPatched(KxpRichModel(2004002), "bone 1 motion 0 key count", 0x7FFFFFFF);
  ASSERT_EQ(l.result, KxpRead::Loaded);
  ASSERT_EQ(l.model->Bones[1].KeyLists.size(), 1u);
  // The 0x7FFFFFFF count becomes 256 keys, each of them an identity key.
  EXPECT_EQ(l.model->Bones[1].KeyLists[0].size(), 256u);
  EXPECT_EQ(l.model->Bones[1].KeyLists[0][255].Rotation.w, 1.0f);
}

TEST(KxpParse, NumbersOutsideTheirTablesAreSetToZero) {
  struct Case {
    const char* field;
    int64_t value;
  };
  const Case cases[] = {
      {"face 1 corner 2 position", 5},     {"face 0 corner 0 normal", 2},
      {"face 1 corner 3 color", -1},       {"face 0 corner 1 uv", 99},
      {"face 1 material", 2},              {"material 1 texture", 3},
      {"material 1 bump texture", 3},      {"material 1 displacement texture", -2},
      {"motion 0 track 1 key 1 texture", 3}, {"bone 2 parent", 3},
      {"material 1 sub-mesh face 0 corner 2 position", 3},
  };
  for (const Case& c : cases) {
    Loaded l = LoadPatched(KxpRichModel(2009000), c.field, c.value);
    // Each case loads as Repaired, with exactly one repair counted.
    ASSERT_EQ(l.result, KxpRead::Repaired) << c.field;
    EXPECT_EQ(l.info.Repairs, 1) << c.field;
    EXPECT_STREQ(KxpLogText(l.result), "%s に範囲外の番号があったので 0 にしました。");
  }
  Loaded l = LoadPatched(KxpRichModel(2009000), "face 1 corner 2 position", 5);
  EXPECT_EQ(l.model->Faces[1].Corners[2].Position, 0);
  Loaded parent = LoadPatched(KxpRichModel(2009000), "bone 2 parent", 200);
  // A parent of 200 is set to 0 like the other numbers outside their tables.
  EXPECT_EQ(parent.model->Bones[2].Parent, 0);
  Loaded next = LoadPatched(KxpRichModel(2009000), "motion 0 next", 99);
  EXPECT_EQ(next.result, KxpRead::Repaired);
  // An out-of-range next becomes -1 rather than 0.
  EXPECT_EQ(next.model->Motions[0].Next, -1);
  // A motion that names itself next is valid.
  Loaded self = LoadPatched(KxpRichModel(2009000), "motion 1 next", 1);
  EXPECT_EQ(self.result, KxpRead::Loaded);
  EXPECT_EQ(self.model->Motions[1].Next, 1);
}

TEST(KxpParse, EmptyTablesStillHoldEntryZero) {
  KxpModel model = KxpRichModel(2009000);
  model.normals.clear();
  model.colors.clear();
  model.textures.clear();
  model.motions.clear();
  model.bones.clear();
  for (kxtest::KxpFace& f : model.faces)
    for (kxtest::KxpCorner& c : f.corners) c.normal = c.color = 0;
  model.materials[1].texture = 0;
  model.materials[1].bump_texture = 0;
  Loaded l = Load(KxpFile(model));
  ASSERT_EQ(l.result, KxpRead::Loaded);
  const ModelData& m = *l.model;
  EXPECT_EQ(m.NormalCount, 0);
  // The counts are 0, but each table still holds at least entry 0 for the corners to use.
  EXPECT_GE(m.Normals.size(), 1u);
  EXPECT_GE(m.Colors.size(), 1u);
  EXPECT_EQ(m.TextureCount, 0);
  EXPECT_GE(m.Textures.size(), 1u);
  EXPECT_TRUE(m.Motions.empty());
  EXPECT_EQ(m.BoneCount, 0);
}

TEST(KxpParse, ExtraHeaderPicksDisplacementIn2006000And2008000Only) {
  for (int32_t version : {2006000, 2008000, 2009000}) {
    KxpModel model = KxpRichModel(version);
    model.extra_int = 1;
    Loaded l = Load(KxpFile(model));
    ASSERT_EQ(l.result, KxpRead::Loaded);
    EXPECT_EQ(l.model->ExtraHeaderInt, 1);
    // The same header value in 2009000 keeps VbType at INDEX.
    EXPECT_EQ(l.model->VbType, version == 2009000 ? VB_TYPE::INDEX : VB_TYPE::DISPLACEMENT) << version;
  }
}

TEST(KxpParse, UvScrollOtherThanOneReadsNoSpeeds) {
  KxpModel model = KxpRichModel(2009000);
  model.materials[1].uv_scroll = 2;  // the writer leaves the speeds out
  model.materials[1].scroll_u = 5;
  Loaded l = Load(KxpFile(model));
  ASSERT_EQ(l.result, KxpRead::Loaded);
  EXPECT_EQ(l.model->Materials[1].UvScroll, 2);
  // The 5 is not read, so the speed stays 0.
  EXPECT_EQ(l.model->Materials[1].ScrollSpeedU, 0.0f);
}

TEST(KxpLoadFinish, NamesTheFileAndMarksOldMaterialsTextured) {
  for (int32_t version : kVersions) {
    Loaded l = Load(KxpFile(KxpRichModel(version)));
    ModelData& m = *l.model;
    // Both are cleared so that the test sees KxpLoadFinish set them.
    m.FillMode = 0;
    m.NormalRecalc = 0;
    KxpLoadFinish(&m, version, "Models\\rich.kxp");
    EXPECT_STREQ(m.FileName, "Models\\rich.kxp");
    EXPECT_EQ(m.FillMode, 2);
    EXPECT_EQ(m.NormalRecalc, 1);
    // Texture 1's path is its name after a backslash, and the unused texture 0 gets an empty path.
    EXPECT_STREQ(m.Textures[1].Path, "\\skin.bmp");
    EXPECT_STREQ(m.Textures[0].Path, "");
    // KxpLoadFinish marks the first material textured only for versions before 2008000.
    EXPECT_EQ(m.Materials[0].Textured, version < 2008000 ? 1 : 0) << version;
    // Face normals are computed, and face 0's points along +z.
    EXPECT_EQ(m.Faces[0].Normal.z, 1.0f);
  }
  // Unread versions get the same steps on the defaults.
  std::unique_ptr<ModelData> m = ModelNew(kDefaults);
  // A 600-character path is cut to 255 characters, and the default material is marked textured as
  // for any version before 2008000.
  KxpLoadFinish(m.get(), 2007000, std::string(600, 'p').c_str());
  EXPECT_EQ(std::strlen(m->FileName), 255u);
  EXPECT_EQ(m->Materials[0].Textured, 1);
}

}  // namespace
}  // namespace KXL
