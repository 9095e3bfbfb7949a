// The load road end to end under Wine: files written by the KXP writer are
// loaded through the library's own loader thread while the test thread
// waits and pumps messages, as a program does. Where a test must change a
// file between the request and the read, it holds the LibraryLock while it
// queues the request: the loader cannot look its model up, and so cannot
// read, before the test lets go.
#include "models/model_loader.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/display/app_window.h"
#include "core/display/device.h"
#include "core/system/platform_seams.h"
#include "kxlib/kx.h"
#include "models/kxp_reader.h"
#include "models/model_store.h"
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
    ModelPurge();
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
  EXPECT_EQ(c->Blend.Blending, 1);
  EXPECT_EQ(c->Built, 1);
  EXPECT_EQ(c->BoneMatrices.size(), 2u);
  EXPECT_EQ(c->Buffers.size(), 3u);
  EXPECT_EQ(c->BoneMatrices[1].Bind.m[3][1], 1.0f);  // bone 1's bind offset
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
  Scene.V_Sync = 1;
  EXPECT_TRUE(ready_in_update);
  EXPECT_TRUE(ModelReadyCheck(m));
  ModelDelete(id);
}

TEST_F(ModelLoaderTest, MissingFileReturnsMinusOneAndLeavesNoSlotTaken) {
  const int live = LiveModels();
  EXPECT_EQ(KX.ModelLoad((folder_ + "\\nothing.kxp").c_str()), -1);
  EXPECT_EQ(KX.ModelLoadDir(nullptr, nullptr), -1);
  ModelPurge();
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
  const std::vector<Case> cases = {
      {"old.kxp", kxtest::KxpFile(SmallModel(2004001)), kKxpTooOldText, nullptr},
      {"new.kxp", kxtest::KxpFile(SmallModel(2009001)), kKxpTooNewText, nullptr},
      {"stub.kxp", Bytes{'K', 'X'}, kKxpTooOldText, nullptr},
      {"cut.kxp", truncated, nullptr, "%s は壊れているので読み込みませんでした。"},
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
    ModelPurge();
    EXPECT_EQ(ModelGet(id), nullptr);
    // The freed slot is the next one taken.
    const int32_t again = ModelSlotReserve();
    EXPECT_EQ(again, id);
    ModelDelete(again);
    ModelPurge();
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
  ModelPurge();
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
  Scene.SceneRender();  // holds the LibraryLock around UserDraw
  ASSERT_GE(s_id, 0);
  EXPECT_TRUE(ModelLoadedCheck(s_id));
  EXPECT_EQ(ModelGet(s_id)->PositionCount, 7);
  ModelDelete(s_id);
}

TEST_F(ModelLoaderTest, LoadsWithoutARunningLoaderAndFromAnotherThread) {
  const std::string file = Write("nothread.kxp", kxtest::KxpFile(SmallModel(2009000)));
  capture_.Clear();
  DataLoaderGet()->LibDataLoaderStop();
  ASSERT_EQ(capture_.Lines().size(), 2u);
  EXPECT_EQ(capture_.Lines()[0], "LibDataLoader 終了待ち");
  EXPECT_EQ(capture_.Lines()[1], "LibDataLoader 終了");
  const int32_t id = KX.ModelLoad(file.c_str());
  DataLoaderGet()->LibDataLoaderStart();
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
  s_id = ModelCount();  // the id the load below takes: the table has no gap after a purge
  ModelPurge();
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

TEST_F(ModelLoaderTest, StoppingWithQueuedRequestsGivesThemUpAndEnds) {
  // The first load holds the loader until the stop is asked for, so that the
  // other requests are still queued then, however fast the loads are.
  static LibDataLoader* loader;
  ASSERT_TRUE(ModelReaderRegister("held", [](int32_t, const ModelFile&) {
    while (loader->State() == 1) Sleep(1);
    return true;
  }));
  const std::string file = Write("many.held", kxtest::KxpFile(SmallModel(2009000)));
  loader = new LibDataLoader();
  ASSERT_EQ(loader->State(), 1);
  std::vector<int32_t> ids;
  EnterCriticalSection(&KX.LibraryLock);
  for (int i = 0; i < 4; ++i) {
    ids.push_back(ModelSlotReserve());
    ASSERT_TRUE(loader->LoadRequestPush(ids.back(), Cwd().c_str(), file.c_str()));
  }
  EXPECT_EQ(loader->QueueLength(), 4);
  LeaveCriticalSection(&KX.LibraryLock);
  delete loader;  // joins: the load in progress ends, the rest is dropped
  int finished = 0;
  for (int32_t id : ids) {
    const ModelData* m = ModelGet(id);
    ASSERT_TRUE(m);
    // Each either loaded before the stop or was given up; none is left
    // waiting for a loader that is gone.
    EXPECT_NE(ModelLoadedCheck(id), m->ReleaseRequested.load() == 1);
    finished += ModelLoadedCheck(id);
    ModelDelete(id);
  }
  EXPECT_LE(finished, 1);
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
  ModelPurge();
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
  ModelDelete(id);
  ModelPurge();  // releases the texture before the device goes
  EXPECT_EQ(RenderCompanionGet(id)->Textures[1], nullptr);
}

}  // namespace
}  // namespace KXL
