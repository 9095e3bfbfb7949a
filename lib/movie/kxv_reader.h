// The KXV movie format reader: "KXV", an int32 version, then the movie
// (length, tracks with their keys, track resources, background music,
// sounds, subtitles, loop mode, next movie, track trailers), little-endian,
// strings as an int32 length (0..255) and that many bytes. Versions 2004050,
// 2006000, 2006060 and 2010000 are read; they differ in the key flag byte,
// the key payloads and which kinds carry resources. Platform-free: the
// caller reads the file, shows the texts below and loads the resources.
#pragma once

#include <cstddef>
#include <cstdint>

#include "movie/movie_records.h"

namespace KXL {

constexpr int32_t kKxvVersion2004050 = 2004050;
constexpr int32_t kKxvVersion2006000 = 2006000;
constexpr int32_t kKxvVersion2006060 = 2006060;
constexpr int32_t kKxvVersion2010000 = 2010000;

enum class KxvParse {
  Loaded,         // the file's movie is in place
  VersionUnread,  // a version between two read ones: the movie is unchanged and plays as it is
  WrongKind,      // no "KXV" magic
  TooOld,         // version below 2004050
  TooNew,         // version above 2010000
  Malformed,      // cut short, or a count, kind or string length out of range
};

// What the caller reports besides the result.
struct KxvReadInfo {
  int32_t Version = 0;        // the file's version (when its header was whole)
  uint32_t ErrorOffset = 0;   // Malformed: offset of the field that was wrong
  int32_t LengthRead = 0;     // the length as the file gave it
  bool LengthClamped = false;  // LengthRead was above kMovieLengthMax
  int32_t SoundsDropped = 0;     // sound entries beyond kMovieEntryMax - 1
  int32_t SubtitlesDropped = 0;  // subtitle entries beyond kMovieEntryMax - 1
};

// Reads a KXV file over `*movie`, which holds the movie MovieNew set up:
// tracks that exist are overwritten field by field, a field the file does
// not carry for a track's kind keeps what the track held, and new tracks get
// no ids. Loaded also sets movie->Version. Every other result leaves
// `*movie` as it was, except that the version of a whole header is stored
// for VersionUnread, WrongKind, TooOld and TooNew. Refused (Malformed): a
// header or body cut short, a track count outside 0..256, a key count
// outside 0..16, a kind outside 0..11, a string length outside 0..255.
// Kept: the length is raised to 1, lowered to 180 in 2004050 and to
// kMovieLengthMax in any version; sound and subtitle entries past 15 are
// read and dropped. A string keeps the bytes before its first zero byte;
// a subtitle ending in the first byte of a two-byte Shift-JIS character
// drops that byte (ShiftJisCutEnd), as screen texts cut to a bound do.
// Bytes after the last trailer are ignored.
KxvParse KxvRead(const void* data, size_t size, Movie* movie, KxvReadInfo* info);

// The version as the too-old and too-new messages show it ("%4.3f").
double KxvVersionShown(int32_t version);

// The texts of MovieLoad. Log lines go to the log window, messages to the
// message box; "%s" is the file name as given.
extern const char kKxvLogLoad[];            // "MovieLoad %s"
extern const char kKxvMessageNoName[];      // empty file name
extern const char kKxvLogOpenFailed[];      // %s
extern const char kKxvMessageWrongKind[];   // %s
extern const char kKxvMessageTooOld[];      // %s, KxvVersionShown
extern const char kKxvMessageTooNew[];      // %s, KxvVersionShown
extern const char kKxvLogMalformed[];       // %s, ErrorOffset (%u)
extern const char kKxvLogLengthClamped[];   // %s, LengthRead, kMovieLengthMax
extern const char kKxvLogEntriesDropped[];  // %s, SoundsDropped, SubtitlesDropped
extern const char kKxvLogVersionUnread[];   // %s, Version
// A MovieLoad or MovieClear asked for while MovieLoad waits for a model.
extern const char kMovieLogLoadNested[];    // %s
extern const char kMovieLogClearNested[];

}  // namespace KXL
