// The movie's host over the library: files through the one file reader, the
// working directory through DirSet, 2D objects, bone meshes and effects
// through the scene's tables, sounds, music, the camera and the log through
// KX, models and 3D objects through the model store and the scene's object
// table.
#include "movie/movie_scene.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <string>

#include "anim2d/anim2d_scene.h"
#include "anim2d/bone_mesh_records.h"
#include "movie/movie_frame.h"
#include "anim2d/obj2_records.h"
#include "core/system/file_bytes.h"
#include "models/model_store.h"
#include "models/objects.h"
#include "kxlib/kx.h"
#include "kxlib/object2d.h"
#include "movie/movie_overlay.h"
#include "render/overlay_2d.h"
#include "render/text_queue.h"

namespace KXL {

namespace {

class LibMovieHost : public MovieHost {
 public:
  bool FileRead(const std::string& name, std::vector<uint8_t>* bytes) override {
    return FileBytesRead(name.c_str(), bytes) == KXL::FileRead::Ok;
  }
  void DirSetData() override { KX.DirSet(KX.DataFolder); }
  void DirSet(const std::string& folder) override { KX.DirSet(folder.c_str()); }
  void Log(const std::string& line) override { KX.LogPrint("%s", line.c_str()); }
  void Message(const std::string& text) override { KX.MessageShow(text.c_str()); }
  void FrameTimerReset() override { KX.FrameTimerReset(); }

  int32_t ObjectCreate() override { return SceneObjects().Create(); }
  void ObjectRelease(int32_t object) override { SceneObjects().Delete(object); }
  void ObjectModelSet(int32_t object, int32_t model) override {
    if (OBJECT* o = SceneObjects().Get(object)) {
      o->ModelId = model;
      o->MovieMember = 1;
    }
  }
  void ObjectPlace(int32_t object, const Vec3& p, const Vec3& r, const Vec3& s) override {
    OBJECT* o = SceneObjects().Get(object);
    KXL::ObjectPosSet(o, p);
    KXL::ObjectRotSet(o, r);
    KXL::ObjectScaleSet(o, s);
  }
  int32_t ModelReserve() override { return ModelSlotReserve(); }
  void ModelDelete(int32_t model) override { KXL::ModelDelete(model); }
  int32_t ModelLoad(const std::string& file) override { return KX.ModelLoad(file.c_str()); }
  void ModelSetup(int32_t model, int32_t shadow) override {
    if (ModelData* m = ModelGet(model)) {
      m->Animated = 1;
      m->ShadowKind = shadow;
    }
  }
  bool ModelApply(int32_t model, int32_t frame, int32_t motion, uint8_t shown) override {
    ModelData* m = ModelGet(model);
    if (!m) return false;
    m->Frame = frame;
    if (m->CurrentMotion != motion) ModelMotionSet(m, motion);
    m->Visible = shown;
    return true;
  }
  std::vector<int32_t> ModelMotionFrames(int32_t model) override {
    std::vector<int32_t> frames;
    if (const ModelData* m = ModelGet(model)) {
      for (const ModelMotion& motion : m->Motions) frames.push_back(motion.Frames);
    }
    return frames;
  }

  // Texture slots and effect data live as long as the program, so a movie
  // that is loaded again (a chain to itself, Z pressed twice) takes the ones
  // its files gave before instead of adding new ones on every load.
  int32_t ImageLoad(int32_t track, const std::string& file) override {
    if (track < 0 || track >= int32_t(std::size(KX.TextureIdTable))) return -1;
    const std::string path = FullPath(file);
    auto known = images_.find(path);
    if (known != images_.end()) return KX.TextureIdTable[track] = known->second;
    const int32_t id = KX.TextureIdTable[track].TextureSlotLoad(file.c_str());
    if (id >= 0 && !path.empty()) images_[path] = id;
    return id;
  }
  void Obj2Apply(int32_t id, int32_t frame, float x, float y) override {
    Obj2Data* obj = KX.Obj2_Get(id);
    if (!obj || !obj->InUse) return;
    obj->Frame = frame;
    Obj2_PosSet(obj, x, y);
  }
  bool BoneMeshLoad(int32_t slot, const std::string& file) override {
    return KX.KXB_Load(slot, file.c_str()) == 1;
  }
  void BoneMeshHide(int32_t slot) override { BoneMeshes().Hide(slot); }
  void BoneMeshApply(int32_t slot, int32_t frame, const MovieTrackValues& v) override {
    BoneMesh2D* mesh = BoneMeshes().Mesh(slot);
    if (!mesh) return;
    mesh->Frame = frame;
    KXB_PosSet(mesh, v.Position.x, v.Position.y);
    KXB_RotSet(mesh, v.Rotation.z);
    KXB_ScaleSet(mesh, v.Scale.x, v.Scale.y);
  }
  std::vector<int32_t> BoneMeshMotionFrames(int32_t slot) override {
    std::vector<int32_t> frames;
    const BoneMesh2D* mesh = BoneMeshes().Mesh(slot);
    if (!mesh) return frames;
    const int32_t count = std::clamp(mesh->MotionCount, int32_t(0), kKxbMotionMax);
    for (int32_t m = 0; m < count; ++m) frames.push_back(mesh->Motions[m].FrameCount);
    return frames;
  }

  int32_t EffectLoad(const std::string& file, int32_t* data, int32_t* instance) override {
    EffectStore& effects = Effects();
    const std::string path = FullPath(std::string(KX.DataFolder) + "\\" + file);
    auto known = effects_.find(path);
    int32_t result = 0;
    if (known != effects_.end()) {
      *data = known->second.first;
      result = known->second.second;
    } else {
      *data = KX.Effect.DataCreate();
    }
    *instance = effects.InstanceCreate(0);
    if (EffectInstance* created = effects.InstanceGet(*instance)) created->DataId = *data;
    if (known == effects_.end()) {
      result = KX.KXE_Load(*data, KX.DataFolder, file.c_str());
      if (!path.empty()) effects_[path] = {*data, result};
    }
    effects.InstanceSetup(*instance);
    InstanceObjectsAdopt(*instance);
    return result;
  }
  int32_t EffectStart(int32_t data) override {
    EffectStore& effects = Effects();
    const int32_t id = effects.InstanceCreate(0);
    if (EffectInstance* created = effects.InstanceGet(id)) created->DataId = data;
    effects.InstanceSetup(id);
    InstanceObjectsAdopt(id);
    return id;
  }
  void EffectPlace(int32_t instance, const Vec3& position) override {
    if (EffectInstance* placed = Effects().InstanceGet(instance)) placed->Position = position;
  }
  void EffectsAdvance() override {
    KX.Effect.InstanceUpdateAll(1.0f);
    KX.Effect.ParticlesUpdate(1.0f);
  }

  void SoundLoad(int32_t slot, const std::string& file) override { KX.SoundLoad(slot, file.c_str()); }
  void SoundPlay(int32_t slot) override { KX.SoundPlay(slot); }
  void MediaPlay(const std::string& file) override { KX.MediaPlay(file.c_str(), 0); }
  void CameraApply(const MovieTrackValues& values) override {
    Vec3 eye, target;
    if (!MovieCameraView(values, LayoutNow(), &eye, &target)) return;
    KX.CameraPosSet(eye.x, eye.y, eye.z);
    KX.CameraTargetSet(target.x, target.y, target.z);
  }

 private:
  // The 3D objects of the model parts of an instance the movie started
  // belong to the movie, so that they show while it plays (they start
  // hidden, as every effect's do, until the render lists place them).
  static void InstanceObjectsAdopt(int32_t instance) {
    for (int32_t id : Effects().InstanceObjects(instance)) {
      if (OBJECT* object = SceneObjects().Get(id)) object->MovieMember = 1;
    }
  }
  // The current screen-layout entry (group and index held inside the table).
  static MovieViewLayout LayoutNow() {
    const int32_t group = std::clamp(KX.ScreenLayoutGroup, int32_t(0), kScreenLayoutGroups - 1);
    const int32_t index = std::clamp(KX.ScreenLayoutIndex, int32_t(0), kScreenLayoutEntries - 1);
    const ScreenLayoutEntry& e = KX.ScreenLayout[group][index];
    MovieViewLayout layout;
    layout.Mode = e.ViewMode;
    layout.PanX = e.PanX;
    layout.PanY = e.PanY;
    layout.PanZ = e.PanZ;
    layout.Zoom = e.Zoom;
    return layout;
  }
  // The full path of a file of the working directory ("" when it does not
  // fit), naming a file whatever directory it was named from.
  static std::string FullPath(const std::string& file) {
    char path[MAX_PATH];
    const DWORD length = GetFullPathNameA(file.c_str(), sizeof path, path, nullptr);
    return length > 0 && length < sizeof path ? path : "";
  }

  std::map<std::string, int32_t> images_;
  std::map<std::string, std::pair<int32_t, int32_t>> effects_;  // data id, load result
};

// The player once SceneMovie has made it: what each frame asks of the movie,
// and the Scene's teardown, make none.
MoviePlayer* g_player = nullptr;

// The library's one movie record. It exists before the player, so that a
// game asking about the movie is spared the player and its host, and a
// reference it keeps from then on shows the movie the player makes later.
Movie& SceneMovieRecord() {
  static Movie* const movie = new Movie(MovieUnloaded());
  return *movie;
}

}  // namespace

const Movie* ScreenTextMovie = nullptr;

MoviePlayer& SceneMovie() {
  static MoviePlayer* const player = g_player = new MoviePlayer(new LibMovieHost(), &SceneMovieRecord());
  return *player;
}

MoviePlayer* SceneMovieMade() { return g_player; }

void SceneMovieFree() {
  if (g_player) g_player->MovieClear();
}

int32_t MovieImageTexture(int32_t track) { return SceneMovie().ImageTexture(track); }

bool MoviePlaying() { return g_player && g_player->Get().State == kMoviePlaying; }

void MovieImagesDraw() {
  if (!g_player) return;
  std::vector<OverlayQuad> quads;
  MovieImageQuadsBuild(g_player->Get(), MovieImageTexture, TextureTableLookup, &quads);
  OverlayQuadsDraw(quads);
}

bool MovieSubtitlesGet(std::vector<const char*>* lines) {
  const Movie* movie = ScreenTextMovie;
  if (!movie || !(movie->Loaded == 1 || KX.ScreenLayoutKind == 23)) return false;
  const char* texts[kMovieEntryMax];
  for (int32_t i = 0; i < kMovieEntryMax; ++i) texts[i] = movie->Subtitles[size_t(i)].c_str();
  for (const MovieTrack& track : movie->Tracks) {
    if (track.Kind != kMovieSubtitle || track.Keys.empty()) continue;
    const int32_t key = track.CurrentKey;
    // A number outside the movie's texts names no subtitle: nothing is drawn.
    lines->push_back(key >= 0 && key < int32_t(track.Keys.size())
                         ? SubtitleTextGet(texts, kMovieEntryMax, track.Keys[size_t(key)].Parameter)
                         : nullptr);
  }
  return true;
}

void SceneMovieInstanceDeleted(int32_t deleted) {
  if (g_player) g_player->InstanceDeleted(deleted);
}

// The text pass draws the subtitles of the library's movie from its first
// load or renewal on.
void MovieApi::MovieNew() {
  ScreenTextMovie = &SceneMovie().Get();
  SceneMovie().MovieNew();
}
void MovieApi::MovieClear() {
  if (g_player) g_player->MovieClear();  // no player holds nothing to clear
}
void MovieApi::MovieLoad(const char* file) {
  ScreenTextMovie = &SceneMovie().Get();
  SceneMovie().MovieLoad(file ? file : "");
}
void MovieApi::MovieUpdate() {
  if (g_player) g_player->MovieUpdate();
}
int32_t MovieApi::MovieStateGet() const { return SceneMovieRecord().State; }
const Movie& MovieApi::MovieGet() const { return SceneMovieRecord(); }

}  // namespace KXL
