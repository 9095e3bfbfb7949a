/*
 * Drives MoviePlayer through FakeHost, which serves files from a map, hands out object and model
 * slots under the library's rules, and records every call the player makes. Each test writes a KXV
 * movie with kxtest::KxvFile and loads it. It then runs update passes, each followed by the host's
 * purge, and checks the play state, what was driven, and that every object and model the movie
 * took is given back. The fixture first takes three objects and one model for the program, and
 * loading, chaining, refusal and clearing must all leave these alone.
 */
#include "movie/movie_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "movie/kxv_reader.h"
#include "support/kxv_writer.h"

namespace KXL {
namespace {

// A library in miniature: files by name, 3D objects and model slots with
// the library's rules (a released object's slot is taken again, a deleted
// model waits for the purge), and a record of what the movie drove.
class FakeHost : public MovieHost {
 public:
  // A read copies the file out whole. A name not in the map fails the read.
  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<bool> objects;          // in use
  // ModelDelete moves a slot from 1 to 2, and only Purge turns 2 back into 0. A slot deleted
  // during a pass therefore cannot be handed out again before the purge.
  std::vector<int> models;            // 0 free, 1 reserved, 2 marked for release
  std::vector<std::string> logs, messages, models_loaded, dirs;
  std::vector<int32_t> sounds_played, effects_started;
  int32_t camera_applied = 0, effects_advanced = 0, timer_resets = 0;
  // Holds the last model set on each object.
  std::map<int32_t, int32_t> object_model;
  std::vector<int32_t> obj2_applied;
  std::vector<int32_t> bone_meshes_loaded, bone_meshes_hidden;
  // Runs inside ModelLoad, as window messages dispatched during the wait.
  std::function<void()> during_model_wait;

  bool FileRead(const std::string& name, std::vector<uint8_t>* bytes) override {
    auto it = files.find(name);
    if (it == files.end()) return false;
    *bytes = it->second;
    return true;
  }
  void DirSetData() override { dirs.push_back("Data"); }
  void DirSet(const std::string& folder) override { dirs.push_back(folder); }
  void Log(const std::string& line) override { logs.push_back(line); }
  void Message(const std::string& text) override { messages.push_back(text); }
  void FrameTimerReset() override { ++timer_resets; }

  // Reuses the lowest free slot before growing and returns -1 once 256 slots are taken, so a
  // missing release shows up as a changed count.
  int32_t ObjectCreate() override {
    for (size_t i = 0; i < objects.size(); ++i) {
      if (!objects[i]) {
        objects[i] = true;
        return int32_t(i);
      }
    }
    if (objects.size() >= 256) return -1;
    objects.push_back(true);
    return int32_t(objects.size() - 1);
  }
  // Asserts the id is in range and in use, so releasing an object twice fails the test.
  void ObjectRelease(int32_t object) override {
    ASSERT_GE(object, 0);
    ASSERT_LT(size_t(object), objects.size());
    EXPECT_TRUE(objects[size_t(object)]) << "object " << object << " released twice";
    objects[size_t(object)] = false;
  }
  void ObjectModelSet(int32_t object, int32_t model) override { object_model[object] = model; }
  void ObjectPlace(int32_t, const Vec3&, const Vec3&, const Vec3&) override {}
  // Only state 0 counts as free. Slots marked for release stay taken until Purge.
  int32_t ModelReserve() override {
    for (size_t i = 0; i < models.size(); ++i) {
      if (models[i] == 0) {
        models[i] = 1;
        return int32_t(i);
      }
    }
    if (models.size() >= 256) return -1;
    models.push_back(1);
    return int32_t(models.size() - 1);
  }
  void ModelDelete(int32_t model) override {
    ASSERT_GE(model, 0);
    ASSERT_LT(size_t(model), models.size());
    // A model must be reserved when it is deleted. Deleting a slot twice, or one never reserved,
    // fails the test.
    EXPECT_EQ(models[size_t(model)], 1) << "model " << model << " deleted twice or never reserved";
    models[size_t(model)] = 2;
  }
  // Records the file and runs the optional hook, as if window messages were dispatched during the
  // load, before reserving the slot that becomes the model id.
  int32_t ModelLoad(const std::string& file) override {
    models_loaded.push_back(file);
    if (during_model_wait) during_model_wait();
    return ModelReserve();
  }
  void ModelSetup(int32_t, int32_t) override {}
  // Applying succeeds only for a reserved model, so a deleted or unknown model reports failure.
  bool ModelApply(int32_t model, int32_t, int32_t, uint8_t) override {
    return model >= 0 && size_t(model) < models.size() && models[size_t(model)] == 1;
  }
  std::vector<int32_t> ModelMotionFrames(int32_t) override { return {10, 20, 30}; }
  // Image ids are 100 plus the track index, so track 0's texture is 100.
  int32_t ImageLoad(int32_t track, const std::string&) override { return 100 + track; }
  void Obj2Apply(int32_t id, int32_t, float, float) override { obj2_applied.push_back(id); }
  bool BoneMeshLoad(int32_t slot, const std::string&) override {
    bone_meshes_loaded.push_back(slot);
    return true;
  }
  void BoneMeshHide(int32_t slot) override { bone_meshes_hidden.push_back(slot); }
  void BoneMeshApply(int32_t, int32_t, const MovieTrackValues&) override {}
  std::vector<int32_t> BoneMeshMotionFrames(int32_t) override { return {12, 12, 12}; }
  // Every load gives data 7 and takes the next instance number. Starts take numbers from the same
  // counter, so all instances differ.
  int32_t EffectLoad(const std::string&, int32_t* data, int32_t* instance) override {
    *data = 7;
    *instance = next_instance++;
    return 0;
  }
  int32_t EffectStart(int32_t data) override {
    effects_started.push_back(data);
    return next_instance++;
  }
  void EffectPlace(int32_t, const Vec3&) override {}
  void EffectsAdvance() override { ++effects_advanced; }
  void SoundLoad(int32_t, const std::string&) override {}
  void SoundPlay(int32_t slot) override { sounds_played.push_back(slot); }
  void MediaPlay(const std::string&) override {}
  void CameraApply(const MovieTrackValues&) override { ++camera_applied; }

  // The main loop's purge between passes.
  void Purge() {
    // Frees only the models marked for release, never reserved ones.
    for (int& m : models)
      if (m == 2) m = 0;
  }
  int32_t ObjectsInUse() const { return int32_t(std::count(objects.begin(), objects.end(), true)); }
  int32_t ModelsHeld() const { return int32_t(std::count(models.begin(), models.end(), 1)); }
  int32_t LogsContaining(const std::string& text) const {
    return int32_t(std::count_if(logs.begin(), logs.end(),
                                 [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }

 private:
  int32_t next_instance = 0;
};

// Uses the writer's movie with a track of every kind and relies on each track having at least two
// keys. Each first key moves to frame 0 and each second key to half the length, so length 20 puts
// the second keys at frame 10. Music is off and no movie follows.
kxtest::KxvMovie ShortMovie(int32_t length) {
  kxtest::KxvMovie m = kxtest::KxvEveryKindMovie(kKxvVersion2010000);
  m.length = length;
  m.bgm_flag = 0;
  m.next_movie.clear();
  for (kxtest::KxvTrack& t : m.tracks) {
    t.keys[0].frame = 0;
    t.keys[1].frame = length / 2;
  }
  return m;
}

class MoviePlayerTest : public ::testing::Test {
 protected:
  // Things a program made before the movie: the movie must leave them be.
  void SetUp() override {
    // Records the counts after taking the program's own slots, so ExpectBackToBefore can check
    // both the counts and that these exact slots are still held.
    for (int i = 0; i < 3; ++i) host.ObjectCreate();
    host.ModelReserve();
    objects_before = host.ObjectsInUse();
    models_before = host.ModelsHeld();
  }
  void Passes(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      // Each pass is followed by the purge, as in the main loop, so models the movie deleted are
      // free before the next pass.
      player.MovieUpdate();
      host.Purge();
    }
  }
  void ExpectBackToBefore() {
    // Purges first, so models deleted by the last call count as returned.
    host.Purge();
    EXPECT_EQ(host.ObjectsInUse(), objects_before);
    EXPECT_EQ(host.ModelsHeld(), models_before);
    EXPECT_TRUE(host.objects[0] && host.objects[1] && host.objects[2]);
    EXPECT_EQ(host.models[0], 1);
  }

  FakeHost host;
  // The player keeps pointers to host and movie, so both are declared before it and live as long
  // as the fixture.
  KXL::Movie movie = KXL::MovieUnloaded();
  MoviePlayer player{&host, &movie};
  int32_t objects_before = 0, models_before = 0;
};

TEST_F(MoviePlayerTest, EveryKindPlaysToIdleAndGivesBackItsSlots) {
  host.files["a.KXV"] = kxtest::KxvFile(ShortMovie(20));
  player.MovieLoad("a.KXV");
  ASSERT_EQ(player.State(), kMoviePlaying);
  EXPECT_EQ(host.logs.front(), "MovieLoad a.KXV");
  EXPECT_EQ(host.models_loaded, std::vector<std::string>{"file4.dat"});
  EXPECT_EQ(player.ImageTexture(0), 100);
  // The working directory ends in the last track's folder that has one.
  EXPECT_EQ(host.dirs.back(), "folder11");
  // Passes 1 to 19 apply frames 1 to 19. The 20th reaches the end and, with no next movie, returns
  // to idle.
  Passes(19);
  EXPECT_EQ(player.State(), kMoviePlaying);
  EXPECT_TRUE(host.bone_meshes_hidden.empty());
  Passes(1);
  EXPECT_EQ(player.State(), kMovieIdle);
  EXPECT_EQ(player.Get().Loaded, 0);
  // The bone meshes it loaded stay in their slots, no longer drawn.
  ASSERT_FALSE(host.bone_meshes_loaded.empty());
  EXPECT_EQ(host.bone_meshes_hidden, host.bone_meshes_loaded);
  // The camera and the effects were driven once on each of the twenty passes.
  EXPECT_EQ(host.camera_applied, 20);
  EXPECT_EQ(host.effects_advanced, 20);
  // Sound track (keys at frames 0 and 10): key 0 is current from frame 1 on,
  // as before the first pass, so only the change to key 1 plays.
  EXPECT_EQ(host.sounds_played, (std::vector<int32_t>{2}));
  // Two effect tracks start an instance at their second key's frame.
  EXPECT_EQ(host.effects_started.size(), 2u);
  // Once everything is given back, further passes drive nothing.
  ExpectBackToBefore();
  Passes(5);
  EXPECT_EQ(host.camera_applied, 20);
}

TEST_F(MoviePlayerTest, MovieChainingToItselfReplaysWithoutGrowing) {
  // The 4-frame movie names itself as its next movie, so every fourth pass reloads it.
  kxtest::KxvMovie m = ShortMovie(4);
  m.next_movie = "self.KXV";
  host.files["self.KXV"] = kxtest::KxvFile(m);
  player.MovieLoad("self.KXV");
  Passes(4);
  // The counts after the first chain are the baseline, and each later round must match them, so
  // every reload gives back what the previous play took.
  const int32_t objects = host.ObjectsInUse(), models = host.ModelsHeld();
  for (int round = 0; round < 10; ++round) {
    Passes(4);
    EXPECT_EQ(player.State(), kMoviePlaying);
    EXPECT_EQ(host.ObjectsInUse(), objects);
    EXPECT_EQ(host.ModelsHeld(), models);
  }
  // One load per pass at most: the start and eleven ends.
  EXPECT_EQ(host.LogsContaining("MovieLoad self.KXV"), 12);
  player.MovieClear();
  ExpectBackToBefore();
}

TEST_F(MoviePlayerTest, MovieChainingToAMissingFileStopsInTheOpenFailedState) {
  kxtest::KxvMovie m = ShortMovie(3);
  m.next_movie = "gone.KXV";
  host.files["a.KXV"] = kxtest::KxvFile(m);
  player.MovieLoad("a.KXV");
  // The third pass ends the movie and chains to a file that is not in the map. This leaves the
  // player in OpenFailed, and later passes drive nothing.
  Passes(3);
  EXPECT_EQ(player.State(), kMovieOpenFailed);
  // The failed open is logged exactly once.
  EXPECT_EQ(host.LogsContaining("gone.KXV を開くことができませんでした。"), 1);
  const int32_t camera = host.camera_applied;
  Passes(10);
  EXPECT_EQ(host.camera_applied, camera);
  player.MovieClear();
  EXPECT_EQ(player.State(), kMovieIdle);
  ExpectBackToBefore();
}

TEST_F(MoviePlayerTest, LoadAndClearFromInsideTheModelWaitAreRefused) {
  host.files["a.KXV"] = kxtest::KxvFile(ShortMovie(10));
  host.files["b.KXV"] = kxtest::KxvFile(ShortMovie(30));
  // While a.KXV's model is loading, the hook calls load, clear, new and update. The log counts
  // expect one refused load and two refused clears among these calls.
  host.during_model_wait = [&] {
    player.MovieLoad("b.KXV");
    player.MovieClear();
    player.MovieNew();
    player.MovieUpdate();
  };
  player.MovieLoad("a.KXV");
  // Only a.KXV's model is loaded, and the player keeps a.KXV playing.
  EXPECT_EQ(host.models_loaded.size(), 1u);
  EXPECT_EQ(host.LogsContaining("ムービーの読み込み中なので、読み込みません。"), 1);
  EXPECT_EQ(host.LogsContaining("ムービーの読み込み中なので、消去しません。"), 2);
  EXPECT_EQ(player.Get().FileName, "a.KXV");
  EXPECT_EQ(player.State(), kMoviePlaying);
  host.during_model_wait = nullptr;
  Passes(10);
  EXPECT_EQ(player.State(), kMovieIdle);
  ExpectBackToBefore();
}

TEST_F(MoviePlayerTest, RefusedFilesLeaveTheIdleNewMovieAndOneLine) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t messages, logs;  // besides "MovieLoad %s"
  };
  kxtest::KxvMovie many = ShortMovie(10);
  kxtest::Bytes good = kxtest::KxvFile(many);
  // old has an earlier version and wrong has a different magic. Both come from the same good
  // movie.
  kxtest::KxvMovie old = many;
  old.version = 2003000;
  kxtest::KxvMovie wrong = many;
  wrong.magic = "KXA";
  std::vector<kxtest::KxvField> fields;
  // The writer reports each field's offset, so track 3's key count can be overwritten with 17 in
  // place.
  kxtest::Bytes bad = kxtest::KxvFile(many, &fields);
  for (const kxtest::KxvField& f : fields) {
    if (f.name == "track 3 key count") {
      const int32_t v = 17;
      std::memcpy(&bad[f.offset], &v, 4);
    }
  }
  // Version and magic failures give a message and no extra log line. The 17-key file and the
  // half-length file give one extra log line and no message.
  const Case cases[] = {
      {"too old", kxtest::KxvFile(old), 1, 0},
      {"wrong kind", kxtest::KxvFile(wrong), 1, 0},
      {"17 keys", bad, 0, 1},
      {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)), 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.files["x.KXV"] = c.bytes;
    host.logs.clear();
    host.messages.clear();
    player.MovieLoad("x.KXV");
    EXPECT_EQ(player.State(), kMovieIdle);
    EXPECT_EQ(player.Get().Loaded, 0);
    // After a refusal the movie is the new idle one with two tracks, and no model is loaded.
    EXPECT_EQ(player.Get().Tracks.size(), 2u);
    EXPECT_EQ(int32_t(host.messages.size()), c.messages);
    EXPECT_EQ(int32_t(host.logs.size()), 1 + c.logs);
    EXPECT_TRUE(host.models_loaded.empty());
    player.MovieClear();
    ExpectBackToBefore();
  }
}

TEST_F(MoviePlayerTest, EffectInstancesAreNotTakenForObjectsAndFollowDeletions) {
  kxtest::KxvMovie m = ShortMovie(10);
  host.files["a.KXV"] = kxtest::KxvFile(m);
  player.MovieLoad("a.KXV");
  // Instances 0 and 1 were made by the load for tracks 10 and 11; objects
  // 0 and 1 belong to the program and must survive the clear.
  EXPECT_EQ(player.Get().Tracks[10].Instance, 0);
  EXPECT_EQ(player.Get().Tracks[11].Instance, 1);
  // Deleting instance 0 sets track 10's instance to -1 and moves track 11's instance down from 1
  // to 0.
  player.InstanceDeleted(0);
  EXPECT_EQ(player.Get().Tracks[10].Instance, -1);
  EXPECT_EQ(player.Get().Tracks[11].Instance, 0);
  player.MovieClear();
  ExpectBackToBefore();
}

TEST_F(MoviePlayerTest, AShorterMovieAfterALongerOneLeavesNoStaleTrack) {
  // A hand-built one-track camera movie loaded over the every-kind movie must give TrackCount 1
  // and play to idle without driving the old tracks.
  kxtest::KxvMovie one;
  one.length = 5;
  kxtest::KxvTrack camera;
  camera.kind = kMovieCamera;
  camera.keys.resize(1);
  one.tracks.push_back(camera);
  host.files["long.KXV"] = kxtest::KxvFile(ShortMovie(5));
  host.files["one.KXV"] = kxtest::KxvFile(one);
  player.MovieLoad("long.KXV");
  player.MovieLoad("one.KXV");
  EXPECT_EQ(player.Get().TrackCount, 1);
  Passes(5);
  EXPECT_EQ(player.State(), kMovieIdle);
  ExpectBackToBefore();
  player.MovieClear();  // a second clear gives nothing back twice
  ExpectBackToBefore();
}

}  // namespace
}  // namespace KXL
