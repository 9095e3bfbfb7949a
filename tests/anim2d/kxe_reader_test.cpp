/*
 * Tests the KXE effect reader by describing a file with KxeSample, turning it into bytes with
 * KxeBytes and parsing those bytes into EffectData. The tests check that each of the three
 * versions reads its own layout and that packed emit fields split into signed halves. They check
 * that header rejections and over-limit counts leave earlier data untouched, and that a second
 * load replaces the parts. The last test checks that every cut-short prefix still gives data an
 * EffectStore can build tables for and play for six ticks. UsedData fills the target beforehand,
 * so each test can tell what a read kept and what it wrote.
 */
#include "anim2d/kxe_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim2d/effect_store.h"
#include "anim2d/format_test_support.h"
#include "support/kxe_writer.h"

namespace {

using KXL::EffectData;
using KXL::FormatRead;
using kxtest::Bytes;
using kxtest::KxeFile;
using kxtest::KxeSample;

// Data that already holds one model entry and one part, to show what a read
// keeps and what it replaces.
std::unique_ptr<EffectData> UsedData() {
  auto data = std::make_unique<EffectData>();
  KXL::EffectFileRef model{};
  std::strcpy(model.File, "old.KXP");
  model.Id = 7;
  data->Models.push_back(model);
  // The tests later expect exactly one part here, so PartsCreate adds a single part, which is then
  // renamed to mark it as old.
  data->PartsCreate();
  std::strcpy(data->Parts[0].Name, "old part");
  return data;
}

// Passes the byte vector's pointer and size, so each test can hand over a whole file or a prefix
// the same way.
FormatRead Parse(const Bytes& bytes, EffectData* data) {
  return KXL::KxeParse(bytes.data(), bytes.size(), data);
}

// Uses exact equality rather than a tolerance, so any change to a stored float on the way in shows
// up as a failure.
void ExpectFloat4(const KXL::Float4& got, const kxtest::Float4s& want) {
  EXPECT_EQ(got.x, want[0]);
  EXPECT_EQ(got.y, want[1]);
  EXPECT_EQ(got.z, want[2]);
  EXPECT_EQ(got.w, want[3]);
}

TEST(KxeReader, EveryVersionReadsItsLayout) {
  for (int32_t version : {2009000, 2009100, 2009110}) {
    SCOPED_TRACE(version);
    const KxeFile f = KxeSample(version);
    auto data = UsedData();
    ASSERT_EQ(Parse(kxtest::KxeBytes(f), data.get()), FormatRead::Loaded);
    EXPECT_EQ(data->Version, version);
    EXPECT_EQ(data->FrameCount, 45);
    ASSERT_EQ(data->Textures.size(), 2u);
    EXPECT_STREQ(data->Textures[1].Folder, "Effect");
    EXPECT_STREQ(data->Textures[1].File, "spark.png");
    EXPECT_EQ(data->Textures[1].Id, -1);
    EXPECT_STREQ(data->Textures[1].Path, "");
    // Older files have no model section: the list stays as it was.
    ASSERT_EQ(data->Models.size(), 1u);
    // Only the 2009110 sample has a model section, and its one entry replaces the old list; the
    // two older versions leave "old.KXP" with Id 7 in place.
    EXPECT_STREQ(data->Models[0].File, version == 2009110 ? "rock.KXP" : "old.KXP");
    EXPECT_EQ(data->Models[0].Id, version == 2009110 ? -1 : 7);

    ASSERT_EQ(data->Parts.size(), f.parts.size());  // exactly the file's parts, in order
    const KXL::EffectPart& sprite = data->Parts[0];
    EXPECT_STREQ(sprite.Name, "glow");
    EXPECT_STREQ(sprite.SecondName, "二");
    EXPECT_STREQ(sprite.ThirdName, "three");
    EXPECT_EQ(sprite.Type, 0);
    ASSERT_EQ(sprite.KeyCount, 2);
    const KXL::EffectKey& b = sprite.Keys[1];
    EXPECT_EQ(b.Frame, 30);
    EXPECT_EQ(b.BlendType, 1);
    EXPECT_EQ(b.Position.x, 40.0f);
    EXPECT_EQ(b.Position.y, -20.0f);
    EXPECT_EQ(b.Rotation.z, 90.0f);
    EXPECT_EQ(b.Scale.x, 2.0f);
    EXPECT_EQ(b.Texture, 1);
    EXPECT_EQ(sprite.Keys[0].Colour.w, 0.0f);
    EXPECT_EQ(sprite.Base.x, 320.0f);
    EXPECT_EQ(sprite.Model, -1);

    const KXL::EffectPart& emitter = data->Parts[1];
    EXPECT_EQ(emitter.Type, 1);
    ASSERT_EQ(emitter.KeyCount, 2);
    EXPECT_EQ(emitter.Keys[1].On, 0);
    EXPECT_EQ(emitter.Keys[0].EmitPeriod, 4);
    EXPECT_EQ(emitter.Keys[0].EmitCount, 3);
    EXPECT_EQ(emitter.Base.y, 50.0f);
    // Builds the expected particle blocks from the file description rather than from literals, so
    // any edit to the sample stays in step with the test.
    const auto& want = f.parts[1].keys[0].channels;
    for (int c = 0; c < 4; ++c) {
      SCOPED_TRACE(c);
      const KXL::ParticleChannel& got = emitter.Keys[0].Channels[c];
      const KXL::Float4* blocks[] = {&got.Velocity, &got.VelocityJitter, &got.Acceleration,
                                     &got.SecondJitter, &got.Offset, &got.OffsetJitter};
      for (int blk = 0; blk < 6; ++blk) {
        kxtest::Float4s expected = want[size_t(c)].blocks[size_t(blk)];
        if (version == 2009000) {
          // Only the acceleration and the second jitter are stored, as float3
          // except for the colour channel.
          if (blk != 2 && blk != 3) expected = {};
          // For example, in the 2009000 layout channel 0's acceleration {a, b, c, d} is expected
          // as {a, b, c, 0}, and its velocity block is expected as all zero.
          if (c != 3) expected[3] = 0;
        }
        ExpectFloat4(*blocks[blk], expected);
      }
    }
    // Only the 2009110 sample has a third part; older layouts give a key no model fields, so Model
    // and ModelDraw stay at 0.
    if (version == 2009110) {
      ASSERT_EQ(data->Parts.size(), 3u);
      EXPECT_EQ(data->Parts[2].Keys[0].ModelDraw, 2);
    } else {
      EXPECT_EQ(emitter.Keys[0].Model, 0);
      EXPECT_EQ(emitter.Keys[0].ModelDraw, 0);
    }
  }
}

TEST(KxeReader, PackedPeriodAndCountAndAnyFourthMagicByte) {
  struct Case {
    int16_t period, count;
  };
  // {5, 3} is the int32 3 x 65536 + 5 in the file.
  for (const Case c : {Case{5, 3}, Case{-1, 2}, Case{0, -7}, Case{32767, 32767}}) {
    KxeFile f = KxeSample(2009000);
    f.parts[1].keys[0].period = c.period;
    f.parts[1].keys[0].count = c.count;
    // The fourth magic byte is replaced on every case; the parse still returns Loaded.
    f.magic = "KXE\xff";
    EffectData data;
    ASSERT_EQ(Parse(kxtest::KxeBytes(f), &data), FormatRead::Loaded);
    EXPECT_EQ(data.Parts[1].Keys[0].EmitPeriod, c.period);
    EXPECT_EQ(data.Parts[1].Keys[0].EmitCount, c.count);
  }
}

TEST(KxeReader, HeaderResultsLeaveTheDataAlone) {
  struct Case {
    const char* name;
    std::string magic;
    int32_t version;
    FormatRead expected;
  };
  // 2009050 and 2009105 fall between the oldest and newest versions but match no layout, so they
  // give UnreadVersion rather than TooOld or TooNew.
  const Case cases[] = {
      {"other magic", std::string("KXA\0", 4), 2009110, FormatRead::WrongKind},
      {"too old", "KXE!", 2008999, FormatRead::TooOld},
      {"too new", "KXE!", 2009111, FormatRead::TooNew},
      {"between the versions", "KXE!", 2009050, FormatRead::UnreadVersion},
      {"between the newer ones", "KXE!", 2009105, FormatRead::UnreadVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KxeFile f = KxeSample(2009110);
    f.magic = c.magic;
    f.version = c.version;
    auto data = UsedData();
    EXPECT_EQ(Parse(kxtest::KxeBytes(f), data.get()), c.expected);
    // UsedData sets neither Version nor FrameCount, so 2009110 and 60 are what a fresh EffectData
    // holds; a rejected header must not overwrite them.
    EXPECT_EQ(data->Version, 2009110);
    EXPECT_EQ(data->FrameCount, 60);
    ASSERT_EQ(data->Parts.size(), 1u);
    EXPECT_STREQ(data->Parts[0].Name, "old part");
  }
}

TEST(KxeReader, CountsAndLengthsBeyondTheFormatRefuseTheFile) {
  struct Case {
    const char* name;
    void (*change)(KxeFile&);
  };
  // A key count of 17 is refused, whether the list really holds 17 keys or only the declared count
  // says so; names of 256 or 300 bytes and negative lengths or counts are refused too.
  const Case cases[] = {
      {"17 keys", [](KxeFile& f) { f.parts[1].keys.resize(17); }},
      {"17 keys declared", [](KxeFile& f) { f.parts[0].key_count = 17; }},
      {"negative key count", [](KxeFile& f) { f.parts[0].key_count = -1; }},
      {"negative texture count", [](KxeFile& f) { f.texture_count = -2; }},
      {"negative model count", [](KxeFile& f) { f.model_count = -1; }},
      {"negative part count", [](KxeFile& f) { f.part_count = int32_t(0x80000000u); }},
      {"part name of 256", [](KxeFile& f) { f.parts[1].name.length = 256; }},
      {"third name of 300", [](KxeFile& f) { f.parts[0].third.text.assign(300, 't'); }},
      {"texture folder of -1", [](KxeFile& f) { f.textures[0].first.length = -1; }},
      {"model file of 256", [](KxeFile& f) { f.models[0].second.text.assign(256, 'm'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KxeFile f = KxeSample(2009110);
    c.change(f);
    auto data = UsedData();
    EXPECT_EQ(Parse(kxtest::KxeBytes(f), data.get()), FormatRead::Malformed);
    // Malformed must not touch the old parts or the model list, even when the fault lies deep in
    // the file after the header.
    ASSERT_EQ(data->Parts.size(), 1u);
    EXPECT_EQ(data->Models[0].Id, 7);
  }
}

TEST(KxeReader, ASecondLoadReplacesTheParts) {
  EffectData data;
  ASSERT_EQ(Parse(kxtest::KxeBytes(KxeSample(2009110)), &data), FormatRead::Loaded);
  ASSERT_EQ(data.Parts.size(), 3u);
  KxeFile smaller = KxeSample(2009100);
  // Dropping the first part leaves only the sample's "dust" part, so the second load must shrink
  // the list from three parts to one.
  smaller.parts.erase(smaller.parts.begin());
  ASSERT_EQ(Parse(kxtest::KxeBytes(smaller), &data), FormatRead::Loaded);
  ASSERT_EQ(data.Parts.size(), 1u);
  EXPECT_STREQ(data.Parts[0].Name, "dust");
  EXPECT_EQ(data.Models.size(), 1u);  // no model section in 2009100
}

TEST(KxeReader, EveryPrefixGivesDataThatPlays) {
  for (int32_t version : {2009000, 2009100, 2009110}) {
    const Bytes full = kxtest::KxeBytes(KxeSample(version));
    for (size_t n = 0; n <= full.size(); ++n) {
      SCOPED_TRACE(testing::Message() << version << " cut at " << n << " of " << full.size());
      KXL::EffectStore store;
      EffectData* data = store.DataGet(store.DataCreate());
      // PrefixResult gives the result expected for a cut at n bytes.
      ASSERT_EQ(Parse(kxtest::Prefix(full, n), data), kxtest::PrefixResult(n, full.size(), 4));
      for (const KXL::EffectPart& part : data->Parts) {
        EXPECT_GE(part.KeyCount, 0);
        EXPECT_LE(part.KeyCount, KXL::kEffectKeyMax);
      }
      // Every texture is given Id 1 before the key tables are built, so playback runs with texture
      // ids set on whatever the prefix left.
      for (auto& t : data->Textures) t.Id = 1;
      KXL::EffectStore::KeyTablesBuild(data);
      const int32_t id = store.InstanceCreate(0);
      store.InstanceSetup(id);
      std::vector<KXL::ParticleSprite> sprites;
      // InstanceGet is checked on each tick because after an update the instance may no longer be
      // returned; particles still update and draw either way.
      for (int tick = 0; tick < 6; ++tick) {
        if (store.InstanceGet(id)) store.InstanceKeyFind(store.InstanceGet(id));
        store.ParticlesUpdate(1.0f);
        store.ParticlesDraw(&sprites);
        store.InstanceUpdateAll(8.0f);
      }
    }
  }
}

}  // namespace
