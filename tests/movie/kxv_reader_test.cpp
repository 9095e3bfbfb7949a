/*
 * Tests the KXV movie reader by building files with the kxtest writer helpers from a KxvMovie
 * description and parsing them with KxvRead into a Movie made by MovieRecordNew. Each result is
 * checked field by field, or compared whole through MovieDump text. Read copies every file into a
 * heap block of exactly its size before parsing. Many tests overwrite a 4-byte field at an offset
 * the writer reports through KxvField to probe the reader's limits. Whenever a file is refused,
 * the tests require the movie to still match a fresh one.
 */
#include "movie/kxv_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "movie/movie_dump.h"
#include "support/kxv_writer.h"

namespace KXL {
namespace {

using kxtest::Bytes;
using kxtest::KxvEveryKindMovie;
using kxtest::KxvField;
using kxtest::KxvFile;
using kxtest::KxvKey;
using kxtest::KxvMovie;
using kxtest::KxvTrack;
using kxtest::MovieDump;

// The versions the every-version loops run through, each expected to load; values between them,
// such as 2005000 or 2006061, come back as VersionUnread.
constexpr int32_t kVersions[] = {2004050, 2006000, 2006060, 2010000};

// Parses from a heap block of exactly the file's size, so that the
// sanitizers see any read past its end.
KxvParse Read(const Bytes& file, Movie* movie, KxvReadInfo* info = nullptr) {
  // An empty file still gets a one-byte block, so the reader is handed an allocated pointer
  // together with a size of 0.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[file.size() ? file.size() : 1]);
  if (!file.empty()) std::memcpy(copy.get(), file.data(), file.size());
  // A throwaway info is used when the caller passes none, so KxvRead is never given a null info.
  KxvReadInfo local;
  return KxvRead(copy.get(), file.size(), movie, info ? info : &local);
}

// Writes value little-endian over four bytes at offset in a copy of the file: -1 becomes FF FF FF
// FF and 257 becomes 01 01 00 00. at() throws if the field runs past the end.
Bytes Patched(Bytes file, size_t offset, int32_t value) {
  for (int i = 0; i < 4; ++i) file.at(offset + size_t(i)) = uint8_t(uint32_t(value) >> (8 * i));
  return file;
}

// A track with a single default key, so a file built from it carries exactly one key of the given
// kind.
KxvTrack OneKeyTrack(int32_t kind, const std::string& name = "t") {
  KxvTrack t;
  t.kind = kind;
  t.name = name;
  t.keys.push_back(KxvKey{});
  return t;
}

// Compares floats exactly, because the values are expected to pass through the reader unchanged;
// what labels the failing vector.
void ExpectVec(const Vec3& v, const float* expected, const std::string& what) {
  EXPECT_EQ(expected[0], v.x) << what;
  EXPECT_EQ(expected[1], v.y) << what;
  EXPECT_EQ(expected[2], v.z) << what;
}

void ExpectVec(const Vec3& v, float x, float y, float z, const std::string& what) {
  const float e[3] = {x, y, z};
  ExpectVec(v, e, what);
}

// The byte counts the format gives for one key, through the file a track of
// that key makes: the key's bytes are all that differ from a keyless track.
TEST(KxvRead, KeySizesPerVersionAndKind) {
  // bytes is the size of one key: frame and parameter words plus the kind's payload, with one flag
  // byte from 2006060 on; for 2006060 kind 0 that is 4 + 1 + 4 + 68 = 77.
  struct Case {
    int32_t version, kind;
    size_t bytes;
  };
  // Kinds 8 and 9 carry no payload; kinds 10 and 11 gain the 68-byte payload only in 2010000.
  const Case cases[] = {
      {2004050, 0, 4 + 4 + 52}, {2006000, 0, 4 + 4 + 68}, {2006060, 0, 4 + 1 + 4 + 68},
      {2010000, 4, 4 + 1 + 4 + 68}, {2004050, 5, 4 + 4 + 24}, {2006060, 5, 4 + 1 + 4 + 24},
      {2006000, 6, 4 + 4 + 16}, {2006000, 8, 4 + 4}, {2006060, 9, 4 + 1 + 4},
      {2006060, 10, 4 + 1 + 4}, {2010000, 10, 4 + 1 + 4 + 68}, {2010000, 11, 4 + 1 + 4 + 68},
      {2004050, 11, 4 + 4},
  };
  for (const Case& c : cases) {
    KxvMovie keyed;
    keyed.version = c.version;
    keyed.tracks.push_back(OneKeyTrack(c.kind, "keyed"));
    keyed.tracks[0].trailer_name = "after";
    // The keyless copy differs from the keyed movie only in the key, so the difference in file
    // size is the key's size.
    KxvMovie keyless = keyed;
    keyless.tracks[0].keys.clear();
    const Bytes file = KxvFile(keyed);
    EXPECT_EQ(c.bytes, file.size() - KxvFile(keyless).size()) << c.version << " kind " << c.kind;
    EXPECT_EQ(c.bytes, kxtest::KxvKeySize(c.version, c.kind));
    Movie movie = MovieRecordNew();
    ASSERT_EQ(KxvParse::Loaded, Read(file, &movie)) << c.version << " kind " << c.kind;
    // A trailer name read correctly shows that the reader stepped past the key by the right number
    // of bytes.
    EXPECT_EQ("after", movie.Tracks[0].Name) << "the trailer is read where it was written";
  }
}

// A movie with a track of every kind, in every version: what each version
// carries is read, what it does not carry keeps what the track held.
TEST(KxvRead, EveryKindInEveryVersion) {
  // Each flag says what the version carries; when a flag is false, the test expects the default or
  // the value already held instead.
  struct Case {
    int32_t version;
    int32_t length;      // the file says 240
    bool flag;           // keys carry the shown flag
    bool reserved;       // placed keys carry the 4 reserved floats
    bool effect10_keys;  // kind-10/11 keys carry the placed payload
    bool effect10_resources;
    bool effect11_resources;
  };
  // 2004050 reads a length of 180 even though 240 was written, the same cap that LengthRules
  // checks.
  const Case cases[] = {
      {2004050, 180, false, false, false, false, false},
      {2006000, 240, false, true, false, false, false},
      {2006060, 240, true, true, false, true, false},
      {2010000, 240, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const KxvMovie written = KxvEveryKindMovie(c.version);
    Movie movie = MovieRecordNew();
    // Ids set on the new movie's first two tracks before reading must survive it, while tracks the
    // file adds start at -1.
    movie.Tracks[0].Object = 7;
    movie.Tracks[1].Model = 9;
    ASSERT_EQ(KxvParse::Loaded, Read(KxvFile(written), &movie));
    EXPECT_EQ(c.version, movie.Version);
    EXPECT_EQ(c.length, movie.Length);
    ASSERT_EQ(12, movie.TrackCount);
    ASSERT_EQ(12u, movie.Tracks.size());
    for (int32_t kind = 0; kind <= 11; ++kind) {
      const KxvTrack& w = written.tracks[size_t(kind)];
      const MovieTrack& t = movie.Tracks[size_t(kind)];
      const std::string at = "kind " + std::to_string(kind);
      EXPECT_EQ(kind, t.Kind) << at;
      // A non-empty trailer name replaces the name given in the track header.
      EXPECT_EQ(w.trailer_name.empty() ? w.name : w.trailer_name, t.Name) << at;
      EXPECT_EQ(w.values[2], t.HeaderValues[2]) << at;
      EXPECT_EQ(w.trailer_option, t.ModelOption) << at << ": the trailer's option replaces the resource's";
      // Kinds 0 to 4 always carry folder and file strings; kind 10 carries them from 2006060 and
      // kind 11 only from 2010000.
      const bool resources = kind <= 4 || (kind == 10 && c.effect10_resources) || (kind == 11 && c.effect11_resources);
      EXPECT_EQ(resources ? w.folder : "", t.Folder) << at;
      EXPECT_EQ(resources ? w.file : "", t.File) << at;
      EXPECT_EQ(resources ? w.second_file : "", t.SecondFile) << at;
      const bool placed = kind <= 4 || (kind >= 10 && c.effect10_keys);
      ASSERT_EQ(2u, t.Keys.size()) << at;
      for (size_t k = 0; k < 2; ++k) {
        const KxvKey& wk = w.keys[k];
        const MovieKey& key = t.Keys[k];
        const std::string key_at = at + " key " + std::to_string(k);
        EXPECT_EQ(wk.frame, key.Frame) << key_at;
        EXPECT_EQ(wk.parameter, key.Parameter) << key_at;
        // Without a flag byte in the key, the flag reads as 1.
        EXPECT_EQ(c.flag ? wk.flag : 1, key.Flag) << key_at;
        // The new movie's two tracks each held key 0, so for kinds 0 and 1 that key keeps what the
        // file did not carry; every other key starts from zeros.
        const bool fresh = kind >= 2 || k == 1;  // a key the new movie did not hold
        if (placed) {
          ExpectVec(key.Position, wk.position, key_at + " position");
          ExpectVec(key.Rotation, wk.rotation, key_at + " rotation");
          ExpectVec(key.Scale, wk.scale, key_at + " scale");
          EXPECT_EQ(wk.colour[3], key.Colour.a) << key_at;
          EXPECT_EQ(c.reserved ? wk.reserved[2] : 0.0f, key.Reserved[2]) << key_at;
        } else if (kind == kMovieCamera) {
          ExpectVec(key.Position, wk.position, key_at + " eye");
          ExpectVec(key.Target, wk.target, key_at + " target");
          ExpectVec(key.Rotation, 0, 0, 0, key_at + " rotation");
        } else if (kind == kMovieColour) {
          EXPECT_EQ(wk.colour[1], key.Colour.g) << key_at;
          ExpectVec(key.Position, 0, 0, 0, key_at + " position");
        } else if (fresh) {
          ExpectVec(key.Position, 0, 0, 0, key_at + " position");
          EXPECT_EQ(0.0f, key.Colour.r) << key_at;
        }
        // Only camera keys read a target, so a fresh key of any other kind keeps a zero target.
        if (kind != kMovieCamera && fresh) ExpectVec(key.Target, 0, 0, 0, key_at + " target");
      }
    }
    // Track 1 was the new movie's camera track: its key 0 keeps the target
    // that a 2D-object key does not carry; ids assigned before stay.
    ExpectVec(movie.Tracks[1].Keys[0].Target, 0, 10, -5, "kept camera target");
    EXPECT_EQ(7, movie.Tracks[0].Object);
    EXPECT_EQ(9, movie.Tracks[1].Model);
    // Tracks the file adds beyond the new movie's two get -1 ids.
    EXPECT_EQ(-1, movie.Tracks[2].Object);
    EXPECT_EQ(-1, movie.Tracks[11].Model);

    EXPECT_EQ(1, movie.BgmFlag);
    EXPECT_EQ("music.mid", movie.BgmFile);
    EXPECT_EQ(3, movie.SoundCount);
    EXPECT_EQ("", movie.SoundFiles[0]) << "entry 0 never comes from the file";
    EXPECT_EQ("rotor", movie.SoundNames[1]);
    EXPECT_EQ("liftoff.wav", movie.SoundFiles[2]);
    EXPECT_EQ(4, movie.SubtitleCount);
    EXPECT_EQ("third line", movie.Subtitles[3]);
    EXPECT_EQ(3, movie.LoopMode);
    EXPECT_EQ("next.KXV", movie.NextMovie);
    // Reading only fills the record; it does not mark the movie as loaded, and the state stays
    // idle.
    EXPECT_EQ(0, movie.Loaded) << "loading is the caller's";
    EXPECT_EQ(kMovieIdle, movie.State);
  }
}

// 2004050 turns any length above 180 into 180 without flagging it. Every version raises 0 or less
// to 1. Above 18000 the length becomes 18000 and LengthClamped is set. LengthRead always holds the
// raw value.
TEST(KxvRead, LengthRules) {
  struct Case {
    int32_t version, length, expected;
    bool clamped;
  };
  const Case cases[] = {
      {2004050, 500, 180, false},   {2006000, 500, 500, false},       {2010000, 0, 1, false},
      {2006060, -7, 1, false},      {2004050, 0, 1, false},           {2004050, 180, 180, false},
      {2010000, 18000, 18000, false}, {2010000, 18001, 18000, true},  {2006000, INT_MAX, 18000, true},
  };
  for (const Case& c : cases) {
    KxvMovie written;
    written.version = c.version;
    written.length = c.length;
    Movie movie = MovieRecordNew();
    KxvReadInfo info;
    ASSERT_EQ(KxvParse::Loaded, Read(KxvFile(written), &movie, &info));
    EXPECT_EQ(c.expected, movie.Length) << c.version << " " << c.length;
    EXPECT_EQ(c.clamped, info.LengthClamped) << c.version << " " << c.length;
    EXPECT_EQ(c.length, info.LengthRead);
  }
}

// Files refused or skipped on their header leave the new movie as it was,
// its version aside when the header was whole.
TEST(KxvRead, HeadersThatAreNotRead) {
  // version is what the movie holds after the read; for files too short to give one it is 2010000,
  // which must match what a new movie already holds.
  struct Case {
    const char* name;
    Bytes file;
    KxvParse result;
    int32_t version;  // the movie's version afterwards
  };
  // Builds a complete every-kind file and changes only its magic and version, so the header alone
  // decides the result.
  auto with_version = [](const char* magic, int32_t version) {
    KxvMovie m = KxvEveryKindMovie(2010000);
    m.magic = magic;
    m.version = version;
    return KxvFile(m);
  };
  // Under 3 bytes the magic is unreadable (WrongKind); a "KXV" magic with an incomplete 4-byte
  // version is Malformed.
  const Case cases[] = {
      {"empty file", {}, KxvParse::WrongKind, 2010000},
      {"two bytes", {'K', 'X'}, KxvParse::WrongKind, 2010000},
      {"other magic", with_version("KXA", 2006000), KxvParse::WrongKind, 2006000},
      {"lower-case magic", with_version("kxv", 2010000), KxvParse::WrongKind, 2010000},
      {"magic only", {'K', 'X', 'V'}, KxvParse::Malformed, 2010000},
      {"half a version", {'K', 'X', 'V', 0x52, 0x2A}, KxvParse::Malformed, 2010000},
      {"2004049", with_version("KXV", 2004049), KxvParse::TooOld, 2004049},
      {"version 0", with_version("KXV", 0), KxvParse::TooOld, 0},
      {"negative version", with_version("KXV", -2010000), KxvParse::TooOld, -2010000},
      {"2010001", with_version("KXV", 2010001), KxvParse::TooNew, 2010001},
      {"2005000", with_version("KXV", 2005000), KxvParse::VersionUnread, 2005000},
      {"2006059", with_version("KXV", 2006059), KxvParse::VersionUnread, 2006059},
      {"2006061", with_version("KXV", 2006061), KxvParse::VersionUnread, 2006061},
  };
  for (const Case& c : cases) {
    Movie movie = MovieRecordNew();
    Movie expected = MovieRecordNew();
    expected.Version = c.version;
    KxvReadInfo info;
    EXPECT_EQ(c.result, Read(c.file, &movie, &info)) << c.name;
    EXPECT_EQ(MovieDump(expected), MovieDump(movie)) << c.name;
    // Seven bytes, 3 of magic and 4 of version, are needed before info.Version means anything.
    if (c.file.size() >= 7) {
      EXPECT_EQ(c.version, info.Version) << c.name;
    }
  }
}

// The message formats take the file name and KxvVersionShown's value, which prints the last three
// digits after a point: 2003000 shows as 2003.000 and 2011049 as 2011.049.
TEST(KxvRead, VersionTextsFormat) {
  char text[256];
  std::snprintf(text, sizeof text, kKxvMessageTooOld, "a.KXV", KxvVersionShown(2003000));
  EXPECT_NE(nullptr, std::strstr(text, "\n\na.KXV  Ver 2003.000")) << text;
  std::snprintf(text, sizeof text, kKxvMessageTooNew, "b.KXV", KxvVersionShown(2011049));
  EXPECT_NE(nullptr, std::strstr(text, "\n\nb.KXV  Ver 2011.049")) << text;
}

// Every file cut short is refused whole, wherever the cut falls.
TEST(KxvRead, EveryPrefixIsRefusedAndChangesNothing) {
  for (int32_t version : kVersions) {
    const Bytes file = KxvFile(KxvEveryKindMovie(version));
    const std::string before = MovieDump(MovieRecordNew());
    for (size_t n = 0; n < file.size(); ++n) {
      Movie movie = MovieRecordNew();
      KxvReadInfo info;
      const KxvParse result = Read(kxtest::Prefix(file, n), &movie, &info);
      // Cuts shorter than the 3-byte magic read as another kind of file; any longer cut is
      // Malformed.
      ASSERT_EQ(n < 3 ? KxvParse::WrongKind : KxvParse::Malformed, result) << version << " cut at " << n;
      ASSERT_EQ(before, MovieDump(movie)) << version << " cut at " << n;
      if (result == KxvParse::Malformed) {
        // The reported error offset never lies past the end of the cut file.
        ASSERT_LE(info.ErrorOffset, n) << version << " cut at " << n;
      }
    }
  }
}

// Values each field refuses: none for the sound and subtitle counts (0 and
// below name no entry, entries past the table are dropped) and the length.
std::vector<int32_t> RefusedValues(const KxvField& field) {
  // Accepted ranges: 0 to 256 tracks, 0 to 16 keys, kinds 0 to 11 and string lengths 0 to 255;
  // each list holds values just outside these.
  if (field.name == "track count") return {-1, 257, INT_MAX, INT_MIN};
  if (field.name.find("key count") != std::string::npos) return {-1, 17, INT_MAX};
  if (field.type == KxvField::Kind) return {-1, 12, INT_MAX};
  if (field.type == KxvField::StringLength) return {-1, 256, INT_MAX, INT_MIN};
  return {};
}

// A count, kind or string length out of range refuses the file at that
// field and leaves the movie as it was.
TEST(KxvRead, OutOfRangeFieldsAreRefusedWhereTheyStand) {
  for (int32_t version : kVersions) {
    std::vector<KxvField> fields;
    const Bytes file = KxvFile(KxvEveryKindMovie(version), &fields);
    for (const KxvField& field : fields) {
      for (int32_t value : RefusedValues(field)) {
        Movie movie = MovieRecordNew();
        KxvReadInfo info;
        EXPECT_EQ(KxvParse::Malformed, Read(Patched(file, field.offset, value), &movie, &info))
            << version << " " << field.name << " = " << value;
        // The error offset must point at the patched field itself, not at a later point where the
        // damage shows.
        EXPECT_EQ(field.offset, info.ErrorOffset) << version << " " << field.name << " = " << value;
        EXPECT_EQ(MovieDump(MovieRecordNew()), MovieDump(movie)) << version << " " << field.name;
      }
    }
  }
}

// Whatever value any count, kind or length holds, the reader either refuses
// the file without a change or gives a movie within the records' limits.
TEST(KxvRead, AnyFieldValueGivesAMovieWithinLimitsOrNone) {
  // The values straddle each limit: 11 and 12 for kinds, 16 and 17 for keys, 255 to 257 for
  // strings and tracks, and 18001 for length.
  const int32_t values[] = {INT_MIN, -1, 0, 1, 2, 3, 11, 15, 16, 17, 255, 256, 257, 18001, INT_MAX};
  for (int32_t version : kVersions) {
    std::vector<KxvField> fields;
    const Bytes file = KxvFile(KxvEveryKindMovie(version), &fields);
    for (const KxvField& field : fields) {
      for (int32_t value : values) {
        Movie movie = MovieRecordNew();
        const KxvParse result = Read(Patched(file, field.offset, value), &movie);
        const std::string at = std::to_string(version) + " " + field.name + " = " + std::to_string(value);
        // A refused file must leave the movie byte for byte as MovieRecordNew made it.
        if (result != KxvParse::Loaded) {
          ASSERT_EQ(MovieDump(MovieRecordNew()), MovieDump(movie)) << at;
          continue;
        }
        ASSERT_GE(movie.TrackCount, 0) << at;
        ASSERT_LE(size_t(movie.TrackCount), movie.Tracks.size()) << at;
        ASSERT_LE(movie.Tracks.size(), size_t(kMovieTrackMax)) << at;
        ASSERT_GE(movie.Length, 1) << at;
        ASSERT_LE(movie.Length, kMovieLengthMax) << at;
        ASSERT_GE(movie.SoundCount, 0) << at;
        ASSERT_LE(movie.SoundCount, kMovieEntryMax) << at;
        ASSERT_GE(movie.SubtitleCount, 0) << at;
        ASSERT_LE(movie.SubtitleCount, kMovieEntryMax) << at;
        for (const MovieTrack& t : movie.Tracks) {
          ASSERT_LE(t.Keys.size(), size_t(kMovieKeyMax)) << at;
          ASSERT_GE(t.Kind, 0) << at;
          ASSERT_LE(t.Kind, kMovieKindLast) << at;
          ASSERT_LE(t.Name.size(), 255u) << at;
        }
      }
    }
  }
}

// 256 tracks of 16 keys each is the largest file the reader accepts; i % 12 cycles through every
// kind.
TEST(KxvRead, TrackAndKeyLimits) {
  KxvMovie full;
  for (int i = 0; i < 256; ++i) {
    KxvTrack t = OneKeyTrack(i % 12, "t" + std::to_string(i));
    t.keys.resize(16);
    full.tracks.push_back(t);
  }
  Movie movie = MovieRecordNew();
  ASSERT_EQ(KxvParse::Loaded, Read(KxvFile(full), &movie));
  EXPECT_EQ(256, movie.TrackCount);
  EXPECT_EQ(16u, movie.Tracks[255].Keys.size());
  EXPECT_EQ("t255", movie.Tracks[255].Name);

  // Each variant goes one past a single limit, 257 tracks or 17 keys on one track, and either one
  // refuses the whole file.
  KxvMovie too_many_tracks = full;
  too_many_tracks.tracks.push_back(OneKeyTrack(0));
  KxvMovie too_many_keys = full;
  too_many_keys.tracks[200].keys.resize(17);
  for (const KxvMovie* m : {&too_many_tracks, &too_many_keys}) {
    Movie refused = MovieRecordNew();
    EXPECT_EQ(KxvParse::Malformed, Read(KxvFile(*m), &refused));
    EXPECT_EQ(MovieDump(MovieRecordNew()), MovieDump(refused));
  }
}

// The new movie holds two tracks: TrackCount follows the file, while tracks past it stay in place
// with track 1 still the camera.
TEST(KxvRead, FewerTracksThanTheNewMovieKeepTheOthersUnplayed) {
  for (size_t tracks : {size_t(0), size_t(1)}) {
    KxvMovie written;
    for (size_t i = 0; i < tracks; ++i) written.tracks.push_back(OneKeyTrack(kMovieSound));
    Movie movie = MovieRecordNew();
    ASSERT_EQ(KxvParse::Loaded, Read(KxvFile(written), &movie));
    EXPECT_EQ(int32_t(tracks), movie.TrackCount);
    ASSERT_EQ(2u, movie.Tracks.size());
    EXPECT_EQ(kMovieCamera, movie.Tracks[1].Kind);
  }
}

// Entry 0 is never read, so 20 sounds fill entries 1 to 15 and give a count of 16 with 5 dropped.
// Likewise 17 subtitles keep 15 and drop 2.
TEST(KxvRead, SoundAndSubtitleEntries) {
  KxvMovie written;
  for (int k = 1; k <= 20; ++k) written.sounds.push_back({"s" + std::to_string(k), std::to_string(k) + ".wav"});
  for (int k = 1; k <= 17; ++k) written.subtitles.push_back("line " + std::to_string(k));
  written.tracks.push_back(OneKeyTrack(kMovieSubtitle, "header"));
  written.tracks[0].trailer_name = "trailer";
  written.next_movie = "after.KXV";
  Movie movie = MovieRecordNew();
  KxvReadInfo info;
  ASSERT_EQ(KxvParse::Loaded, Read(KxvFile(written), &movie, &info));
  EXPECT_EQ(16, movie.SoundCount);
  EXPECT_EQ("15.wav", movie.SoundFiles[15]);
  EXPECT_EQ(5, info.SoundsDropped);
  EXPECT_EQ(16, movie.SubtitleCount);
  EXPECT_EQ("line 15", movie.Subtitles[15]);
  EXPECT_EQ(2, info.SubtitlesDropped);
  EXPECT_EQ("after.KXV", movie.NextMovie) << "dropped entries are still read past";
  EXPECT_EQ("trailer", movie.Tracks[0].Name);

  // A count of 0 or below names no entry.
  for (int32_t count : {0, -5, INT_MIN}) {
    KxvMovie none;
    std::vector<KxvField> fields;
    const Bytes file = KxvFile(none, &fields);
    for (const KxvField& f : fields) {
      if (f.name != "sound count" && f.name != "subtitle count") continue;
      Movie m = MovieRecordNew();
      ASSERT_EQ(KxvParse::Loaded, Read(Patched(file, f.offset, count), &m)) << f.name << " " << count;
      EXPECT_EQ(0, f.name == "sound count" ? m.SoundCount : m.SubtitleCount);
    }
  }
}

// Flag 2 brings no music strings, and the next movie name still lines up after the flag.
TEST(KxvRead, MusicStringsFollowOnlyFlagOne) {
  KxvMovie written;
  written.bgm_flag = 2;
  written.bgm_name = "never";
  written.next_movie = "n.KXV";
  Movie movie = MovieRecordNew();
  ASSERT_EQ(KxvParse::Loaded, Read(KxvFile(written), &movie));
  EXPECT_EQ(2, movie.BgmFlag);
  EXPECT_EQ("", movie.BgmName);
  EXPECT_EQ("n.KXV", movie.NextMovie);
}

TEST(KxvRead, StringsEndAtTheirFirstZeroByte) {
  KxvMovie written;
  written.tracks.push_back(OneKeyTrack(kMovieImage, std::string("ab\0cd", 5)));
  // A 255-byte string, the largest length allowed, is kept whole.
  written.tracks[0].file = std::string(255, 'f');
  written.next_movie = std::string("\0x.KXV", 6);
  Movie movie = MovieRecordNew();
  ASSERT_EQ(KxvParse::Loaded, Read(KxvFile(written), &movie));
  EXPECT_EQ("ab", movie.Tracks[0].Name);
  EXPECT_EQ(255u, movie.Tracks[0].File.size());
  EXPECT_TRUE(movie.NextMovie.empty()) << "a name that starts with a zero byte names no movie";
}

// Subtitles are drawn as Shift-JIS screen texts: one that ends in the first
// byte of a two-byte character loses that byte, whole characters stay. The
// characters are written as bytes, so the table reads the same in every
// build. "\x82\xA0" is a two-byte character; "\x82\x9F" one whose second
// byte is also a first-byte value, so only a walk from the start tells it.
TEST(KxvRead, SubtitlesKeepWholeShiftJisCharacters) {
  // Concatenates n copies of unit, used to reach exactly 255 bytes with two-byte characters.
  auto repeat = [](const std::string& unit, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += unit;
    return s;
  };
  const std::string a = "\x82\xA0", small_a = "\x82\x9F";
  struct Case {
    const char* name;
    std::string written;
    std::string read;
  };
  // The first case is 127 characters plus a first byte, 255 bytes in all, and reads back as 254.
  // The second, "x" plus 127 characters, is also 255 bytes and stays whole.
  const Case cases[] = {
      {"255 bytes cut after a first byte", repeat(a, 127) + "\x82", repeat(a, 127)},
      {"255 bytes of whole characters", "x" + repeat(a, 127), "x" + repeat(a, 127)},
      {"second bytes that look like first bytes", "x" + repeat(small_a, 127), "x" + repeat(small_a, 127)},
      {"a first byte after such characters", repeat(small_a, 127) + "\x9F", repeat(small_a, 127)},
      {"half a character before a zero byte", std::string("\x82\xA0\x82\0\x82\xA0", 6), a},
      {"only a first byte", "\xE0", ""},
      {"single-byte kana stay", "\xB1\xB2", "\xB1\xB2"},
  };
  // All cases go into one movie per version; entry 0 is never filled, so case k is found at
  // Subtitles[k + 1].
  for (int32_t version : kVersions) {
    KxvMovie written;
    written.version = version;
    for (const Case& c : cases) written.subtitles.push_back(c.written);
    Movie movie = MovieRecordNew();
    ASSERT_EQ(KxvParse::Loaded, Read(KxvFile(written), &movie)) << version;
    ASSERT_EQ(int32_t(std::size(cases)) + 1, movie.SubtitleCount) << version;
    for (size_t k = 0; k < std::size(cases); ++k) {
      EXPECT_EQ(cases[k].read, movie.Subtitles[k + 1]) << version << ": " << cases[k].name;
    }
  }
}

}  // namespace
}  // namespace KXL
