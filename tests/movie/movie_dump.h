// Every field of a movie as text, so a test can compare whole movies (a
// refused file must leave the movie exactly as it was) and see the first
// difference.
#pragma once

#include <cstdio>
#include <string>

#include "movie/movie_records.h"

namespace kxtest {

// Builds the text from fixed format strings, so two movies whose printed fields match give equal
// dumps. Floats use %g, which keeps six significant digits, so floats that differ only beyond that
// print the same.
inline std::string MovieDump(const KXL::Movie& m) {
  std::string s;
  char line[512];
  // Each piece is formatted into the 512-byte buffer and then appended. snprintf cuts anything
  // longer than 511 characters rather than overflowing, so a very long name shortens its line.
  auto put = [&](const char* format, auto... values) {
    std::snprintf(line, sizeof line, format, values...);
    s += line;
  };
  auto vec = [&](const char* name, const KXL::Vec3& v) { put(" %s(%g,%g,%g)", name, v.x, v.y, v.z); };
  // Strings go through c_str() because the variadic printf call cannot take std::string.
  put("movie v%d count %d frame %d length %d bgm %d[%s|%s] loop %d next[%s] loaded %d state %d file[%s] %d..%d\n",
      m.Version, m.TrackCount, m.Frame, m.Length, m.BgmFlag, m.BgmName.c_str(), m.BgmFile.c_str(), m.LoopMode,
      m.NextMovie.c_str(), m.Loaded, m.State, m.FileName.c_str(), m.StartFrame, m.EndFrame);
  put("sounds %d subtitles %d\n", m.SoundCount, m.SubtitleCount);
  // The loop runs over SoundNames and indexes SoundFiles and Subtitles with the same k, so both
  // must hold at least as many entries as SoundNames.
  for (size_t k = 0; k < m.SoundNames.size(); ++k)
    put(" %d[%s|%s|%s]\n", int(k), m.SoundNames[k].c_str(), m.SoundFiles[k].c_str(), m.Subtitles[k].c_str());
  for (size_t i = 0; i < m.Tracks.size(); ++i) {
    const KXL::MovieTrack& t = m.Tracks[i];
    put("track %d [%s] kind %d values %d %d %d res[%s|%s|%s] option %d\n", int(i), t.Name.c_str(), t.Kind, t.HeaderValues[0],
        t.HeaderValues[1], t.HeaderValues[2], t.Folder.c_str(), t.File.c_str(), t.SecondFile.c_str(), t.ModelOption);
    // Only the number of MotionRuns is printed, not the runs themselves.
    put(" ids %d %d %d %d %d %d keys at %d/%d %g prev %d runs %d\n", t.Object, t.Model, t.ReservedModel,
        t.EffectData, t.Instance, t.EffectLoad, t.CurrentKey, t.NextKey, t.Fraction, t.PreviousKey,
        int(t.MotionRuns.size()));
    for (const KXL::MovieKey& k : t.Keys) {
      put(" key f%d flag %d p%d", k.Frame, k.Flag, k.Parameter);
      vec("pos", k.Position);
      vec("rot", k.Rotation);
      put(" res(%g,%g,%g,%g)", k.Reserved[0], k.Reserved[1], k.Reserved[2], k.Reserved[3]);
      vec("scale", k.Scale);
      put(" rgba(%g,%g,%g,%g)", k.Colour.r, k.Colour.g, k.Colour.b, k.Colour.a);
      vec("target", k.Target);
      s += "\n";
    }
  }
  return s;
}

}  // namespace kxtest
