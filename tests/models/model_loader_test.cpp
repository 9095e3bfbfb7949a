// The load road end to end under Wine: files written by the KXP writer are
// loaded through the library's own loader thread while the test thread
// waits and pumps messages, as a program does. Where a test must change a
// file between the request and the read, it holds the LibraryLock while it
// queues the request: the loader cannot look its model up, and so cannot
// read, before the test lets go.
#include "models/model_loader.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/lib_wiring.h"
#include "core/display/app_window.h"
#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "core/system/platform_seams.h"
#include "kxlib/kx.h"
#include "models/kxp_reader.h"
#include "models/model_store.h"
#include "render/scene_render.h"
#include "support/child_test.h"
#include "support/d3d_fixture.h"
#include "support/image_fixtures.h"
#include "support/kxp_writer.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/test_hooks.h"

namespace KXL {
namespace {

using kxtest::Bytes;

// Ends the process when a test body does not finish in time, so that a hang
// fails at once instead of at the CTest time-out.
class Watchdog {
 public:
  explicit Watchdog(DWORD ms) : done_(CreateEventA(nullptr, TRUE, FALSE, nullptr)), ms_(ms) {
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  ~Watchdog() {
    SetEvent(done_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(done_);
  }

 private:
  static DWORD WINAPI Run(void* p) {
    auto* self = static_cast<Watchdog*>(p);
    if (WaitForSingleObject(self->done_, self->ms_) == WAIT_TIMEOUT) {
      std::fprintf(stderr, "watchdog: the test hung\n");
      std::fflush(stderr);
      TerminateProcess(GetCurrentProcess(), 3);
    }
    return 0;
  }
  HANDLE done_;
  DWORD ms_;
  HANDLE thread_;
};

void DrainMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// A model is loaded, or given up, a moment before its request leaves the
// queue; until then the purge between frames frees nothing.
void LoaderIdleWait() {
  // The loader's log lines are sent to this thread's log window: they are
  // let through, posted messages stay queued.
  MSG msg;
  while (DataLoaderGet()->QueueLength() > 0) {
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    Sleep(1);
  }
}
void PurgeNow() {
  LoaderIdleWait();
  ModelPurge();
}

// Models present (neither purged nor never made).
int LiveModels() {
  int n = 0;
  for (int32_t i = 0; i < ModelCount(); ++i) n += ModelGet(i) != nullptr;
  return n;
}

std::string Cwd() {
  char cwd[MAX_PATH];
  GetCurrentDirectoryA(sizeof cwd, cwd);
  return cwd;
}

// A triangle and a quad over two of three materials, two bones, one motion.
kxtest::KxpModel SmallModel(int32_t version) {
  kxtest::KxpModel m;
  m.version = version;
  m.positions = {{-1, 0, 2}, {3, 0, 2}, {0, 4, 2}, {10, 10, -5}, {12, 10, -5}, {12, 11, -5}, {10, 11, -5}};
  m.normals = {{0, 0, 1}};
  m.colors = {{255, 255, 255, 255}};
  m.uvs = {{0, 0}};
  m.faces.resize(2);
  for (int k = 0; k < 3; ++k) m.faces[0].corners.push_back({k, 0, 0, 0});
  for (int k = 3; k < 7; ++k) m.faces[1].corners.push_back({k, 0, 0, 0});
  m.faces[0].material = 0;
  m.faces[1].material = 2;
  m.textures = {{0, ""}};
  m.materials.resize(3);
  m.materials[0].name = "body";
  m.motions.resize(1);
  m.bones.resize(2);
  m.bones[1].parent = 0;
  m.bones[1].position = {0, 1, 0};
  return m;
}

class ModelLoaderTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The window asks the app layer whether it may close, which asks the
    // loader.
    LibWire();
    KX.LogWindowCreate();
    char name[64];
    std::snprintf(name, sizeof name, "loader_tmp_%lu", GetCurrentProcessId());
    folder_ = name;
    CreateDirectoryA(folder_.c_str(), nullptr);
  }
  static void TearDownTestSuite() {
    // Whatever a test left (a locked file is closed by then).
    kxtest::FolderRemove(folder_);
  }
  void SetUp() override {
    kxtest::ResetHooks();
    DrainMessages();
    AppActive = 1;
    ASSERT_TRUE(DataLoaderGet());
    ASSERT_EQ(DataLoaderGet()->State(), 1);
  }
  void TearDown() override {
    kxtest::ResetHooks();
    AppActive = 1;
    DrainMessages();
    PurgeNow();
  }
  // The name below the working directory (what ModelLoad takes) of a file
  // written with `bytes`.
  static std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string rel = folder_ + "\\" + name;
    EXPECT_TRUE(kxtest::FileWrite(rel.c_str(), bytes));
    return rel;
  }
  static std::string folder_;
  kxtest::Capture capture_;
  Watchdog watchdog_{30000};
};
std::string ModelLoaderTest::folder_;

TEST_F(ModelLoaderTest, LoadsAKxpModelThatTheNextMainLoopPassMakesReady) {
  const std::string file = Write("small.kxp", kxtest::KxpFile(SmallModel(2009000)));
  const int32_t id = KX.ModelLoad(file.c_str());
  ASSERT_GE(id, 0);
  ModelData* m = ModelGet(id);
  ASSERT_TRUE(m);
  EXPECT_TRUE(ModelLoadedCheck(id));
  EXPECT_EQ(m->Id, id);
  EXPECT_EQ(m->PositionCount, 7);
  EXPECT_EQ(m->MaterialCount, 3);
  EXPECT_STREQ(m->Materials[0].Name, "body");
  const std::string path = Cwd() + "\\" + file;
  EXPECT_EQ(std::string(m->FileName), path);
  EXPECT_EQ(std::string(m->Path), path);
  EXPECT_EQ(std::string(m->Folder), Cwd());
  // Bounds of the positions, and of each material's faces.
  EXPECT_EQ(m->BoundsMin.x, -1.0f);
  EXPECT_EQ(m->BoundsMin.z, -5.0f);
  EXPECT_EQ(m->BoundsMax.y, 11.0f);
  EXPECT_EQ(m->Materials[0].Centre.x, 1.0f);
  EXPECT_EQ(m->Materials[0].Centre.y, 2.0f);
  EXPECT_EQ(m->Materials[2].Centre.x, 11.0f);
  EXPECT_EQ(m->Materials[2].Centre.y, 10.5f);
  // A material no face uses keeps the sentinel bounds and centre 0.
  EXPECT_EQ(m->Materials[1].BoundsMin.x, 99999.0f);
  EXPECT_EQ(m->Materials[1].BoundsMax.x, -99999.0f);
  EXPECT_EQ(m->Materials[1].Centre.x, 0.0f);
  // Motion 0 started at once, in blend mode; the companion is sized.
  RenderCompanion* c = RenderCompanionGet(id);
  ASSERT_TRUE(c);
  EXPECT_EQ(m->CurrentMotion, 0);
  EXPECT_EQ(m->Animated, 1);
  EXPECT_EQ(c->Pose.Blend.Blending, 1);
  EXPECT_EQ(c->Built, 1);
  EXPECT_EQ(c->Pose.Bones.size(), 2u);
  EXPECT_EQ(c->Pose.Bones[1].Bind.m[3][1], 1.0f);  // bone 1's bind offset
  EXPECT_TRUE(capture_.Lines().empty());
  EXPECT_TRUE(capture_.Boxes().empty());

  // Not ready until a main-loop pass has polled it.
  EXPECT_FALSE(ModelReadyCheck(m));
  static bool ready_in_update;
  static int32_t watched;
  ready_in_update = false;
  watched = id;
  kxtest::CurrentHooks().update = [] {
    ready_in_update = ModelReadyCheck(ModelGet(watched));
    PostQuitMessage(0);
  };
  Scene.V_Sync = 0;  // one update per pass, whatever the clock says
  KX.MainLoop();
  EXPECT_TRUE(ready_in_update);
  EXPECT_TRUE(ModelReadyCheck(m));
  // The same pass advanced its clock by one step (V-sync off: 1.0).
  EXPECT_EQ(m->Frame, 1);

  // A pass with no load queued frees what was marked; the id is kept.
  const int32_t count = ModelCount();
  ModelDelete(id);
  LoaderIdleWait();
  kxtest::CurrentHooks().update = [] { PostQuitMessage(0); };
  KX.MainLoop();
  Scene.V_Sync = 1;
  EXPECT_EQ(ModelGet(id), nullptr);
  EXPECT_EQ(ModelCount(), count);
}

// p x M for a row vector p, in double precision.
struct D3 {
  double x, y, z;
};
D3 Apply(const Mat4& m, D3 p) {
  return D3{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}
// conj(q) v q: the library's matrices turn row vectors by the inverse of a
// quaternion's rotation.
D3 Turn(double qx, double qy, double qz, double qw, D3 v) {
  auto mul = [](const double a[4], const double b[4], double out[4]) {
    out[0] = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    out[1] = a[3] * b[1] + a[1] * b[3] + a[2] * b[0] - a[0] * b[2];
    out[2] = a[3] * b[2] + a[2] * b[3] + a[0] * b[1] - a[1] * b[0];
    out[3] = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
  };
  const double c[4] = {-qx, -qy, -qz, qw}, pv[4] = {v.x, v.y, v.z, 0}, q[4] = {qx, qy, qz, qw};
  double t[4], r[4];
  mul(c, pv, t);
  mul(t, q, r);
  return D3{r[0], r[1], r[2]};
}

// Bone 1 hangs one unit above the root and holds a turn of 120 degrees about
// (0.6, 0.8, 0) on every key, so its pose is that turn at any frame.
const double kHalfTurn = 120.0 * 3.14159265358979323846 / 360.0;
const double kTurn[4] = {0.6 * std::sin(kHalfTurn), 0.8 * std::sin(kHalfTurn), 0, std::cos(kHalfTurn)};
kxtest::KxpModel TurnedModel() {
  kxtest::KxpModel model = SmallModel(2009000);
  const kxtest::F4 turn = {float(kTurn[0]), float(kTurn[1]), float(kTurn[2]), float(kTurn[3])};
  model.motions[0].frames = 60;
  model.bones[0].keys = {{kxtest::KxpKey{}}};
  model.bones[1].keys = {{{0, {0, 0, 0}, turn, {1, 1, 1}}, {30, {0, 0, 0}, turn, {1, 1, 1}},
                          {59, {0, 0, 0}, turn, {1, 1, 1}}}};
  return model;
}

// The pose matrices of TurnedModel's two bones.
void ExpectTurned(const RenderCompanion& c) {
  ASSERT_EQ(c.Pose.Bones.size(), 2u);
  for (const D3 p : {D3{1, 0, 0}, D3{0.5, -1.5, 2}, D3{0, 0, 0}}) {
    const D3 got = Apply(c.Pose.Bones[1].Pose, p);
    const D3 turned = Turn(kTurn[0], kTurn[1], kTurn[2], kTurn[3], p);
    EXPECT_NEAR(got.x, turned.x, 1e-5);
    EXPECT_NEAR(got.y, turned.y + 1.0, 1e-5);
    EXPECT_NEAR(got.z, turned.z, 1e-5);
    // The root stays where it is.
    const D3 root = Apply(c.Pose.Bones[0].Pose, p);
    EXPECT_NEAR(root.x, p.x, 1e-6);
    EXPECT_NEAR(root.y, p.y, 1e-6);
    EXPECT_NEAR(root.z, p.z, 1e-6);
  }
}

TEST_F(ModelLoaderTest, AnAnimatedModelIsPosedByTheMainLoop) {
  const std::string file = Write("posed.kxp", kxtest::KxpFile(TurnedModel()));
  const int32_t id = KX.ModelLoad(file.c_str());
  ASSERT_GE(id, 0);
  static int passes;
  passes = 0;
  kxtest::CurrentHooks().update = [] {
    if (++passes == 3) PostQuitMessage(0);
  };
  Scene.V_Sync = 0;
  KX.MainLoop();
  Scene.V_Sync = 1;
  const ModelData* m = ModelGet(id);
  EXPECT_EQ(m->Frame, 3);  // ready from the first pass on, one frame a pass
  const RenderCompanion* c = RenderCompanionGet(id);
  ExpectTurned(*c);
  EXPECT_EQ(c->Pose.Bones[1].Bind.m[3][1], 1.0f);
  ModelDelete(id);
}

TEST_F(ModelLoaderTest, MissingFileReturnsMinusOneAndLeavesNoSlotTaken) {
  const int live = LiveModels();
  EXPECT_EQ(KX.ModelLoad((folder_ + "\\nothing.kxp").c_str()), -1);
  EXPECT_EQ(KX.ModelLoadDir(nullptr, nullptr), -1);
  EXPECT_TRUE(capture_.Boxes().empty());
  // The load road itself, given no name, says so.
  EXPECT_EQ(ModelFileLoad(-1, ""), -1);
  ASSERT_EQ(capture_.Boxes().size(), 1u);
  EXPECT_EQ(capture_.Boxes()[0].text, "ファイル名が指定されていません。");
  PurgeNow();
  EXPECT_EQ(LiveModels(), live);
  EXPECT_TRUE(capture_.Lines().empty());
}

TEST_F(ModelLoaderTest, ExtensionsPickTheirReaderIgnoringCase) {
  const Bytes kxp = kxtest::KxpFile(SmallModel(2008000));
  for (const char* name : {"upper.KXP", "mixed.KxP", "lower.kxp", "ケルバン.KXP"}) {
    SCOPED_TRACE(name);
    const std::string file = Write(name, kxp);
    const int32_t id = KX.ModelLoad(file.c_str());
    ASSERT_GE(id, 0);
    EXPECT_EQ(ModelGet(id)->PositionCount, 7);
    EXPECT_EQ(ModelGet(id)->Version, 2008000);
    EXPECT_EQ(std::string(ModelGet(id)->FileName), Cwd() + "\\" + file);
    ModelDelete(id);
  }
  // No reader: the model ends loaded with the values of a new model.
  const std::string other = Write("small.abc", kxp);
  const int32_t id = KX.ModelLoad(other.c_str());
  ASSERT_GE(id, 0);
  const ModelData* m = ModelGet(id);
  EXPECT_TRUE(ModelLoadedCheck(id));
  EXPECT_EQ(m->PositionCount, 0);
  EXPECT_EQ(m->MaterialCount, 1);
  EXPECT_STREQ(m->Materials[0].Name, "グループ");
  EXPECT_EQ(m->BoneCount, 2);
  EXPECT_EQ(m->BoundsMin.x, 99999.0f);
  EXPECT_TRUE(capture_.Lines().empty());
  EXPECT_TRUE(capture_.Boxes().empty());
  ModelDelete(id);
}

TEST_F(ModelLoaderTest, RegisteredReaderServesItsExtension) {
  static int calls;
  static int32_t seen_version;
  calls = 0;
  ASSERT_TRUE(ModelReaderRegister("Zq", [](int32_t id, const ModelFile& f) {
    ++calls;
    seen_version = f.Version;
    ModelGet(id)->Subdivision = 9;
    return true;
  }));
  EXPECT_FALSE(ModelReaderRegister("", nullptr));
  EXPECT_FALSE(ModelReaderRegister("toolongext", [](int32_t, const ModelFile&) { return true; }));
  const std::string file = Write("r.zQ", kxtest::KxpFile(SmallModel(2005000)));
  const int32_t id = KX.ModelLoad(file.c_str());
  ASSERT_GE(id, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen_version, 2005000);
  EXPECT_EQ(ModelGet(id)->Subdivision, 9);
  ModelDelete(id);
}

TEST_F(ModelLoaderTest, RefusedAndDamagedFilesShowTheirTextsAndStillLoad) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* box;   // with the path
    const char* line;  // with the path
  };
  Bytes truncated = kxtest::KxpFile(SmallModel(2006000));
  truncated.resize(truncated.size() / 2);
  const char* const kDamaged = "%s は壊れているので読み込みませんでした。";
  const std::vector<Case> cases = {
      {"old.kxp", kxtest::KxpFile(SmallModel(2004001)), kKxpTooOldText, nullptr},
      {"new.kxp", kxtest::KxpFile(SmallModel(2009001)), kKxpTooNewText, nullptr},
      // Seven bytes hold a version, 0 here: too old.
      {"zero.kxp", Bytes{'K', 'X', 'P', 0, 0, 0, 0}, kKxpTooOldText, nullptr},
      {"cut.kxp", truncated, nullptr, kDamaged},
      // Too short to hold a version at all: damaged, not old.
      {"empty.kxp", Bytes{}, nullptr, kDamaged},
      {"stub.kxp", Bytes{'K', 'X'}, nullptr, kDamaged},
      {"six.kxp", kxtest::Prefix(kxtest::KxpFile(SmallModel(2009000)), 6), nullptr, kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture_.Clear();
    const std::string file = Write(c.name, c.bytes);
    const int32_t id = KX.ModelLoad(file.c_str());
    ASSERT_GE(id, 0);
    EXPECT_TRUE(ModelLoadedCheck(id));
    EXPECT_EQ(ModelGet(id)->MaterialCount, 1);
    const std::string path = Cwd() + "\\" + file;
    char expected[1024];
    if (c.box) {
      std::snprintf(expected, sizeof expected, c.box, path.c_str());
      ASSERT_EQ(capture_.Boxes().size(), 1u);
      EXPECT_EQ(capture_.Boxes()[0].text, expected);
      EXPECT_EQ(capture_.Boxes()[0].caption, kxtest::kTestCaption);
    } else {
      EXPECT_TRUE(capture_.Boxes().empty());
    }
    if (c.line) {
      std::snprintf(expected, sizeof expected, c.line, path.c_str());
      ASSERT_EQ(capture_.Lines().size(), 1u);
      EXPECT_EQ(capture_.Lines()[0], expected);
    } else {
      EXPECT_TRUE(capture_.Lines().empty());
    }
    ModelDelete(id);
  }
}

// The road's last steps pick the draw type the materials ask for and mark a
// scrolling model animated. The files have no motions, so nothing else
// animates them.
TEST_F(ModelLoaderTest, MaterialsPickTheDrawTypeAndScrollingAnimates) {
  struct Case {
    const char* name;
    uint8_t bump_on;
    int16_t bump_texture;
    uint8_t displacement_on;
    int16_t displacement_texture;
    uint8_t uv_scroll;
    int32_t type;
    uint8_t animated;
  };
  const Case cases[] = {
      {"bump and displacement", 1, 1, 1, 2, 0, VB_TYPE::DISPLACEMENT, 0},
      {"bump", 1, 2, 0, 2, 0, VB_TYPE::BUMPMAP, 0},
      {"displacement", 0, 1, 3, 1, 0, VB_TYPE::DISPLACEMENT, 0},
      {"textures 0", 1, 0, 1, 0, 0, VB_TYPE::INDEX, 0},
      {"scroll mode 2", 0, 0, 0, 0, 2, VB_TYPE::INDEX, 1},
      {"scroll mode 2 with bump and displacement", 1, 1, 1, 2, 2, VB_TYPE::DISPLACEMENT, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kxtest::KxpModel model = SmallModel(2009000);
    model.motions.clear();
    model.textures = {{0, ""}, {0, ""}, {0, ""}};
    // Each asks on a material of its own: any material counts.
    model.materials[0].bump_on = c.bump_on;
    model.materials[0].bump_texture = c.bump_texture;
    model.materials[2].displacement_on = c.displacement_on;
    model.materials[2].displacement_texture = c.displacement_texture;
    model.materials[1].uv_scroll = c.uv_scroll;
    const std::string file = Write("post.kxp", kxtest::KxpFile(model));
    const int32_t id = KX.ModelLoad(file.c_str());
    ASSERT_GE(id, 0);
    const ModelData* m = ModelGet(id);
    EXPECT_EQ(m->VbType, c.type);
    EXPECT_EQ(m->Rebuild, 1);
    EXPECT_EQ(m->Animated, c.animated);
    EXPECT_EQ(m->Materials[1].UvScroll, c.uv_scroll);
    EXPECT_TRUE(m->Motions.empty());
    EXPECT_TRUE(capture_.Lines().empty());
    ModelDelete(id);
  }
}

// Queues a load of `file` with the LibraryLock held, runs `between` while the
// loader cannot read yet, then waits for it.
bool LoadAround(const std::string& file, void (*between)(const std::string&), int32_t* id_out) {
  const int32_t id = ModelSlotReserve();
  *id_out = id;
  EnterCriticalSection(&KX.LibraryLock);
  const bool pushed = DataLoaderGet()->LoadRequestPush(id, Cwd().c_str(), file.c_str(),
                                                       GetCurrentThreadId());
  if (pushed) between(file);
  LeaveCriticalSection(&KX.LibraryLock);
  return pushed && ModelLoadWait(id);
}

TEST_F(ModelLoaderTest, FileGoneOrLockedAtTheReadGivesTheModelUp) {
  struct Case {
    const char* name;
    void (*between)(const std::string&);
  };
  static HANDLE locked = INVALID_HANDLE_VALUE;
  const Case cases[] = {
      {"vanish.kxp", [](const std::string& f) { EXPECT_TRUE(DeleteFileA(f.c_str())); }},
      {"locked.kxp",
       [](const std::string& f) {
         // No sharing at all: the loader's open for reading fails.
         locked = CreateFileA(f.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         EXPECT_NE(locked, INVALID_HANDLE_VALUE);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture_.Clear();
    const std::string file = Write(c.name, kxtest::KxpFile(SmallModel(2009000)));
    int32_t id = -1;
    EXPECT_FALSE(LoadAround(file, c.between, &id));
    if (locked != INVALID_HANDLE_VALUE) {
      CloseHandle(locked);
      locked = INVALID_HANDLE_VALUE;
    }
    const std::string line = Cwd() + "\\" + file + " を開くことができませんでした。";
    ASSERT_EQ(capture_.Lines().size(), 1u);
    EXPECT_EQ(capture_.Lines()[0], line);
    ASSERT_TRUE(ModelGet(id));
    EXPECT_EQ(ModelGet(id)->ReleaseRequested.load(), 1);
    EXPECT_FALSE(ModelLoadedCheck(id));
    PurgeNow();
    EXPECT_EQ(ModelGet(id), nullptr);
    // The freed slot is the next one taken.
    const int32_t again = ModelSlotReserve();
    EXPECT_EQ(again, id);
    ModelDelete(again);
    PurgeNow();
  }
}

// A program lets go of a model whose file then turns out damaged: the reader
// gives the model up and resets it, and the release still happens.
TEST_F(ModelLoaderTest, AModelDeletedWhileItsLoadFailsIsStillFreed) {
  Bytes cut = kxtest::KxpFile(SmallModel(2009000));
  cut.resize(cut.size() / 2);
  std::vector<kxtest::KxpField> fields;
  Bytes negative = kxtest::KxpFile(SmallModel(2009000), &fields);
  kxtest::KxpPatch(&negative, *kxtest::KxpFieldFind(fields, "face count"), -1);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {{"cut_deleted.kxp", cut}, {"negative_deleted.kxp", negative}};
  static int32_t s_id;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture_.Clear();
    const std::string file = Write(c.name, c.bytes);
    // The loader cannot reach the model before the mark is made. The wait
    // ends on the mark or on the load, whichever it sees first.
    LoadAround(file, [](const std::string&) { ModelDelete(s_id); }, &s_id);
    PurgeNow();
    EXPECT_EQ(ModelGet(s_id), nullptr) << "the release was forgotten";
    ASSERT_EQ(capture_.Lines().size(), 1u);
    EXPECT_EQ(capture_.Lines()[0], Cwd() + "\\" + file + " は壊れているので読み込みませんでした。");
  }
}

TEST_F(ModelLoaderTest, PurgeWaitsWhileALoadIsQueued) {
  const std::string file = Write("queued.kxp", kxtest::KxpFile(SmallModel(2009000)));
  const int32_t marked = ModelSlotReserve();
  ModelDelete(marked);
  static int32_t s_marked;
  s_marked = marked;
  int32_t id = -1;
  ASSERT_TRUE(LoadAround(file,
                         [](const std::string&) {
                           ModelPurge();
                           EXPECT_TRUE(ModelGet(s_marked)) << "freed while a load was queued";
                           // A reservation meanwhile skips the marked slot.
                           const int32_t other = ModelSlotReserve();
                           EXPECT_NE(other, s_marked);
                           ModelDelete(other);
                         },
                         &id));
  PurgeNow();
  EXPECT_EQ(ModelGet(marked), nullptr);
  ModelDelete(id);
}

TEST_F(ModelLoaderTest, LoadInsideAFrameRunsOnTheCallingThread) {
  kxtest::D3DFixture fixture;
  ASSERT_TRUE(fixture.Ok());
  PresentParams = fixture.Params();
  static std::string s_file;
  static int32_t s_id;
  s_file = Write("inframe.kxp", kxtest::KxpFile(SmallModel(2009000)));
  s_id = -2;
  kxtest::CurrentHooks().draw = [] { s_id = KX.ModelLoad(s_file.c_str()); };
  SceneRender();  // holds the LibraryLock around UserDraw
  ASSERT_GE(s_id, 0);
  EXPECT_TRUE(ModelLoadedCheck(s_id));
  EXPECT_EQ(ModelGet(s_id)->PositionCount, 7);
  ModelDelete(s_id);
}

TEST_F(ModelLoaderTest, LoadsWhileFramesRender) {
  kxtest::D3DFixture fixture;
  ASSERT_TRUE(fixture.Ok());
  PresentParams = fixture.Params();
  kxtest::KxpModel model = SmallModel(2009000);
  model.textures = {{0, ""}, {1, "frames.kxi"}};
  model.materials[0].texture = 1;
  Write("frames.kxi", kxtest::KxiFile(8, 8, kxtest::TestPicture(8, 8)));
  Write("frames.kxp", kxtest::KxpFile(model));
  // A frame looks at every model, as the render lists do, under the lock.
  static int drawn, ready_seen;
  static int32_t watched;
  drawn = ready_seen = 0;
  watched = -1;
  kxtest::CurrentHooks().draw = [] {
    ++drawn;
    for (int32_t i = 0; i < ModelCount(); ++i) ready_seen += i == watched && ModelReadyCheck(ModelGet(i));
  };
  const int32_t id = ModelLoadRequest((Cwd() + "\\" + folder_).c_str(), "frames.kxp");
  ASSERT_GE(id, 0);
  watched = id;
  int frames = 0;
  while (!ModelLoadedCheck(id)) {
    ASSERT_EQ(ModelGet(id)->ReleaseRequested.load(), 0);
    SceneRender();
    fixture.Device()->Present(nullptr, nullptr, nullptr, nullptr);
    DrainMessages();
    ++frames;
  }
  EXPECT_EQ(drawn, frames);
  EXPECT_NE(RenderCompanionGet(id)->Textures[1], nullptr);
  // Loaded is not ready: no frame so far saw it.
  EXPECT_FALSE(ModelReadyCheck(ModelGet(id)));
  EXPECT_EQ(ready_seen, 0);
  ModelReadinessPoll();
  SceneRender();
  EXPECT_EQ(ready_seen, 1);
  ModelDelete(id);
  PurgeNow();
}

TEST_F(ModelLoaderTest, LoadsWithoutARunningLoaderAndFromAnotherThread) {
  const std::string file = Write("nothread.kxp", kxtest::KxpFile(SmallModel(2009000)));
  // A second start while the thread runs changes nothing.
  DataLoaderGet()->LibDataLoaderStart();
  ASSERT_EQ(capture_.Lines().size(), 1u);
  EXPECT_EQ(capture_.Lines()[0], "*** エラー *** 既にHANDLE作成済み");
  EXPECT_EQ(DataLoaderGet()->State(), 1);
  capture_.Clear();
  DataLoaderGet()->LibDataLoaderStop();
  ASSERT_EQ(capture_.Lines().size(), 2u);
  EXPECT_EQ(capture_.Lines()[0], "LibDataLoader 終了待ち");
  EXPECT_EQ(capture_.Lines()[1], "LibDataLoader 終了");
  const int32_t id = KX.ModelLoad(file.c_str());
  const int live = LiveModels();
  const int32_t missing = KX.ModelLoad((folder_ + "\\nothing.kxp").c_str());
  ModelPurge();
  const int live_after = LiveModels();
  DataLoaderGet()->LibDataLoaderStart();
  EXPECT_EQ(missing, -1);
  EXPECT_EQ(live_after, live);  // the slot taken for the missing file is given up
  ASSERT_GE(id, 0);
  EXPECT_TRUE(ModelLoadedCheck(id));
  ModelDelete(id);
  ASSERT_EQ(DataLoaderGet()->State(), 1);

  // A thread of the program's own waits for the loader just the same.
  static std::string s_file;
  static int32_t s_id;
  s_file = file;
  s_id = -2;
  struct Body {
    static DWORD WINAPI Run(void*) {
      s_id = KX.ModelLoad(s_file.c_str());
      return 0;
    }
  };
  HANDLE t = CreateThread(nullptr, 0, Body::Run, nullptr, 0, nullptr);
  ASSERT_TRUE(t);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  ASSERT_GE(s_id, 0);
  EXPECT_TRUE(ModelLoadedCheck(s_id));
  ModelDelete(s_id);
}

TEST_F(ModelLoaderTest, QuitDuringALoadStillEndsTheMainLoop) {
  const std::string file = Write("quit.kxp", kxtest::KxpFile(SmallModel(2009000)));
  for (int32_t active : {1, 0}) {
    SCOPED_TRACE(active);
    AppActive = active;
    PostQuitMessage(7);
    const int32_t id = KX.ModelLoad(file.c_str());
    ASSERT_GE(id, 0);
    EXPECT_TRUE(ModelLoadedCheck(id));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    AppActive = 1;
    static int updates;
    updates = 0;
    kxtest::CurrentHooks().update = [] { ++updates; };
    KX.MainLoop();  // ends on the quit the wait put back, before any update
    EXPECT_EQ(updates, 0);
    DrainMessages();
    ModelDelete(id);
  }
}

TEST_F(ModelLoaderTest, CloseDuringALoadWaitsForTheLoad) {
  static bool loaded_at_close;
  static int closes;
  static int32_t s_id;
  closes = 0;
  loaded_at_close = false;
  s_id = -1;
  WNDCLASSA wc = {};
  struct Proc {
    static LRESULT CALLBACK Run(HWND h, UINT msg, WPARAM w, LPARAM l) {
      if (msg == WM_CLOSE) {
        ++closes;
        loaded_at_close = ModelLoadedCheck(s_id);
        return 0;
      }
      return DefWindowProcA(h, msg, w, l);
    }
  };
  wc.lpfnWndProc = Proc::Run;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "LoaderCloseTest";
  RegisterClassA(&wc);
  HWND window = CreateWindowA("LoaderCloseTest", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                              wc.hInstance, nullptr);
  ASSERT_TRUE(window);
  const std::string file = Write("close.kxp", kxtest::KxpFile(SmallModel(2009000)));
  PostMessageA(window, WM_CLOSE, 0, 0);
  const int32_t id = KX.ModelLoad(file.c_str());
  ASSERT_GE(id, 0);
  s_id = id;
  EXPECT_EQ(closes, 0);
  DrainMessages();
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(loaded_at_close);
  DestroyWindow(window);
  ModelDelete(id);
}

// Files ending in ".hold" are read by a reader that stops on the loader
// thread until the test lets it go.
class HeldReader {
 public:
  HeldReader() {
    entered_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_TRUE(ModelReaderRegister("hold", [](int32_t, const ModelFile&) {
      SetEvent(entered_);
      WaitForSingleObject(release_, 20000);
      return true;
    }));
  }
  ~HeldReader() {
    Release();
    CloseHandle(entered_);
    CloseHandle(release_);
  }
  // True once a load has reached the reader.
  bool Entered() { return WaitForSingleObject(entered_, 20000) == WAIT_OBJECT_0; }
  void Release() { SetEvent(release_); }

 private:
  static HANDLE entered_, release_;
};
HANDLE HeldReader::entered_, HeldReader::release_;

TEST_F(ModelLoaderTest, TheMainWindowClosesOnlyOnceTheLoaderIsIdle) {
  HeldReader held;
  Write("busy.hold", Bytes{1, 2, 3});
  HWND window = CreateWindowA("STATIC", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(window);
  const int32_t id = ModelLoadRequest((Cwd() + "\\" + folder_).c_str(), "busy.hold");
  ASSERT_GE(id, 0);
  ASSERT_TRUE(held.Entered());
  // While the load runs, the window's close is put back in the queue.
  EXPECT_EQ(MsgProc(window, WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(IsWindow(window));
  MSG msg;
  EXPECT_TRUE(PeekMessageA(&msg, window, WM_CLOSE, WM_CLOSE, PM_REMOVE));
  held.Release();
  EXPECT_TRUE(ModelLoadWait(id));
  DestroyWindow(window);
  ModelDelete(id);
}

TEST_F(ModelLoaderTest, StoppingWithQueuedRequestsGivesThemUpAndEnds) {
  // The first load is held until the stop has begun.
  HeldReader held;
  const std::string file = Write("many.hold", Bytes{1, 2, 3});
  static LibDataLoader* loader;
  loader = new LibDataLoader();
  ASSERT_EQ(loader->State(), 1);
  std::vector<int32_t> ids;
  for (int i = 0; i < 4; ++i) {
    ids.push_back(ModelSlotReserve());
    ASSERT_TRUE(loader->LoadRequestPush(ids.back(), Cwd().c_str(), file.c_str()));
  }
  ASSERT_TRUE(held.Entered());
  EXPECT_EQ(loader->QueueLength(), 4);
  capture_.Clear();
  struct Stopper {
    static DWORD WINAPI Run(void*) {
      delete loader;  // joins: the load in progress ends, the rest is dropped
      return 0;
    }
  };
  HANDLE stopper = CreateThread(nullptr, 0, Stopper::Run, nullptr, 0, nullptr);
  ASSERT_TRUE(stopper);
  // The stop's log lines are sent to the log window of this thread: pump.
  while (loader->State() != 2) {
    DrainMessages();
    Sleep(1);
  }
  held.Release();
  while (MsgWaitForMultipleObjects(1, &stopper, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) DrainMessages();
  CloseHandle(stopper);

  EXPECT_TRUE(ModelLoadedCheck(ids[0]));
  for (size_t i = 1; i < ids.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(ModelGet(ids[i]));
    EXPECT_FALSE(ModelLoadedCheck(ids[i]));
    EXPECT_EQ(ModelGet(ids[i])->ReleaseRequested.load(), 1);
  }
  EXPECT_EQ(capture_.Lines(), (std::vector<std::string>{"LibDataLoader 終了待ち", "LibDataLoader 終了"}));
  for (int32_t id : ids) ModelDelete(id);
}

// Exit-time shutdown with loads still queued ends the process: the loader is
// stopped before the models and the LibraryLock go.
TEST(ModelLoaderExit, ExitWithQueuedLoadsEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        KX.LogWindowCreate();
        const std::string file = "exit_model.kxp";
        kxtest::FileWrite(file.c_str(), kxtest::KxpFile(SmallModel(2009000)));
        for (int i = 0; i < 8; ++i) {
          const int32_t id = ModelSlotReserve();
          DataLoaderGet()->LoadRequestPush(id, Cwd().c_str(), file.c_str());
        }
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  DeleteFileA("exit_model.kxp");
}

TEST_F(ModelLoaderTest, ReservationsStopAtTheTableSize) {
  std::vector<int32_t> taken;
  for (;;) {
    const int32_t id = ModelSlotReserve();
    if (id < 0) break;
    ASSERT_LT(id, kModelIdMax);
    taken.push_back(id);
  }
  EXPECT_EQ(ModelCount(), kModelIdMax);
  EXPECT_EQ(ModelSlotReserve(), -1);
  EXPECT_EQ(KX.ModelLoad("anything.kxp"), -1);
  for (int32_t id : taken) ModelDelete(id);
  PurgeNow();
  EXPECT_GE(ModelSlotReserve(), 0);
}

TEST_F(ModelLoaderTest, TexturesLoadIntoTheCompanion) {
  kxtest::D3DFixture fixture;
  ASSERT_TRUE(fixture.Ok());
  kxtest::KxpModel model = SmallModel(2009000);
  model.textures = {{0, ""}, {1, "skin.kxi"}};
  model.materials[0].texture = 1;
  Write("skin.kxi", kxtest::KxiFile(4, 2, kxtest::TestPicture(4, 2)));
  Write("textured.kxp", kxtest::KxpFile(model));
  // Textures are named relative to the model's folder.
  const int32_t id = KX.ModelLoadDir((Cwd() + "\\" + folder_).c_str(), "textured.kxp");
  ASSERT_GE(id, 0);
  EXPECT_TRUE(capture_.Lines().empty());
  const ModelData* m = ModelGet(id);
  const RenderCompanion* c = RenderCompanionGet(id);
  ASSERT_EQ(c->Textures.size(), 2u);
  EXPECT_EQ(c->Textures[0], nullptr);
  EXPECT_NE(c->Textures[1], nullptr);
  EXPECT_EQ(c->ImageInfo[1].Width, 4u);
  EXPECT_EQ(m->Textures[1].Width, 4);
  EXPECT_EQ(m->Textures[1].Height, 2);
  // A new device: the texture goes with the old one and comes back from its
  // file.
  ModelTexturesRelease();
  EXPECT_EQ(c->Textures[1], nullptr);
  ModelTexturesReload(Device);
  EXPECT_NE(c->Textures[1], nullptr);
  EXPECT_EQ(c->Textures[0], nullptr);
  EXPECT_EQ(c->ImageInfo[1].Width, 4u);
  ModelDelete(id);
  PurgeNow();  // releases the texture before the device goes
  EXPECT_EQ(RenderCompanionGet(id)->Textures[1], nullptr);
}

// --- the model-store family of KX, as a program calls it ---

class ModelStoreApi : public ModelLoaderTest {
 protected:
  // One main-loop pass: the readiness poll, the update, the animation with
  // the pose update, and the purge.
  static void OnePass() {
    kxtest::CurrentHooks().update = [] { PostQuitMessage(0); };
    Scene.V_Sync = 0;
    KX.MainLoop();
    Scene.V_Sync = 1;
  }
};

TEST_F(ModelStoreApi, ModelDeleteMarksAndTheNextPassFreesTheSlot) {
  const std::string file = Write("deleted.kxp", kxtest::KxpFile(SmallModel(2009000)));
  const int32_t id = KX.ModelLoad(file.c_str());
  ASSERT_GE(id, 0);
  ModelData* m = ModelGet(id);
  const int32_t count = KX.ModelCount();
  EXPECT_EQ(KX.ModelDelete(id), m);
  EXPECT_EQ(ModelGet(id), m) << "marked, freed only between passes";
  EXPECT_EQ(m->ReleaseRequested.load(), 1);
  LoaderIdleWait();
  OnePass();
  EXPECT_EQ(ModelGet(id), nullptr);
  EXPECT_EQ(KX.ModelDelete(id), nullptr);
  EXPECT_EQ(KX.ModelCount(), count);
  for (int32_t bad : {-1, KX.ModelCount(), kModelIdMax, INT_MIN}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(KX.ModelDelete(bad), nullptr);
  }
  // Every slot below it was taken when the load chose it: the next load
  // takes it again.
  const int32_t again = KX.ModelLoad(file.c_str());
  EXPECT_EQ(again, id);
  KX.ModelDelete(again);
}

// In a process of its own, so that the table starts empty whatever ran
// before.
TEST_F(ModelStoreApi, ModelCountIsOnePastTheHighestSlotAndKeepsReleasedOnes) {
  if (kxtest::RanInFreshProcess()) return;
  EXPECT_EQ(KX.ModelCount(), 0);
  const std::string file = Write("counted.kxp", kxtest::KxpFile(SmallModel(2009000)));
  EXPECT_EQ(KX.ModelLoad(file.c_str()), 0);
  EXPECT_EQ(KX.ModelLoad(file.c_str()), 1);
  EXPECT_EQ(KX.ModelCount(), 2);
  // A missing file takes a slot too, given up at once.
  EXPECT_EQ(KX.ModelLoad((folder_ + "\\missing.kxp").c_str()), -1);
  EXPECT_EQ(KX.ModelCount(), 3);
  KX.ModelDelete(0);
  LoaderIdleWait();
  OnePass();
  EXPECT_EQ(ModelGet(0), nullptr);
  EXPECT_EQ(ModelGet(2), nullptr);
  EXPECT_EQ(KX.ModelCount(), 3) << "released slots still count";
  // The first free slot is taken again; the count stays.
  EXPECT_EQ(KX.ModelLoad(file.c_str()), 0);
  EXPECT_EQ(KX.ModelCount(), 3);
  KX.ModelDelete(0);
  KX.ModelDelete(1);
}

// Bone 0's own offset is not part of the bind pose; bone 2's parent comes
// after it, so bone 2 is not chained to it.
TEST_F(ModelStoreApi, BonePosGetGivesTheBindPoseOfAPosedModel) {
  kxtest::KxpModel model = SmallModel(2009000);
  model.bones.resize(5);
  model.bones[0].position = {7, 7, 7};
  model.bones[1].parent = 0;
  model.bones[1].position = {0, 1, 0};
  model.bones[2].parent = 4;
  model.bones[2].position = {2, 0, 0};
  model.bones[3].parent = 2;
  model.bones[3].position = {0, 0, -3};
  model.bones[4].parent = 3;
  model.bones[4].position = {1, 1, 1};
  const int32_t id = KX.ModelLoad(Write("skeleton.kxp", kxtest::KxpFile(model)).c_str());
  ASSERT_GE(id, 0);
  OnePass();
  ASSERT_TRUE(ModelReadyCheck(ModelGet(id)));
  struct Case {
    int32_t bone;
    Vec3 want;
  };
  const Case cases[] = {
      {0, {0, 0, 0}},  {1, {0, 1, 0}}, {2, {2, 0, 0}}, {3, {2, 0, -3}},
      {4, {3, 1, -2}},  // (2, 0, -3) + (1, 1, 1)
      {5, {0, 0, 0}},  {-1, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bone);
    const Vec3 got = KX.BonePosGet(id, c.bone);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.z, c.want.z);
  }
  for (int32_t bad : {-1, KX.ModelCount()}) EXPECT_EQ(KX.BonePosGet(bad, 1).y, 0.0f) << bad;
  // A released model leaves no bind pose behind in its slot.
  KX.ModelDelete(id);
  LoaderIdleWait();
  OnePass();
  ASSERT_EQ(ModelGet(id), nullptr);
  EXPECT_EQ(KX.BonePosGet(id, 4).x, 0.0f);
  EXPECT_EQ(KX.BonePosGet(id, 4).y, 0.0f);
}

TEST_F(ModelStoreApi, ModelPoseUpdatePlacesObjectsAndPosesReadyModelsUnlessHeldBack) {
  const int32_t id = KX.ModelLoad(Write("pose_update.kxp", kxtest::KxpFile(TurnedModel())).c_str());
  ASSERT_GE(id, 0);
  OnePass();
  ASSERT_TRUE(ModelReadyCheck(ModelGet(id)));
  RenderCompanion* c = RenderCompanionGet(id);
  const int32_t object = KX.ObjectCreate();
  OBJECT* o = KX.ObjectGet(object);
  ASSERT_NE(o, nullptr);
  const uint8_t stop = KX.AnimationStop;
  struct Case {
    const char* name;
    uint8_t stop;
    int32_t skip;
    bool updates;
  };
  const Case cases[] = {
      {"animation stopped", 1, 0, false},
      {"frames skipped", 0, 1, false},
      {"running", 0, 0, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(ObjectPosSetXYZ(o, 4, 5, 6));
    KX.Mat_Identity(&o->Matrix->World);
    KX.Mat_Identity(&c->Pose.Bones[1].Pose);
    KX.AnimationStop = k.stop;
    KX.FrameSkipSet(k.skip);
    KX.ModelPoseUpdate();
    KX.AnimationStop = stop;
    KX.FrameSkipSet(0);
    EXPECT_EQ(o->Matrix->World.m[3][0], k.updates ? 4.0f : 0.0f);
    EXPECT_EQ(o->Matrix->World.m[3][2], k.updates ? 6.0f : 0.0f);
    if (k.updates) {
      ExpectTurned(*c);
    } else {
      EXPECT_EQ(c->Pose.Bones[1].Pose.m[0][0], 1.0f);
      EXPECT_EQ(c->Pose.Bones[1].Pose.m[3][1], 0.0f);
    }
  }
  KX.ObjectDelete(object);
  KX.ModelDelete(id);
}

}  // namespace
}  // namespace KXL
