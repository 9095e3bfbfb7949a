/*
 * Parses a KXV movie file from memory into a Movie. KxvRead checks the three magic bytes and the
 * version first. It then copies the movie and lets BodyReader read the body strictly in file
 * order: length, track headers and keys, resources, music, sounds, subtitles, loop mode, next
 * movie and trailers. Every BodyReader step returns false at its first bad field and records the
 * offset through Bad. KxvReadInfo collects the clamps, drops and offsets the caller reports with
 * the message strings here.
 */
#include "movie/kxv_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/base/byte_reader.h"
#include "core/base/shift_jis.h"

namespace KXL {

const char kKxvLogLoad[] = "MovieLoad %s";
const char kKxvMessageNoName[] = "ファイル名が指定されていません。";
const char kKxvLogOpenFailed[] = "%s を開くことができませんでした。";
const char kKxvMessageWrongKind[] = "%s\nこのファイルは、KXV形式ではありません。";
const char kKxvMessageTooOld[] = "KXV形式のバージョンが古いので\n読み込むことができません。\n\n%s  Ver %4.3f";
const char kKxvMessageTooNew[] =
    "KXV形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s  Ver %4.3f";
const char kKxvLogMalformed[] = "%s は、KXV形式のデータが壊れているので読み込むことができません。（%u バイト目）";
const char kKxvLogLengthClamped[] = "%s  ムービーの長さ %d フレームを %d フレームにしました。";
const char kKxvLogEntriesDropped[] = "%s  16番目以降の効果音 %d 個と字幕 %d 個は読み込みません。";
const char kKxvLogVersionUnread[] = "%s  KXV形式のバージョン %d は読み込まないので、新しいムービーのままです。";
const char kMovieLogLoadNested[] = "MovieLoad %s  ムービーの読み込み中なので、読み込みません。";
const char kMovieLogClearNested[] = "MovieClear  ムービーの読み込み中なので、消去しません。";

// For example, 2006060 becomes 2006.06, which "%4.3f" shows as 2006.060.
double KxvVersionShown(int32_t version) { return version / 1000.0; }

namespace {

constexpr int32_t kStringMax = 255;
constexpr int32_t kOldLengthMax = 180;  // the 2004050 player's fixed length

// The floats a key carries after its frame, flag and parameter.
enum class Payload {
  None,
  Camera,    // position (eye), camera target
  Colour,    // r, g, b, a
  Short,     // position, rotation, scale, colour (2004050)
  Full,      // position, rotation, 4 reserved, scale, colour
};

// The per-key flag byte exists from 2006060 on; older keys get flag 1.
bool KeyHasFlag(int32_t version) { return version >= kKxvVersion2006060; }

Payload KeyPayload(int32_t version, int32_t kind) {
  if (kind == kMovieCamera) return Payload::Camera;
  if (kind == kMovieColour) return Payload::Colour;
  // Kinds up to kMovieModel are always placed; in 2010000 the kinds from kMovieEffect on are
  // placed too. For example, a placed key carries 13 floats in 2004050 (Short) and 17 in the other
  // versions (Full).
  const bool placed = kind <= kMovieModel || (version == kKxvVersion2010000 && kind >= kMovieEffect);
  if (!placed) return Payload::None;
  return version == kKxvVersion2004050 ? Payload::Short : Payload::Full;
}

bool TrackHasResources(int32_t version, int32_t kind) {
  // Effect tracks carry resources from 2006060 on, and kMovieEffectB tracks only in 2010000.
  if (kind <= kMovieModel) return true;
  if (kind == kMovieEffect) return version >= kKxvVersion2006060;
  return kind == kMovieEffectB && version == kKxvVersion2010000;
}

// Reads the body of one version into a movie. Each step returns false at
// the first field that is missing or out of range, recording its offset.
class BodyReader {
 public:
  // Holds references, so the reader and the info must outlive the BodyReader.
  BodyReader(ByteReader* in, int32_t version, KxvReadInfo* info) : in_(*in), version_(version), info_(*info) {}

  bool Read(Movie* movie) {
    int32_t count = 0;
    if (!Length(movie) || !Count(&count, kMovieTrackMax)) return false;
    for (int32_t i = 0; i < count; ++i) {
      // Tracks are added only past the existing ones. An existing track is overwritten in place,
      // so fields its kind's payload does not carry keep their old values.
      if (size_t(i) == movie->Tracks.size()) movie->Tracks.emplace_back();
      if (!TrackHeader(&movie->Tracks[size_t(i)])) return false;
    }
    // Set only once every header has been read.
    movie->TrackCount = count;
    for (int32_t i = 0; i < count; ++i) {
      MovieTrack& track = movie->Tracks[size_t(i)];
      // Resources come in a second pass after all headers, as the file stores them after the last
      // track.
      if (TrackHasResources(version_, track.Kind) && !Resources(&track)) return false;
    }
    if (!Music(movie) || !Sounds(movie) || !Subtitles(movie)) return false;
    if (!Int(&movie->LoopMode) || !String(&movie->NextMovie)) return false;
    for (int32_t i = 0; i < count; ++i) {
      if (!Trailer(&movie->Tracks[size_t(i)])) return false;
    }
    return true;
  }

 private:
  bool Bad(size_t at) {
    // Offsets beyond 32 bits are clamped to UINT32_MAX.
    info_.ErrorOffset = uint32_t(std::min<size_t>(at, UINT32_MAX));
    return false;
  }
  // Bad always returns false, so "read || Bad" fails the step and records the reader's position at
  // the failure.
  bool Int(int32_t* v) { return in_.I32(v) || Bad(in_.Pos()); }
  bool Float(float* v) { return in_.F32(v) || Bad(in_.Pos()); }
  bool Floats(float* v, int n) {
    for (int i = 0; i < n; ++i)
      if (!Float(&v[i])) return false;
    return true;
  }
  bool Vector(Vec3* v) { return Float(&v->x) && Float(&v->y) && Float(&v->z); }
  bool Colour(MovieColour* c) { return Float(&c->r) && Float(&c->g) && Float(&c->b) && Float(&c->a); }
  // An int32 within 0..max.
  bool Count(int32_t* v, int32_t max) {
    const size_t at = in_.Pos();
    // A value out of range records the offset where the int started, not the position after
    // reading it.
    return Int(v) && ((*v >= 0 && *v <= max) || Bad(at));
  }
  // The string's bytes up to its first zero byte; `declared` receives its
  // length field.
  bool String(std::string* out, int32_t* declared = nullptr) {
    const size_t at = in_.Pos();
    int32_t length = 0;
    if (!Count(&length, kStringMax)) return false;
    // A null result means fewer than length bytes remain.
    const uint8_t* bytes = in_.Take(size_t(length));
    if (!bytes) return Bad(at);
    const void* zero = std::memchr(bytes, 0, size_t(length));
    // For example, length 5 with bytes "ab", 0, "cd" keeps "ab".
    const size_t kept = zero ? size_t(static_cast<const uint8_t*>(zero) - bytes) : size_t(length);
    out->assign(reinterpret_cast<const char*>(bytes), kept);
    if (declared) *declared = length;
    return true;
  }

  bool Length(Movie* movie) {
    int32_t length = 0;
    if (!Int(&length)) return false;
    info_.LengthRead = length;
    // For example, 300 in 2004050 becomes 180 without setting LengthClamped; only the
    // kMovieLengthMax cut sets the flag.
    if (length < 1) length = 1;
    if (version_ == kKxvVersion2004050 && length > kOldLengthMax) length = kOldLengthMax;
    if (length > kMovieLengthMax) {
      length = kMovieLengthMax;
      info_.LengthClamped = true;
    }
    movie->Length = length;
    return true;
  }

  bool TrackHeader(MovieTrack* track) {
    int32_t keys = 0;
    if (!String(&track->Name) || !Count(&keys, kMovieKeyMax)) return false;
    const size_t kind_at = in_.Pos();
    if (!Int(&track->Kind)) return false;
    // A kind out of range reports the offset of the kind field.
    if (track->Kind < 0 || track->Kind > kMovieKindLast) return Bad(kind_at);
    for (int32_t& value : track->HeaderValues)
      if (!Int(&value)) return false;
    // Resizing keeps the fields of keys the track already had; each key's fields are then read
    // over them.
    track->Keys.resize(size_t(keys));
    for (MovieKey& key : track->Keys)
      if (!Key(track->Kind, &key)) return false;
    return true;
  }

  bool Key(int32_t kind, MovieKey* key) {
    if (!Int(&key->Frame)) return false;
    key->Flag = 1;
    // The flag is read as a single byte; a missing byte fails like any other field.
    if (KeyHasFlag(version_) && !(in_.U8(&key->Flag) || Bad(in_.Pos()))) return false;
    if (!Int(&key->Parameter)) return false;
    switch (KeyPayload(version_, kind)) {
      case Payload::None:
        return true;
      case Payload::Camera:
        return Vector(&key->Position) && Vector(&key->Target);
      case Payload::Colour:
        return Colour(&key->Colour);
      case Payload::Short:
        return Vector(&key->Position) && Vector(&key->Rotation) && Vector(&key->Scale) && Colour(&key->Colour);
      case Payload::Full:
        return Vector(&key->Position) && Vector(&key->Rotation) && Floats(key->Reserved, 4) &&
               Vector(&key->Scale) && Colour(&key->Colour);
    }
    // Reached only for a Payload value outside the enum.
    return false;
  }

  bool Resources(MovieTrack* track) {
    return String(&track->Folder) && String(&track->File) && String(&track->SecondFile) &&
           Int(&track->ModelOption);
  }

  bool Music(Movie* movie) {
    if (!Int(&movie->BgmFlag)) return false;
    // The two names follow only when BgmFlag is 1; other values carry no strings.
    return movie->BgmFlag != 1 || (String(&movie->BgmName) && String(&movie->BgmFile));
  }

  // Entries 1..count-1 follow the count; those past the movie's table are
  // read and dropped. Returns the count to store (0..kMovieEntryMax).
  template <typename ReadEntry>
  bool Entries(int32_t* stored, int32_t* dropped, ReadEntry read_entry) {
    int32_t count = 0;
    if (!Int(&count)) return false;
    // Entry 0 is not in the file, so reading starts at 1. For example, with kMovieEntryMax 16 and
    // a count of 20, entries 1..15 are stored, 16..19 are read and counted as 4 dropped, and 16 is
    // stored as the count.
    for (int32_t k = 1; k < count; ++k) {
      if (!read_entry(k < kMovieEntryMax ? k : -1)) return false;
      if (k >= kMovieEntryMax) ++*dropped;
    }
    *stored = std::clamp(count, 0, kMovieEntryMax);
    return true;
  }

  bool Sounds(Movie* movie) {
    // The two strings are reused for every entry, including the dropped ones that are only read.
    std::string name, file;
    return Entries(&movie->SoundCount, &info_.SoundsDropped, [&](int32_t k) {
      if (!String(&name) || !String(&file)) return false;
      if (k >= 0) {
        movie->SoundNames[size_t(k)] = name;
        movie->SoundFiles[size_t(k)] = file;
      }
      return true;
    });
  }

  // A subtitle is drawn as screen text: every subtitle that ends in the
  // first byte of a two-byte character (as one a writer cut to the length
  // bound may) loses that lone byte.
  bool Subtitles(Movie* movie) {
    std::string text;
    return Entries(&movie->SubtitleCount, &info_.SubtitlesDropped, [&](int32_t k) {
      if (!String(&text)) return false;
      if (k >= 0) {
        // Assigning through c_str() stops at the first zero byte, so any byte the cut zeroes is
        // not stored, even though text keeps its size.
        ShiftJisCutEnd(text.data());
        movie->Subtitles[size_t(k)] = text.c_str();
      }
      return true;
    });
  }

  bool Trailer(MovieTrack* track) {
    std::string name;
    int32_t declared = 0;
    if (!String(&name, &declared) || !Int(&track->ModelOption)) return false;
    // A declared length of 0 keeps the header's name. A name of only zero bytes with a nonzero
    // length still replaces it with an empty string.
    if (declared > 0) track->Name = std::move(name);
    return true;
  }

  ByteReader& in_;
  const int32_t version_;
  KxvReadInfo& info_;
};

}  // namespace

KxvParse KxvRead(const void* data, size_t size, Movie* movie, KxvReadInfo* info) {
  *info = KxvReadInfo{};
  ByteReader in(data, size);
  // The magic and the version are both read before either is checked, so info gets the version
  // even for a file of another kind.
  const uint8_t* magic = in.Take(3);
  int32_t version = 0;
  const bool header = in.I32(&version);
  if (header) {
    info->Version = version;
  }
  if (!magic || std::memcmp(magic, "KXV", 3) != 0) {
    // The version is stored only when all 7 header bytes were present.
    if (header) movie->Version = version;
    return KxvParse::WrongKind;
  }
  if (!header) {
    // Offset 3 is where the version field starts.
    info->ErrorOffset = 3;
    return KxvParse::Malformed;
  }
  // Only the four exact versions are read. For example, 2005000 lies between two of them and gives
  // VersionUnread.
  if (version != kKxvVersion2004050 && version != kKxvVersion2006000 && version != kKxvVersion2006060 &&
      version != kKxvVersion2010000) {
    movie->Version = version;
    if (version < kKxvVersion2004050) return KxvParse::TooOld;
    if (version > kKxvVersion2010000) return KxvParse::TooNew;
    return KxvParse::VersionUnread;
  }
  // Read into a copy so that a file refused halfway leaves the movie whole.
  Movie read = *movie;
  read.Version = version;
  // On Malformed the info may already hold LengthRead and the drop counts from the part read
  // before the bad field.
  if (!BodyReader(&in, version, info).Read(&read)) return KxvParse::Malformed;
  *movie = std::move(read);
  return KxvParse::Loaded;
}

}  // namespace KXL
