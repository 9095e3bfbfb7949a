#include "movie_content.h"

#include <direct.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datagen/helicopter.h"
#include "datagen/image_out.h"
#include "datagen/pixel_font.h"

#include "support/byte_writer.h"
#include "support/kxb_writer.h"
#include "support/kxe_writer.h"
#include "support/kxp_writer.h"
#include "support/kxv_writer.h"
#include "support/wave_fixtures.h"

namespace datagen {
namespace {

using kxtest::FileWrite;

constexpr char kTop[] = "Movie_リアルタイムムービー_KXV";
constexpr char kFolder[] = "Movie_リアルタイムムービー_KXV\\ヘリ離陸";
// The same folder as the movie names it, relative to the data folder.
constexpr char kFolderFromData[] = "Movie_リアルタイムムービー_KXV/ヘリ離陸";

std::string In(const char* name) { return std::string(kFolder) + "\\" + name; }

// The title card: the title in the pixel font, dark on the title colour,
// with a drop shadow, inside a dark frame.
bool TitleWrite() {
  const std::string title = "HELI TAKEOFF";
  const int scale = 3;
  const int left = (kMovieTitleWidth - TextWidth(title, scale)) / 2, top = (kMovieTitleHeight - 7 * scale) / 2;
  return Bmp24Write(In("title.bmp").c_str(), kMovieTitleWidth, kMovieTitleHeight, [&](uint32_t x, uint32_t y) {
    const int ix = int(x), iy = int(y);
    if (ix < 3 || iy < 3 || ix >= kMovieTitleWidth - 3 || iy >= kMovieTitleHeight - 3) return 0x6a3c08u;
    if (TextInk(title, scale, ix - left, iy - top)) return 0x7a1408u;
    if (TextInk(title, scale, ix - left - 2, iy - top - 2)) return 0xf8e8b0u;  // the shadow's light side
    return kMovieTitleColour;
  });
}

// The flag's cloth: three stripes with a canton holding a diamond.
bool FlagClothWrite() {
  return Bmp24Write(In("flag.bmp").c_str(), 64, 64, [](uint32_t x, uint32_t y) {
    if (x < 28 && y < 30) {
      const int dx = int(x) - 14, dy = int(y) - 15;
      return (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) <= 8 ? 0xf4f0e0u : 0x23377au;
    }
    return (y / 21) % 2 ? 0xf4f0e0u : 0xc02828u;
  });
}

// A puff of dust: a disc lighter towards its upper left, pure black (the
// colour key, so transparent) outside it.
bool DustWrite() {
  return Bmp24Write(In("dust.bmp").c_str(), 16, 16, [](uint32_t x, uint32_t y) {
    const float dx = float(x) - 7.5f, dy = float(y) - 7.5f;
    if (dx * dx + dy * dy > 56.0f) return 0u;
    const float light = 1.0f - 0.04f * (dx + dy);
    const auto channel = [light](float c) { return uint32_t(std::min(255.0f, c * light)); };
    return channel(180) << 16 | channel(160) << 8 | channel(130);
  });
}

kxtest::KxvKey Key(int32_t frame, int32_t parameter, float x = 0, float y = 0, uint8_t flag = 1) {
  kxtest::KxvKey k;
  k.frame = frame;
  k.parameter = parameter;
  k.flag = flag;
  k.position[0] = x;
  k.position[1] = y;
  return k;
}

kxtest::KxvTrack Track(const char* name, int32_t kind, std::vector<kxtest::KxvKey> keys) {
  kxtest::KxvTrack t;
  t.name = name;
  t.kind = kind;
  t.keys = std::move(keys);
  return t;
}

// A flag of 5 x 3 quads on two bones: the outer bone waves in motion 0.
kxtest::KxbFile Flag() {
  kxtest::KxbFile f;
  f.version = 2004020;
  for (int row = 0; row <= 3; ++row) {
    for (int col = 0; col <= 5; ++col) {
      f.vertices.push_back({float(col * 24), float(row * 24)});
      f.uvs.push_back({float(col) / 5.0f, float(row) / 3.0f});
      kxtest::KxbSkinEntry s;
      s.bone0 = col >= 3 ? 1 : 0;
      f.skin.push_back(s);
    }
  }
  f.colours.push_back({255, 255, 255, 255});
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 5; ++col) {
      kxtest::KxbPolygonEntry p;
      const int v = row * 6 + col;
      for (int corner : {v, v + 1, v + 7, v + 6}) {
        kxtest::KxbCornerEntry c;
        c.vertex = c.uv = uint16_t(corner);
        p.corners.push_back(c);
      }
      f.polygons.push_back(p);
    }
  }
  kxtest::KxbTextureEntry texture;
  texture.name = "flag.bmp";  // beside the mesh: the movie loads it from the track folder
  f.textures.push_back(texture);
  f.groups.resize(1);
  kxtest::KxbMotionEntry wave;
  wave.name = "wave";
  wave.frames = 40;
  f.motions.push_back(wave);
  kxtest::KxbBoneEntry root, outer;
  root.name = "root";
  root.lists.push_back({{{0, 0, 0, 0, 1, 1}}, {}});
  outer.name = "outer";
  outer.parent = 0;
  outer.x = 72;
  outer.lists.push_back({{{0, 0, 0, -15, 1, 1}, {20, 0, 0, 15, 1, 1}}, {}});
  f.bones = {root, outer};
  return f;
}

// A sprite that grows and fades, and an emitter of rising dust.
kxtest::KxeFile Dust() {
  kxtest::KxeFile f;
  f.version = 2009110;
  f.frames = 60;
  f.textures = {{kFolderFromData, "dust.bmp"}};
  kxtest::KxePart sprite;
  sprite.name = "ring";
  kxtest::KxeKey a, b;
  b.frame = 40;
  b.scale = {3, 3, 1};
  b.colour = {255, 255, 255, 0};
  sprite.keys = {a, b};
  kxtest::KxePart emitter;
  emitter.name = "dust";
  emitter.type = 1;
  kxtest::KxeKey e;
  e.period = 3;
  e.count = 2;
  e.channels[0].blocks[0] = {0, -1.5f, 0, 0};   // rise
  e.channels[0].blocks[1] = {2, 0.5f, 0, 0};    // spread
  kxtest::KxeKey off = e;
  off.frame = 30;
  off.on = 0;
  emitter.keys = {e, off};
  f.parts = {sprite, emitter};
  return f;
}

kxtest::KxvMovie Liftoff() {
  kxtest::KxvMovie m;
  m.version = 2010000;
  m.length = kMovieLength;

  // Stands above the dust, lifts off and climbs away nose first (towards -x).
  kxtest::KxvTrack heli = Track("ヘリ", 4, {Key(0, 0, 4, -7), Key(40, 0, 4, -7), Key(kMovieLength, 0, -14, 12)});
  heli.folder = kFolderFromData;
  heli.file = "ヘリ.KXP";
  // A blob shadow: the trailer's model option is the one that counts.
  heli.model_option = 1;
  heli.trailer_option = 1;
  // Drives the 2D object whose id is the model slot the track reserved.
  kxtest::KxvTrack object = Track("2Dオブジェクト", 1, {Key(0, 0, 400, 400), Key(200, 0, 700, 350)});
  kxtest::KxvTrack flag = Track("旗", 2, {Key(0, 0, 200, 560), Key(kMovieLength, 0, 260, 560)});
  flag.folder = kFolderFromData;
  flag.file = "flag.KXB";
  kxtest::KxvTrack dust = Track("砂ぼこり", 10, {Key(20, 0, 640, 600), Key(120, 0, 700, 600)});
  dust.file = std::string(kFolderFromData) + "/dust.KXE";
  kxtest::KxvTrack subtitle = Track("字幕", 9, {Key(0, 0), Key(30, 1), Key(150, 2)});
  // The leading keys of parameter 0 keep the last key's sound from playing
  // on the first frame.
  kxtest::KxvTrack sound = Track("効果音", 8, {Key(0, 0), Key(5, 1), Key(60, 2)});
  // Hidden before frame 10 (the track rests on its first key), then shown
  // until the movie ends.
  kxtest::KxvTrack title = Track("タイトル", 0, {Key(0, 0, 640, 100, 0), Key(10, 0, 640, 100)});
  title.folder = kFolderFromData;
  title.file = "title.bmp";
  kxtest::KxvTrack camera = Track("カメラ", 5, {Key(0, 0, 0, 15), Key(kMovieLength, 0, 0, 30)});
  camera.keys[0].position[2] = -60;
  camera.keys[1].position[2] = -40;
  for (kxtest::KxvKey& k : camera.keys) k.target[1] = 10;
  // The camera goes last: its empty folder leaves the working directory at
  // the data folder, which the sound files are named from.
  m.tracks = {heli, object, flag, dust, subtitle, sound, title, camera};
  m.sounds = {{"rotor", std::string(kFolderFromData) + "/rotor.wav"},
              {"liftoff", std::string(kFolderFromData) + "/liftoff.wav"}};
  m.subtitles = {"ヘリコプター、離陸準備", "離陸！"};
  return m;
}

}  // namespace

bool MovieContentWrite() {
  _mkdir(kTop);
  _mkdir(kFolder);
  return TitleWrite() && FlagClothWrite() && DustWrite() &&
         FileWrite(In("ヘリ.KXP").c_str(), kxtest::KxpFile(HelicopterModel())) &&
         FileWrite(In("flag.KXB").c_str(), kxtest::KxbBytes(Flag())) &&
         FileWrite(In("dust.KXE").c_str(), kxtest::KxeBytes(Dust())) &&
         FileWrite(In("rotor.wav").c_str(), kxtest::PcmWave(1.0)) &&
         FileWrite(In("liftoff.wav").c_str(), kxtest::PcmWave(0.5, 22050, 2)) &&
         FileWrite(In("ヘリ離陸.KXV").c_str(), kxtest::KxvFile(Liftoff()));
}

}  // namespace datagen
