/*
 * Tests KxaParse, which fills an Obj2Data that the caller has already created with its defaults
 * from a byte buffer and returns a FormatRead result. Each test describes a file as a KxaFile
 * (usually a KxaSample of one version, changed in one place), turns it into bytes with KxaBytes,
 * parses it through Parse, and compares textures, motions, parents and key lists with the
 * description. A refused header or an out-of-range count must leave the object exactly at its
 * defaults, while a file cut short keeps everything read before the cut. The last test parses
 * every prefix of each version's file, then advances, updates and draws the result, so each
 * partial record must stay usable.
 */
#include "anim2d/kxa_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim2d/obj2_animation.h"
#include "anim2d/obj2_test_support.h"
#include "anim2d/format_test_support.h"
#include "support/kxa_writer.h"

namespace {

using KXL::FormatRead;
using KXL::KxaParse;
using KXL::Obj2Data;
using KXL::Obj2Key;
using kxtest::Bytes;
using kxtest::KxaFile;
using kxtest::KxaSample;

// The object is created before parsing, so a result that refuses the file can be checked against
// the untouched defaults it started with.
struct Parsed {
  std::unique_ptr<Obj2Data> obj = std::make_unique<Obj2Data>();
  FormatRead result;
};

// Hands KxaParse the whole buffer and keeps both the object and the result together for the test's
// checks.
Parsed Parse(const Bytes& bytes) {
  Parsed p;
  p.result = KxaParse(bytes.data(), bytes.size(), p.obj.get());
  return p;
}

// Copies the key range the object reports for one part and motion into a vector, so tests can
// compare sizes and index single keys.
std::vector<Obj2Key> KeysOf(const Obj2Data& obj, int part, int motion) {
  int32_t count;
  const Obj2Key* keys = obj.KeysOf(part, motion, &count);
  return std::vector<Obj2Key>(keys, keys + count);
}

// Compares every field separately, so a failure names the field that was misread instead of only
// reporting that two keys differ.
void ExpectKey(const Obj2Key& got, const kxtest::KxaKey& want) {
  EXPECT_EQ(got.Frame, want.frame);
  EXPECT_EQ(got.Flag, want.flag);
  EXPECT_EQ(got.X, want.x);
  EXPECT_EQ(got.Y, want.y);
  EXPECT_EQ(got.Angle, want.angle);
  EXPECT_EQ(got.ScaleX, want.scale_x);
  EXPECT_EQ(got.ScaleY, want.scale_y);
  EXPECT_EQ(got.Texture, want.texture);
  EXPECT_EQ(got.R, want.r);
  EXPECT_EQ(got.G, want.g);
  EXPECT_EQ(got.B, want.b);
  EXPECT_EQ(got.A, want.a);
}

// An object as Obj2_Create leaves it, for the results that must not touch it.
void ExpectDefaults(const Obj2Data& obj) {
  EXPECT_EQ(obj.Version, 2004050);
  EXPECT_STREQ(obj.File, "新規.KXA");
  EXPECT_EQ(obj.TextureCount, 0);
  EXPECT_EQ(obj.PartCount, 2);
  ASSERT_EQ(obj.Motions.size(), 1u);
  EXPECT_STREQ(obj.Motions[0].Name, "モーション名");
  EXPECT_EQ(obj.Motions[0].FrameCount, 60);
  EXPECT_EQ(obj.Keys.size(), 1u);
  const auto keys = KeysOf(obj, 1, 0);
  ASSERT_EQ(keys.size(), 1u);
  ExpectKey(keys[0], kxtest::KxaKey{});
}

// In a 2003000 file the texture names come after a placeholder entry, so the two real names must
// land in slots 0 and 1; the motion keeps the default name, and its frame count of 40 comes from
// the sample.
TEST(KxaReader, Version2003000ShiftsTheNamesPastThePlaceholder) {
  KxaFile f = KxaSample(2003000);
  const Parsed p = Parse(kxtest::KxaBytes(f));
  ASSERT_EQ(p.result, FormatRead::Loaded);
  const Obj2Data& obj = *p.obj;
  EXPECT_EQ(obj.Version, 2003000);
  ASSERT_EQ(obj.TextureCount, 2);
  EXPECT_STREQ(obj.TextureNames[0], "body.bmp");
  EXPECT_STREQ(obj.TextureNames[1], "arm.bmp");
  EXPECT_EQ(obj.Motions[0].FrameCount, 40);
  EXPECT_STREQ(obj.Motions[0].Name, "モーション名");
  EXPECT_EQ(obj.PartCount, 2);
  EXPECT_EQ(obj.Parents[1], 0);
  const auto keys = KeysOf(obj, 1, 0);
  ASSERT_EQ(keys.size(), 3u);
  // Texture numbers 1, 2, 0 select slots 0, 1, 0; everything else is the
  // default key.
  const kxtest::KxaKey want[] = {{0, 1, 0, 0, 0, 1, 1, 0}, {20, 1, 0, 0, 0, 1, 1, 1},
                                 {30, 1, 0, 0, 0, 1, 1, 0}};
  for (int i = 0; i < 3; ++i) ExpectKey(keys[i], want[i]);
  // Part 0 and the other motions keep the default key.
  ASSERT_EQ(KeysOf(obj, 0, 0).size(), 1u);
  ASSERT_EQ(KeysOf(obj, 1, 1).size(), 1u);
}

// Both versions use the sample with two motions, so each part is read with two key lists and every
// key is compared against the description.
TEST(KxaReader, Versions2004000And2004050ReadEverySection) {
  for (int32_t version : {2004000, 2004050}) {
    SCOPED_TRACE(version);
    const KxaFile f = KxaSample(version, 2);
    const Parsed p = Parse(kxtest::KxaBytes(f));
    ASSERT_EQ(p.result, FormatRead::Loaded);
    const Obj2Data& obj = *p.obj;
    EXPECT_EQ(obj.Version, version);
    ASSERT_EQ(obj.TextureCount, 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_STREQ(obj.TextureNames[i], f.textures[size_t(i)].name.text.c_str());
      EXPECT_EQ(obj.CentreX[i], f.textures[size_t(i)].centre_x);
      EXPECT_EQ(obj.CentreY[i], f.textures[size_t(i)].centre_y);
    }
    ASSERT_EQ(obj.Motions.size(), 2u);
    EXPECT_STREQ(obj.Motions[1].Name, "wave");
    EXPECT_EQ(obj.Motions[1].FrameCount, 30);
    EXPECT_EQ(obj.PartCount, 4);
    for (int part = 1; part <= 3; ++part) {
      EXPECT_EQ(obj.Parents[part], part - 1);
      // Only 2004050 carries part names; a 2004000 file leaves every part name as an empty string.
      EXPECT_STREQ(obj.PartNames[part], version == 2004050 ? f.parts[size_t(part - 1)].name.text.c_str() : "");
      for (int m = 0; m < 2; ++m) {
        const auto& want = f.parts[size_t(part - 1)].lists[size_t(m)].keys;
        const auto got = KeysOf(obj, part, m);
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < want.size(); ++k) ExpectKey(got[k], want[k]);
      }
    }
    kxtest::ExpectConsistent(obj);
  }
}

// The centre block after a texture name holds one x,y pair of int32 values per name byte, so
// "abcdefg" is followed by seven pairs; texture 1 coming out as "b" with centres 7 and 8 shows the
// reader stepped over exactly that block.
TEST(KxaReader, CentreBlocksAsLongAsTheNameAndPartsWithoutEntries) {
  KxaFile f = KxaSample(2004050);
  f.textures = {{"abcdefg", 5, 6}, {"b", 7, 8}};  // 7 values per block, then the next entry
  f.parts[1].flag = 0;                           // consumes only its flag
  f.parts[1].parent = 1;
  const Parsed p = Parse(kxtest::KxaBytes(f));
  ASSERT_EQ(p.result, FormatRead::Loaded);
  EXPECT_STREQ(p.obj->TextureNames[1], "b");
  EXPECT_EQ(p.obj->CentreX[0], 5);
  EXPECT_EQ(p.obj->CentreY[0], 6);
  EXPECT_EQ(p.obj->CentreX[1], 7);
  EXPECT_EQ(p.obj->CentreY[1], 8);
  // The file's parts list starts at object part 1, so parts[1] is part 2; with flag 0 nothing
  // after the flag is read, so it keeps the single default key and parent 0 instead of the parent
  // 1 written.
  const auto unread = KeysOf(*p.obj, 2, 0);
  ASSERT_EQ(unread.size(), 1u);
  ExpectKey(unread[0], kxtest::KxaKey{});
  EXPECT_EQ(p.obj->Parents[2], 0);
  EXPECT_STREQ(p.obj->PartNames[3], "孫");  // the part after it still reads
}

TEST(KxaReader, HeaderResultsLeaveTheObjectAlone) {
  struct Case {
    const char* name;
    Bytes bytes;
    FormatRead expected;
  };
  // Starts from a good 2004050 file and changes only the magic and version, so each case isolates
  // one header check.
  auto with = [](const char* magic, int32_t version) {
    KxaFile f = KxaSample(2004050);
    f.magic = magic;
    f.version = version;
    return kxtest::KxaBytes(f);
  };
  const Case cases[] = {
      {"empty", {}, FormatRead::WrongKind},
      {"two bytes", {'K', 'X'}, FormatRead::WrongKind},
      {"other magic", with("KXB", 2004050), FormatRead::WrongKind},
      {"lower case", with("kxa", 2004050), FormatRead::WrongKind},
      {"version cut off", {'K', 'X', 'A', 0x42, 0x94}, FormatRead::Malformed},
      {"too old", with("KXA", 2002999), FormatRead::TooOld},
      {"negative", with("KXA", -1), FormatRead::TooOld},
      {"too new", with("KXA", 2004051), FormatRead::TooNew},
      {"between 2003000 and 2004000", with("KXA", 2003500), FormatRead::UnreadVersion},
      {"between 2004000 and 2004050", with("KXA", 2004049), FormatRead::UnreadVersion},
  };
  // The five-byte case has the whole magic but only part of the version, which gives Malformed
  // rather than WrongKind; every case then checks that no field of the object was written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed p = Parse(c.bytes);
    EXPECT_EQ(p.result, c.expected);
    ExpectDefaults(*p.obj);
  }
}

TEST(KxaReader, CountsAndLengthsBeyondTheFormatRefuseTheFile) {
  struct Case {
    const char* name;
    KxaFile file;
  };
  std::vector<Case> cases;
  // Each case changes one count or length of an otherwise good sample to just past the format's
  // range or below zero, so the refusal can only come from that value.
  auto add = [&](const char* name, int32_t version, auto change) {
    KxaFile f = KxaSample(version);
    change(f);
    cases.push_back({name, f});
  };
  add("33 textures", 2004050, [](KxaFile& f) { f.texture_count = 33; });
  add("negative texture count", 2004050, [](KxaFile& f) { f.texture_count = -1; });
  add("101 motions", 2004050, [](KxaFile& f) { f.motion_count = 101; });
  add("negative motion count", 2004000, [](KxaFile& f) { f.motion_count = -1; });
  add("34 parts", 2004050, [](KxaFile& f) { f.part_count = 34; });
  // This is the most negative int32, the extreme case for a count check.
  add("negative part count", 2004050, [](KxaFile& f) { f.part_count = int32_t(0x80000000u); });
  add("texture name of 256", 2004050, [](KxaFile& f) { f.textures[1].name.length = 256; });
  add("texture name of -1", 2004000, [](KxaFile& f) { f.textures[0].name.length = -1; });
  // Here the text itself is 300 bytes and the length field matches it, unlike the cases that set
  // only the length field.
  add("motion name of 300", 2004050, [](KxaFile& f) { f.motions[0].name.text.assign(300, 'm'); });
  add("part name of 256", 2004050, [](KxaFile& f) { f.parts[2].name.length = 256; });
  add("motion name of -5", 2004050, [](KxaFile& f) { f.motions[0].name.length = -5; });
  add("negative key count", 2004050, [](KxaFile& f) { f.parts[1].lists[0].count = -1; });
  add("2003000: 34 entries", 2003000, [](KxaFile& f) { f.entry_count = 34; });
  add("2003000: name of 256", 2003000, [](KxaFile& f) { f.names_2003[1].text.assign(256, 'n'); });
  add("2003000: negative key count", 2003000, [](KxaFile& f) { f.key_count_2003 = -2; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed p = Parse(kxtest::KxaBytes(c.file));
    EXPECT_EQ(p.result, FormatRead::Malformed);
    ExpectDefaults(*p.obj);
    // A malformed file is reported to the user with the same text as a file of the wrong kind.
    EXPECT_STREQ(KXL::FormatMessageText(KXL::kKxaTexts, p.result), KXL::kKxaWrongKindText);
  }
}

// These files go past limits older readers kept but are still self-consistent, so they must load
// rather than be refused.
TEST(KxaReader, FilesBeyondTheOldLimitsThatStillMakeSense) {
  // Twelve keys in one list (more than the eight of a new list).
  KxaFile f = KxaSample(2004050);
  f.parts[0].lists[0].keys.resize(12);
  for (int i = 0; i < 12; ++i) f.parts[0].lists[0].keys[size_t(i)].frame = 5 * i;
  Parsed p = Parse(kxtest::KxaBytes(f));
  ASSERT_EQ(p.result, FormatRead::Loaded);
  const auto keys = KeysOf(*p.obj, 1, 0);
  ASSERT_EQ(keys.size(), 12u);
  EXPECT_EQ(keys[11].Frame, 55);

  // A motion entry with its flag set after the first adds that motion.
  f = KxaSample(2004050, 3);
  f.motions[1].flag = 0;
  f.motions[2] = {1, "jump", 17};
  p = Parse(kxtest::KxaBytes(f));
  ASSERT_EQ(p.result, FormatRead::Loaded);
  // Motion 1's flag of 0 leaves it as a default motion, and the flagged entry after it still adds
  // motion 2 with its own name and frame count.
  ASSERT_EQ(p.obj->Motions.size(), 3u);
  EXPECT_STREQ(p.obj->Motions[1].Name, "モーション名");
  EXPECT_STREQ(p.obj->Motions[2].Name, "jump");
  EXPECT_EQ(p.obj->Motions[2].FrameCount, 17);

  // 2003000 entry counts of 0 and below give no texture.
  for (int32_t entries : {0, -5}) {
    f = KxaSample(2003000);
    f.names_2003.clear();
    f.entry_count = entries;
    f.placeholder_length = 0;
    // With no entries the placeholder's length is not there either.
    Bytes bytes = kxtest::KxaBytes(f);
    // The header takes 7 bytes (3 of magic, 4 of version) and the entry count the next 4, so bytes
    // 11 to 14 are the placeholder length the writer still emits; removing them gives the layout
    // of a file with no entries.
    bytes.erase(bytes.begin() + 11, bytes.begin() + 15);
    p = Parse(bytes);
    ASSERT_EQ(p.result, FormatRead::Loaded) << entries;
    EXPECT_EQ(p.obj->TextureCount, 0);
    // The frame count of 40 still reading correctly shows the reader stayed aligned after the
    // missing length.
    EXPECT_EQ(p.obj->Motions[0].FrameCount, 40);
  }
}

TEST(KxaReader, ParentsAlwaysLeadToTheRoot) {
  struct Case {
    const char* name;
    std::vector<int32_t> parents;  // of parts 1..
    std::vector<int32_t> expected;
  };
  // The reader rewrites parents so that following them from any part ends at part 0. For the cycle
  // of two, part 1 points at 2 and part 2 back at 1; part 1 is reset to 0, after which 2→1→0 and
  // 3→2→1→0 both end at the root. A parent of higher index, as in the last case, is kept when it
  // leads to the root.
  const Case cases[] = {
      {"tree", {0, 1, 1}, {0, 1, 1}},
      {"beyond the parts", {0, 4, 40}, {0, 0, 0}},
      {"negative", {-1, 1, -7}, {0, 1, 0}},
      {"own parent", {1, 2, 2}, {0, 0, 2}},
      {"cycle of two", {2, 1, 2}, {0, 1, 2}},
      {"cycle of three", {3, 1, 2}, {0, 1, 2}},
      {"higher index parent", {3, 0, 0}, {3, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KxaFile f = KxaSample(2004050);
    for (size_t i = 0; i < 3; ++i) f.parts[i].parent = c.parents[i];
    const Parsed p = Parse(kxtest::KxaBytes(f));
    ASSERT_EQ(p.result, FormatRead::Loaded);
    // The expected list starts at part 1, so index i checks Parents[i + 1].
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(p.obj->Parents[i + 1], c.expected[i]) << "part " << i + 1;
    kxtest::ExpectConsistent(*p.obj);
  }
}

TEST(KxaReader, AFileCutShortKeepsWhatWasRead) {
  const KxaFile f = KxaSample(2004050);
  const Bytes full = kxtest::KxaBytes(f);
  // Cut inside the second key of part 1: the first key and everything before
  // it are there, the rest keeps its defaults.
  const size_t header = 7, textures = (4 + 8 + 8 * 4 * 2) + (4 + 7 + 7 * 4 * 2) + (4 + 5 + 5 * 4 * 2);
  const size_t motions = 4 + 4 + (4 + 4) + 4;
  const size_t part1_head = 4 + 4 + (4 + 3) + 4 + 4;  // count, flag, name, parent, key count
  // Each key takes 48 bytes, so adding one whole key and 20 more bytes puts the cut inside the
  // second key of part 1's first list.
  const size_t cut = header + 4 + textures + motions + part1_head + 48 + 20;
  ASSERT_LT(cut, full.size());
  const Parsed p = Parse(kxtest::Prefix(full, cut));
  ASSERT_EQ(p.result, FormatRead::Truncated);
  EXPECT_EQ(p.obj->TextureCount, 3);
  EXPECT_EQ(p.obj->PartCount, 4);
  EXPECT_STREQ(p.obj->PartNames[1], "親");
  const auto keys = KeysOf(*p.obj, 1, 0);
  ASSERT_EQ(keys.size(), 1u);
  ExpectKey(keys[0], f.parts[0].lists[0].keys[0]);
  // Part 2 was never reached, so it keeps its single default key at frame 0.
  EXPECT_EQ(KeysOf(*p.obj, 2, 0).size(), 1u);
  EXPECT_EQ(KeysOf(*p.obj, 2, 0)[0].Frame, 0);
  // The log line for a truncated file is the shared truncated-file text.
  EXPECT_STREQ(KXL::FormatLogText(p.result), KXL::kFileTruncatedLog);
}

// Every prefix of every version's file: never a crash, always a consistent
// record that animates and draws.
TEST(KxaReader, EveryPrefixOfEveryVersion) {
  for (int32_t version : {2003000, 2004000, 2004050}) {
    const Bytes full = kxtest::KxaBytes(KxaSample(version, 2));
    for (size_t n = 0; n <= full.size(); ++n) {
      SCOPED_TRACE(testing::Message() << version << " cut at " << n << " of " << full.size());
      Parsed p = Parse(kxtest::Prefix(full, n));
      // With a 3-byte magic, cuts of 0 to 2 bytes give WrongKind, 3 to 6 give Malformed (version
      // incomplete), 7 up to one byte short give Truncated, and only the full file gives Loaded.
      ASSERT_EQ(p.result, kxtest::PrefixResult(n, full.size(), 3));
      kxtest::ExpectConsistent(*p.obj);
      KXL::Obj2State state;
      for (int t = 0; t < 3; ++t) kxtest::TextureGive(&state, t, 16, 8);
      for (int step = 0; step < 3; ++step) {
        // Three steps of 7 frames each run animation and drawing on every partial record; the test
        // passes on any prefix that does not crash or fail the consistency check.
        KXL::Obj2_FrameAdvance(p.obj.get(), 7.0f);
        KXL::Obj2_Update(p.obj.get());
        std::vector<KXL::Obj2Quad> quads;
        KXL::Obj2_DrawBuild(*p.obj, &state, &quads);
      }
    }
  }
}

}  // namespace
