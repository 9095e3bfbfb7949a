/*
 * Builds KXV movie bytes from a KxvMovie. It writes the header and every track's keys, then
 * resource strings for the kinds that carry them, followed by music, sounds, subtitles, the loop
 * mode, the next movie and a trailer entry per track. Layout and KeyFloats turn the version into
 * key sizes and are shared with KxvKeySize. Writer can record the type, name and offset of counts,
 * the length, kinds and strings for tests to find.
 */
#include "support/kxv_writer.h"

namespace kxtest {

namespace {

bool Known(int32_t version) {
  return version == 2004050 || version == 2006000 || version == 2006060 || version == 2010000;
}

// Unknown versions take the 2010000 layout. Only this layout, never the stored version, chooses
// key sizes and sections.
int32_t Layout(int32_t version) { return Known(version) ? version : 2010000; }

// Floats after frame, flag and parameter, from the format's key table.
int KeyFloats(int32_t version, int32_t kind) {
  // Kinds 0 to 4 carry position, rotation, scale and colour (13 floats), plus 4 reserved floats
  // after 2004050. Kinds 10 and 11 do so only in 2010000. Every other kind has no floats.
  switch (kind) {
    case 5:
      return 6;  // eye, target
    case 6:
      return 4;  // colour
    case 0: case 1: case 2: case 3: case 4:
      return version == 2004050 ? 13 : 17;
    case 10: case 11:
      return version == 2010000 ? 17 : 0;
    default:
      return 0;
  }
}

bool HasResources(int32_t version, int32_t kind) {
  // Kinds 0 to 4 always have a resource block, kind 10 from 2006060, and kind 11 only in 2010000.
  if (kind >= 0 && kind <= 4) return true;
  if (kind == 10) return version == 2006060 || version == 2010000;
  if (kind == 11) return version == 2010000;
  return false;
}

class Writer {
 public:
  explicit Writer(std::vector<KxvField>* fields) : fields_(fields) {}

  void Int(int32_t v, KxvField::Type type, const std::string& name) {
    if (fields_) fields_->push_back({type, name, w_.Size()});
    w_.I32(v);
  }
  void Str(const std::string& s, const std::string& name) {
    if (fields_) fields_->push_back({KxvField::StringLength, name, w_.Size()});
    w_.Str(s);
  }
  void Floats(const float* v, int n) {
    for (int i = 0; i < n; ++i) w_.F32(v[i]);
  }
  ByteWriter& Out() { return w_; }

 private:
  ByteWriter w_;
  std::vector<KxvField>* fields_;
};

void KeyWrite(Writer& w, int32_t version, int32_t kind, const KxvKey& key) {
  w.Out().I32(key.frame);
  // The flag byte exists only in 2006060 and 2010000. KxvFile passes the layout here, not the raw
  // version.
  if (version == 2006060 || version == 2010000) w.Out().U8(key.flag);
  w.Out().I32(key.parameter);
  const int floats = KeyFloats(version, kind);
  switch (floats) {
    case 6:
      w.Floats(key.position, 3);
      w.Floats(key.target, 3);
      break;
    case 4:
      w.Floats(key.colour, 4);
      break;
    case 13:  // 2004050 has no reserved floats
    case 17:
      w.Floats(key.position, 3);
      w.Floats(key.rotation, 3);
      if (floats == 17) w.Floats(key.reserved, 4);
      w.Floats(key.scale, 3);
      w.Floats(key.colour, 4);
      break;
  }
}

}  // namespace

size_t KxvKeySize(int32_t version, int32_t kind) {
  const int32_t layout = Layout(version);
  // Frame and parameter take 8 bytes, the flag 1 where present, then 4 per float. Kind 0 is 8 + 1
  // + 68 = 77 bytes in 2010000 and 8 + 52 = 60 in 2004050.
  return 8 + ((layout == 2006060 || layout == 2010000) ? 1 : 0) + 4 * size_t(KeyFloats(layout, kind));
}

Bytes KxvFile(const KxvMovie& movie, std::vector<KxvField>* fields) {
  // The list is cleared first, so it holds only this file's fields.
  if (fields) fields->clear();
  const int32_t layout = Layout(movie.version);
  Writer w(fields);
  w.Out().Chars(movie.magic).I32(movie.version);
  w.Int(movie.length, KxvField::Length, "length");
  w.Int(int32_t(movie.tracks.size()), KxvField::Count, "track count");
  for (size_t i = 0; i < movie.tracks.size(); ++i) {
    const KxvTrack& t = movie.tracks[i];
    const std::string at = "track " + std::to_string(i);
    w.Str(t.name, at + " name");
    w.Int(int32_t(t.keys.size()), KxvField::Count, at + " key count");
    w.Int(t.kind, KxvField::Kind, at + " kind");
    for (int32_t v : t.values) w.Out().I32(v);
    for (const KxvKey& key : t.keys) KeyWrite(w, layout, t.kind, key);
  }
  // Resource blocks follow all tracks, in track order, and only for kinds that HasResources
  // accepts; other tracks leave no gap.
  for (size_t i = 0; i < movie.tracks.size(); ++i) {
    const KxvTrack& t = movie.tracks[i];
    if (!HasResources(layout, t.kind)) continue;
    const std::string at = "track " + std::to_string(i);
    w.Str(t.folder, at + " folder");
    w.Str(t.file, at + " file");
    w.Str(t.second_file, at + " second file");
    w.Out().I32(t.model_option);
  }
  w.Out().I32(movie.bgm_flag);
  // The music strings are written only when the flag is exactly 1.
  if (movie.bgm_flag == 1) {
    w.Str(movie.bgm_name, "bgm name");
    w.Str(movie.bgm_file, "bgm file");
  }
  // The count is one more than the listed sounds, and names start at 1, so the counted entry 0 has
  // no strings here. Subtitles follow the same rule.
  w.Int(int32_t(movie.sounds.size() + 1), KxvField::Count, "sound count");
  for (size_t k = 0; k < movie.sounds.size(); ++k) {
    w.Str(movie.sounds[k].first, "sound " + std::to_string(k + 1) + " name");
    w.Str(movie.sounds[k].second, "sound " + std::to_string(k + 1) + " file");
  }
  w.Int(int32_t(movie.subtitles.size() + 1), KxvField::Count, "subtitle count");
  for (size_t k = 0; k < movie.subtitles.size(); ++k)
    w.Str(movie.subtitles[k], "subtitle " + std::to_string(k + 1));
  w.Out().I32(movie.loop_mode);
  w.Str(movie.next_movie, "next movie");
  for (size_t i = 0; i < movie.tracks.size(); ++i) {
    w.Str(movie.tracks[i].trailer_name, "track " + std::to_string(i) + " trailer name");
    w.Out().I32(movie.tracks[i].trailer_option);
  }
  return w.Out().Take();
}

KxvMovie KxvEveryKindMovie(int32_t version) {
  KxvMovie m;
  m.version = version;
  m.length = 240;
  // Makes one track per kind from 0 to 11 with two keys each. Values, frames and floats are
  // derived from kind and key, so a misplaced field shows.
  for (int32_t kind = 0; kind <= 11; ++kind) {
    KxvTrack t;
    t.name = "track" + std::to_string(kind);
    t.kind = kind;
    t.values[0] = kind;
    t.values[1] = 10 + kind;
    t.values[2] = 20 + kind;
    for (int k = 0; k < 2; ++k) {
      KxvKey key;
      key.frame = 30 + 60 * k + kind;
      key.flag = uint8_t(k == 0 ? 1 : 0);
      key.parameter = k + 1;
      for (int c = 0; c < 3; ++c) {
        key.position[c] = float(kind * 10 + k + c);
        key.rotation[c] = float(45 * k + c);
        key.scale[c] = 1.0f + 0.5f * float(k);
        key.target[c] = float(-c - k);
      }
      for (int c = 0; c < 4; ++c) key.reserved[c] = float(100 + c);
      for (int c = 0; c < 4; ++c) key.colour[c] = float(50 * c + k);
      t.keys.push_back(key);
    }
    // Resource strings are set only where the layout writes them.
    if (HasResources(Layout(version), kind)) {
      t.folder = "folder" + std::to_string(kind);
      t.file = "file" + std::to_string(kind) + ".dat";
      t.second_file = "second" + std::to_string(kind);
      t.model_option = kind + 1;
    }
    t.trailer_name = kind % 2 ? "trailer" + std::to_string(kind) : "";
    t.trailer_option = 40 + kind;
    m.tracks.push_back(t);
  }
  m.bgm_flag = 1;
  m.bgm_name = "music";
  m.bgm_file = "music.mid";
  m.sounds = {{"rotor", "rotor.wav"}, {"lift", "liftoff.wav"}};
  m.subtitles = {"first line", "second line", "third line"};
  m.loop_mode = 3;
  m.next_movie = "next.KXV";
  return m;
}

}  // namespace kxtest
