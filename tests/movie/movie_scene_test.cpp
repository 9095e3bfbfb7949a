// The library's movie with real files under Japanese folder names: a movie
// with a track of every kind loads its image, bone mesh, effect, model and
// sounds, plays frame by frame inside the animation update to its end, and
// leaves the 3D objects, model slots and 2D objects as it found them.
#include "movie/movie_scene.h"

#include <gtest/gtest.h>

#include <direct.h>

#include <cstdio>
#include <string>
#include <vector>

#include "anim2d/anim2d_scene.h"
#include "app/animation_update.h"
#include "anim2d/obj2_records.h"
#include "anim2d/overlay_build.h"
#include "core/system/lib_scene.h"
#include "core/texture/texture_table.h"
#include "kxlib/kx.h"
#include "models/model_store.h"
#include "models/objects.h"
#include "movie/movie_overlay.h"
#include "support/d3d_fixture.h"
#include "support/image_fixtures.h"
#include "support/kxb_writer.h"
#include "support/kxe_writer.h"
#include "support/kxp_writer.h"
#include "support/kxv_writer.h"
#include "movie/movie_dump.h"
#include "support/child_test.h"
#include "support/log_capture.h"
#include "support/wave_fixtures.h"

namespace {

using KXL::KX;
using kxtest::Bytes;

constexpr char kTrackFolder[] = "映像/ヘリ離陸";
constexpr int32_t kLength = 40;

std::string Cwd() {
  char path[MAX_PATH];
  return _getcwd(path, sizeof path) ? path : "";
}

kxtest::KxvKey Key(int32_t frame, int32_t parameter, float x, float y) {
  kxtest::KxvKey k;
  k.frame = frame;
  k.parameter = parameter;
  k.position[0] = x;
  k.position[1] = y;
  return k;
}

kxtest::KxvTrack Track(int32_t kind, std::vector<kxtest::KxvKey> keys, const char* file = "") {
  kxtest::KxvTrack t;
  t.name = "track";
  t.kind = kind;
  t.keys = std::move(keys);
  if (*file) {
    t.folder = kTrackFolder;
    t.file = file;
  }
  return t;
}

// The scene's 3D objects in use and the model store's models.
int32_t ObjectsInUse() {
  const KXL::ObjectTable& objects = KXL::SceneObjects();
  int32_t n = 0;
  for (int32_t i = 0; i < objects.Count(); ++i) n += objects.Get(i)->InUse ? 1 : 0;
  return n;
}

int32_t ModelsHeld() {
  int32_t n = 0;
  for (int32_t i = 0; i < KXL::ModelCount(); ++i) n += KXL::ModelGet(i) ? 1 : 0;
  return n;
}

class MovieSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KX.LogWindowCreate();
    data_ = kxtest::ExeFolderGet() + "\\movie_データ";
    _mkdir(data_.c_str());
    _mkdir((data_ + "\\映像").c_str());
    folder_ = data_ + "\\映像\\ヘリ離陸";
    _mkdir(folder_.c_str());
    std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s", data_.c_str());
    KXL::Obj2Objects().Clear();
  }
  void TearDown() override {
    KX.MovieClear();
    KXL::Obj2Objects().Clear();
    KX.KXB_FreeAll();
    _chdir(kxtest::ExeFolderGet().c_str());
  }
  std::string In(const char* name) const { return folder_ + "\\" + name; }

  kxtest::Capture capture_;
  std::string data_, folder_;
};

// A movie of every kind of track, its files in its own folder below the data
// folder, with a device for its textures and what a program made before it:
// a 3D object, a model slot and three 2D objects.
class MovieScenePlay : public MovieSceneTest {
 protected:
  void SetUp() override {
    MovieSceneTest::SetUp();
    ASSERT_TRUE(device_.Ok());
    const std::vector<uint32_t> pixels(16 * 8, 0xffe0b020u);
    ASSERT_TRUE(kxtest::FileWrite(In("title.bmp"), kxtest::BmpFile24(16, 8, pixels)));
    // The images the mesh and the effect name (the loader reads the format
    // from the bytes, whatever the extension).
    ASSERT_TRUE(kxtest::FileWrite(In("flag.png"), kxtest::BmpFile24(16, 8, pixels)));
    _mkdir((data_ + "\\Effect").c_str());
    ASSERT_TRUE(kxtest::FileWrite(data_ + "\\Effect\\dust.png", kxtest::BmpFile24(16, 8, pixels)));
    ASSERT_TRUE(kxtest::FileWrite(data_ + "\\Effect\\spark.png", kxtest::BmpFile24(16, 8, pixels)));
    ASSERT_TRUE(kxtest::FileWrite(In("flag.KXB"), kxtest::KxbBytes(kxtest::KxbSample(2004020))));
    ASSERT_TRUE(kxtest::FileWrite(In("dust.KXE"), kxtest::KxeBytes(kxtest::KxeSample(2009100))));
    ASSERT_TRUE(kxtest::FileWrite(In("heli.KXP"), kxtest::KxpFile(kxtest::KxpGridModel(2, 2, 2, 2, 3))));
    ASSERT_TRUE(kxtest::FileWrite(In("rotor.wav"), kxtest::PcmWave(0.1)));

    kxtest::KxvMovie m;
    m.length = kLength;
    m.tracks = {Track(1, {Key(0, 0, 100, 200), Key(20, 0, 300, 200)}),
                Track(0, {Key(0, 0, 640, 100)}, "title.bmp"),
                Track(2, {Key(0, 0, 50, 60)}, "flag.KXB"),
                Track(4, {Key(0, 0, 1, 2), Key(20, 1, 5, 6)}, "heli.KXP"),
                Track(10, {Key(5, 0, 10, 20)}, "映像/ヘリ離陸/dust.KXE"),
                Track(8, {Key(0, 0, 0, 0), Key(10, 1, 0, 0)}),
                Track(9, {Key(0, 0, 0, 0), Key(10, 1, 0, 0)}),
                Track(5, {Key(0, 0, 0, 15)})};
    m.tracks[4].folder.clear();  // effect files are named from the data folder
    // The model's shadow: the trailer's option stands over the resources' one.
    m.tracks[3].model_option = 2;
    m.tracks[3].trailer_option = 1;
    m.sounds = {{"rotor", "映像/ヘリ離陸/rotor.wav"}};
    m.subtitles = {"離陸"};
    ASSERT_TRUE(kxtest::FileWrite(In("離陸.KXV"), kxtest::KxvFile(m)));

    program_object_ = KXL::SceneObjects().Create();
    program_model_ = KXL::ModelSlotReserve();
    for (int i = 0; i < 3; ++i) KX.Obj2_Create();
    objects_before_ = ObjectsInUse();
    models_before_ = ModelsHeld();
  }
  void TearDown() override {
    KX.MovieClear();
    KXL::ModelDelete(program_model_);
    KXL::ModelPurge();
    KXL::SceneObjects().Delete(program_object_);
    MovieSceneTest::TearDown();
  }

  // Loads the movie from its folder, as a program does.
  void Load() {
    ASSERT_EQ(KX.DirSet(folder_.c_str()), 0);
    capture_.Clear();
    KX.MovieLoad("離陸.KXV");
    ASSERT_EQ(KX.MovieStateGet(), KXL::kMovieStatePlaying);
    // The 2D-object track drives the object whose id is its reserved slot.
    const int32_t driven = Movie().Tracks[0].Model;
    ASSERT_GE(driven, 0);
    while (KX.Obj2_Count() <= driven) KX.Obj2_Create();
  }
  // `passes` passes of the main loop's update and purge.
  static void Passes(int32_t passes) {
    for (int32_t pass = 0; pass < passes; ++pass) {
      KXL::AnimationUpdate();
      KXL::ModelPurge();
    }
  }
  static const KXL::Movie& Movie() { return KX.MovieGet(); }

  kxtest::D3DFixture device_;
  int32_t program_object_ = -1, program_model_ = -1;
  int32_t objects_before_ = 0, models_before_ = 0;
};

TEST_F(MovieScenePlay, LoadsEveryKindOfTrackWithTheFilesItNames) {
  Load();
  EXPECT_EQ(capture_.Lines(), std::vector<std::string>{"MovieLoad 離陸.KXV"});
  EXPECT_TRUE(capture_.Boxes().empty());
  // The camera track, last, has no folder: the loads end in the data folder.
  EXPECT_EQ(Cwd(), data_);
  // The effect's textures, loaded after the image, record their ids in the
  // texture-id table by id and may overwrite the image track's entry there:
  // the track keeps its own texture.
  const KXL::TextureSlot* image = KXL::Scene.TextureTable.SlotGet(KXL::MovieImageTexture(1));
  ASSERT_NE(image, nullptr);
  EXPECT_STREQ(image->Name, "title.bmp");
  EXPECT_NE(KXL::BoneMeshes().Mesh(2), nullptr);
  const KXL::Movie& movie = Movie();
  EXPECT_NE(KXL::Effects().DataGet(movie.Tracks[4].EffectData), nullptr);
  EXPECT_EQ(movie.Tracks[4].EffectLoad, 0);  // the effect file read
  const int32_t heli = movie.Tracks[3].Model;
  ASSERT_NE(KXL::ModelGet(heli), nullptr);  // the model file loaded
  EXPECT_EQ(KXL::ModelGet(heli)->Animated, 1);
  EXPECT_EQ(KXL::ModelGet(heli)->ShadowKind, KXL::SHADOW_KIND::BLOB);
  const KXL::OBJECT* placed = KXL::SceneObjects().Get(movie.Tracks[3].Object);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->ModelId, heli);
  EXPECT_EQ(placed->MovieMember, 1);
  EXPECT_EQ(KXL::ScreenTextMovie, &movie);  // the subtitles the text pass draws
}

TEST_F(MovieScenePlay, PlaysOneFrameAPassInsideTheAnimationUpdate) {
  Load();
  const KXL::Movie& movie = Movie();
  KX.AnimationStop = 1;
  KXL::AnimationUpdate();
  EXPECT_EQ(movie.Frame, 0);  // stopped: not even the movie moves
  KX.AnimationStop = 0;

  Passes(20);
  EXPECT_EQ(movie.Frame, 20);
  EXPECT_EQ(KX.Obj2_Get(movie.Tracks[0].Model)->PosX, 300.0f);
  EXPECT_EQ(KXL::BoneMeshes().Mesh(2)->PosX, 50.0f);
  EXPECT_EQ(KXL::Scene.Camera.Eye[1], 15.0f);  // view mode 0: the track's own camera
  const int32_t heli = movie.Tracks[3].Model;
  EXPECT_EQ(KXL::ModelGet(heli)->CurrentMotion, 1);  // the motion of the key of frame 20
  EXPECT_EQ(KXL::SceneObjects().Get(movie.Tracks[3].Object)->Position.x, 5.0f);
  std::vector<KXL::OverlayQuad> quads;
  KXL::MovieImageQuadsBuild(movie, KXL::MovieImageTexture,
                            [](int32_t id, IDirect3DTexture9** t, float* w, float* h) {
                              *t = nullptr;
                              *w = 16;
                              *h = 8;
                              return id >= 0;
                            },
                            &quads);
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].X[0], 632);
  Passes(kLength - 21);
  EXPECT_EQ(KX.MovieStateGet(), KXL::kMovieStatePlaying);
}

// The triangles the overlay would draw of the bone meshes now.
int32_t MeshTrianglesShown() {
  std::vector<KXL::OverlayTriangle> triangles;
  return KXL::KxbTrianglesBuild(KXL::BoneMeshes(), false, &triangles);
}

TEST_F(MovieScenePlay, AtItsEndGivesBackEverythingItTook) {
  Load();
  const int32_t obj2_count = KX.Obj2_Count();
  Passes(kLength - 1);
  EXPECT_GT(MeshTrianglesShown(), 0);
  Passes(1);
  EXPECT_EQ(KX.MovieStateGet(), KXL::kMovieStateIdle);
  EXPECT_EQ(Movie().Loaded, 0);
  // The flag's mesh stays loaded in its slot, but nothing draws it on.
  EXPECT_NE(KX.KXB_ObjectTable(2), nullptr);
  EXPECT_TRUE(KXL::BoneMeshes().IsLoaded(2));
  EXPECT_EQ(MeshTrianglesShown(), 0);
  KXL::ModelPurge();
  EXPECT_EQ(ObjectsInUse(), objects_before_);
  EXPECT_EQ(ModelsHeld(), models_before_);
  EXPECT_TRUE(KXL::SceneObjects().Get(program_object_)->InUse);
  EXPECT_EQ(KX.Obj2_Count(), obj2_count);
  for (const std::string& line : capture_.Lines()) EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
  EXPECT_TRUE(capture_.Boxes().empty());
}

// Loading it over and over does not grow the tables: the same movie again
// takes the texture and effect data its files gave before.
TEST_F(MovieScenePlay, LoadedAgainTakesTheTexturesAndEffectDataItsFilesGaveBefore) {
  Load();
  const int32_t first_image = KXL::MovieImageTexture(1);
  Passes(kLength);
  const int32_t textures = KXL::Scene.TextureTable.Size(), effect_data = KXL::Effects().DataCount();
  Load();
  EXPECT_EQ(KXL::Scene.TextureTable.Size(), textures);
  EXPECT_EQ(KXL::Effects().DataCount(), effect_data);
  EXPECT_EQ(KXL::MovieImageTexture(1), first_image);
  EXPECT_EQ(Movie().Tracks[4].EffectLoad, 0);
}

// Asking about the movie, updating or clearing it before any was made or
// loaded makes no player: the answers are those of no movie. MovieNew makes
// it, and the record a game kept from before shows what MovieNew and
// MovieLoad make.
TEST_F(MovieSceneTest, CallsBeforeAnyMovieMakeNoPlayerAndTheRecordKeptShowsTheMovieMadeLater) {
  if (kxtest::RanInFreshProcess()) return;
  ASSERT_EQ(KXL::SceneMovieMade(), nullptr);
  const KXL::Movie& kept = KX.MovieGet();
  EXPECT_EQ(KX.MovieStateGet(), KXL::kMovieStateIdle);
  EXPECT_EQ(kxtest::MovieDump(kept), kxtest::MovieDump(KXL::MovieUnloaded()));
  KX.MovieUpdate();
  KX.MovieClear();
  EXPECT_EQ(KXL::SceneMovieMade(), nullptr);

  KX.MovieNew();
  ASSERT_NE(KXL::SceneMovieMade(), nullptr);
  EXPECT_EQ(&KX.MovieGet(), &kept);
  EXPECT_EQ(kept.TrackCount, 2);
  EXPECT_EQ(kept.FileName, "新規.KXV");
  EXPECT_EQ(kept.State, KXL::kMovieStateIdle);

  kxtest::KxvMovie m;
  m.length = 10;
  m.tracks = {Track(5, {Key(0, 0, 0, 15)}), Track(5, {Key(0, 0, 0, 15)}), Track(5, {Key(0, 0, 0, 15)})};
  ASSERT_TRUE(kxtest::FileWrite(In("kept.KXV"), kxtest::KxvFile(m)));
  ASSERT_EQ(KX.DirSet(folder_.c_str()), 0);
  KX.MovieLoad("kept.KXV");
  EXPECT_EQ(&KX.MovieGet(), &kept);
  EXPECT_EQ(kept.TrackCount, 3);
  EXPECT_EQ(kept.Length, 10);
  EXPECT_EQ(kept.State, KXL::kMovieStatePlaying);
  EXPECT_EQ(KX.MovieStateGet(), kept.State);
}

TEST_F(MovieSceneTest, AMissingFileLeavesTheOpenFailedStateUntilCleared) {
  const int32_t objects_before = ObjectsInUse(), models_before = ModelsHeld();
  ASSERT_EQ(KX.DirSet(folder_.c_str()), 0);
  capture_.Clear();
  KX.MovieLoad("無い.KXV");
  EXPECT_EQ(KX.MovieStateGet(), KXL::kMovieStateOpenFailed);
  ASSERT_EQ(capture_.Lines().size(), 2u);
  EXPECT_EQ(capture_.Lines()[1], "無い.KXV を開くことができませんでした。");
  KX.MovieClear();
  EXPECT_EQ(KX.MovieStateGet(), KXL::kMovieStateIdle);
  KXL::ModelPurge();
  EXPECT_EQ(ObjectsInUse(), objects_before);
  EXPECT_EQ(ModelsHeld(), models_before);
}

}  // namespace
