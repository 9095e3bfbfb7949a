/*
 * Loads model files into reserved model slots, either on the calling thread or through a
 * background loader thread that works through a request queue. A table maps file extensions to
 * reader functions. The path through ModelLoadRun and ModelFileLoad reads the file whole, calls
 * the matching reader, then runs shared post-steps: bounds, material centres, the animated flag,
 * draw types, bind pose and auto-binding. It marks the model loaded as its last write. The caller
 * waits in ModelLoadWait, which dispatches window messages, holds back window closes and re-posts
 * WM_QUIT. Three locks are used: the reader table has its own lock, the queue has the loader's
 * lock, and model look-ups take KX.LibraryLock.
 */
#include "models/model_loader.h"

#include <process.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/display/app_window.h"
#include "core/system/file_bytes.h"
#include "models/model_hooks.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/kxp_reader.h"
#include "models/model_import.h"
#include "models/model_mesh.h"
#include "models/model_store.h"

namespace KXL {
namespace {

// --- readers by extension ---

constexpr int kReaderMax = 16;
// The longest extension accepted, without the dot; Extension adds one byte for the terminator.
constexpr size_t kExtensionMax = 7;

struct ReaderEntry {
  char Extension[kExtensionMax + 1];
  ModelReaderFn Reader;
};

// A function-local static is initialised once even when several threads call this first, so the
// critical section is set up exactly once before any use.
CRITICAL_SECTION* RegistryLock() {
  static CRITICAL_SECTION lock;
  static const bool ready = (InitializeCriticalSection(&lock), true);
  (void)ready;
  return &lock;
}

// The built-in readers fill the first seven of the kReaderMax slots; ModelReaderRegister replaces
// an entry or appends after them.
ReaderEntry g_readers[kReaderMax] = {{"dxf", DxfLoad}, {"lwo", LwoLoad}, {"mqo", MqoLoad}, {"mx", MxLoad},
                                     {"rok", RokLoad}, {"x", XLoad},     {"kxp", KXP_Load}};
int g_reader_count = 7;

// Compares two strings with only ASCII A to Z folded to lower case. For example, "DXF" matches
// "dxf", but "dx" does not match "dxf", because the loop stops at the shorter string and the final
// test sees one terminator against 'f'.
bool SameAsciiNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char ca = *a, cb = *b;
    if (ca >= 'A' && ca <= 'Z') ca = char(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = char(cb - 'A' + 'a');
    if (ca != cb) return false;
  }
  return *a == *b;
}

LibDataLoader* g_loader = nullptr;

ModelDefaults DefaultsNow() { return ModelDefaults{KX.DataFolder, ModelToonShading()}; }

// A critical section's OwningThread field holds the owner's thread id in a handle-sized field.
// Comparing it with the current id tells whether this thread holds KX.LibraryLock, without
// entering the lock.
bool LibraryLockHeldHere() {
  return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(KX.LibraryLock.OwningThread)) ==
         GetCurrentThreadId();
}

// The bind pose, then every vertex asking for it bound to its nearest bone.
void LoadBindPose(ModelData* m, RenderCompanion* c) {
  if (c) ModelBindPoseBuild(m, &c->Pose);
  Vec3 bind[kModelBoneMax];
  ModelBindPositionsGet(*m, bind);
  ModelAutoBind(m, bind);
}

// The sentinel starts min above max, so the first BoundsAdd sets both. A box that stays untouched
// keeps min.x > max.x, which LoadPostSteps uses to spot a material no face uses.
void BoundsReset(Vec3* lo, Vec3* hi) {
  *lo = Vec3{99999.0f, 99999.0f, 99999.0f};
  *hi = Vec3{-99999.0f, -99999.0f, -99999.0f};
}

void BoundsAdd(Vec3* lo, Vec3* hi, const Vec3& p) {
  if (p.x < lo->x) lo->x = p.x;
  if (p.y < lo->y) lo->y = p.y;
  if (p.z < lo->z) lo->z = p.z;
  if (p.x > hi->x) hi->x = p.x;
  if (p.y > hi->y) hi->y = p.y;
  if (p.z > hi->z) hi->z = p.z;
}

// The road's post-steps: bounds, material centres, the animated flag, the
// draw types that materials ask for, bind pose and auto-binding.
void LoadPostSteps(ModelData* m, RenderCompanion* c) {
  BoundsReset(&m->BoundsMin, &m->BoundsMax);
  // Each count is clamped to 0..size of its vector, so a reader that left a negative or too-large
  // count cannot index past the data. Example: positions (1,2,3) and (-1,0,5) give BoundsMin
  // (-1,0,3) and BoundsMax (1,2,5).
  const size_t positions = std::min(size_t(m->PositionCount < 0 ? 0 : m->PositionCount), m->Positions.size());
  for (size_t i = 0; i < positions; ++i) BoundsAdd(&m->BoundsMin, &m->BoundsMax, m->Positions[i]);

  const size_t materials = std::min(size_t(m->MaterialCount < 0 ? 0 : m->MaterialCount), m->Materials.size());
  for (size_t j = 0; j < materials; ++j) BoundsReset(&m->Materials[j].BoundsMin, &m->Materials[j].BoundsMax);
  const size_t faces = std::min(size_t(m->FaceCount < 0 ? 0 : m->FaceCount), m->Faces.size());
  for (size_t f = 0; f < faces; ++f) {
    const ModelFace& face = m->Faces[f];
    // Faces with a material index outside the clamped range add to no material's bounds. Corners
    // past kModelCornerMax and out-of-range positions are skipped too.
    if (face.Material < 0 || size_t(face.Material) >= materials) continue;
    ModelMaterial& mt = m->Materials[face.Material];
    const int corners = std::min<int>(face.CornerCount, kModelCornerMax);
    for (int k = 0; k < corners; ++k) {
      const int32_t p = face.Corners[k].Position;
      if (p >= 0 && size_t(p) < m->Positions.size()) BoundsAdd(&mt.BoundsMin, &mt.BoundsMax, m->Positions[p]);
    }
  }
  bool scroll = false, bump = false, displacement = false;
  for (size_t j = 0; j < materials; ++j) {
    ModelMaterial& mt = m->Materials[j];
    // A material no face uses keeps the sentinel bounds and the centre 0.
    if (mt.BoundsMin.x <= mt.BoundsMax.x) {
      // Centre is the box midpoint. Example: a box from (0,0,0) to (2,4,6) gives centre (1,2,3).
      mt.Centre = Vec3{(mt.BoundsMin.x + mt.BoundsMax.x) * 0.5f, (mt.BoundsMin.y + mt.BoundsMax.y) * 0.5f,
                       (mt.BoundsMin.z + mt.BoundsMax.z) * 0.5f};
    } else {
      mt.Centre = Vec3{0, 0, 0};
    }
    scroll = scroll || mt.UvScroll != 0;
    // A bump or displacement draw type is chosen only when some material switches it on and names
    // a texture index above 0.
    bump = bump || (mt.BumpOn != 0 && mt.BumpTexture > 0);
    displacement = displacement || (mt.DisplacementOn != 0 && mt.DisplacementTexture > 0);
  }
  if (scroll) m->Animated = 1;
  if (bump) ModelVBTypeSet(m, VB_TYPE::BUMPMAP, ModelToonShading());
  if (displacement) ModelVBTypeSet(m, VB_TYPE::DISPLACEMENT, ModelToonShading());
  LoadBindPose(m, c);
}

// Waits for a thread to end while letting the messages that other threads
// send to this thread's windows through (a log line from the loader is one).
void JoinPumpingSent(HANDLE thread) {
  for (;;) {
    const DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
    // WAIT_OBJECT_0 + 1 means a sent message arrived for this thread. The thread ending, or a
    // failed wait, ends the join.
    if (r != WAIT_OBJECT_0 + 1) return;
    MSG msg;
    // Peeking with PM_QS_SENDMESSAGE delivers the pending sent messages. PM_NOREMOVE leaves posted
    // messages in the queue for the caller's own loop.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

void RequestFill(LoadRequest* r, int32_t id, const char* folder, const char* file, DWORD waiter) {
  r->ModelId = id;
  std::snprintf(r->Folder, sizeof r->Folder, "%s", folder ? folder : "");
  std::snprintf(r->File, sizeof r->File, "%s", file ? file : "");
  // Folder and File each hold at most 255 characters, so "folder\file" fits Path's 512 bytes;
  // longer inputs are cut by snprintf.
  std::snprintf(r->Path, sizeof r->Path, "%s\\%s", r->Folder, r->File);
  r->WaiterThread = waiter;
}

}  // namespace

// --- readers ---

void ModelLookUp(int32_t id, ModelData** model, RenderCompanion** companion) {
  // Taking LibraryLock for the look-up alone keeps it from meeting a slot reservation half done;
  // the lock is released before the reader writes the model.
  EnterCriticalSection(&KX.LibraryLock);
  *model = ModelGet(id);
  if (companion) *companion = RenderCompanionGet(id);
  LeaveCriticalSection(&KX.LibraryLock);
}

bool ModelReaderRegister(const char* extension, ModelReaderFn reader) {
  // Rejects null, empty or over-long extensions and a null reader before taking the lock, so a
  // false return leaves the table unchanged.
  if (!extension || !*extension || std::strlen(extension) > kExtensionMax || !reader) return false;
  EnterCriticalSection(RegistryLock());
  bool done = false;
  for (int i = 0; i < g_reader_count && !done; ++i) {
    if (SameAsciiNoCase(g_readers[i].Extension, extension)) {
      g_readers[i].Reader = reader;
      done = true;
    }
  }
  // When the extension is new and the table has all kReaderMax entries, nothing is stored and the
  // result is false.
  if (!done && g_reader_count < kReaderMax) {
    std::snprintf(g_readers[g_reader_count].Extension, sizeof g_readers[0].Extension, "%s", extension);
    g_readers[g_reader_count].Reader = reader;
    ++g_reader_count;
    done = true;
  }
  LeaveCriticalSection(RegistryLock());
  return done;
}

// The extension comes from KX.FileExtGet; a path without one finds no reader.
ModelReaderFn ModelReaderFind(const char* path) {
  const std::string ext = KX.FileExtGet(path);
  if (ext.empty()) return nullptr;
  EnterCriticalSection(RegistryLock());
  ModelReaderFn found = nullptr;
  for (int i = 0; i < g_reader_count && !found; ++i) {
    if (SameAsciiNoCase(g_readers[i].Extension, ext.c_str())) found = g_readers[i].Reader;
  }
  LeaveCriticalSection(RegistryLock());
  return found;
}

bool KXP_Load(int32_t id, const ModelFile& file) {
  ModelData* m;
  RenderCompanion* c;
  ModelLookUp(id, &m, &c);
  if (!m) return false;
  const std::vector<uint8_t>& bytes = *file.Bytes;
  KxpReadInfo info;
  const KxpRead read = KxpParse(bytes.data(), bytes.size(), m, DefaultsNow(), &info);
  // A refusal text is used as a format with the path as its argument and shown in a message box;
  // the model is left as the parser left it, and the road's post-steps still run.
  if (const char* text = KxpMessageText(read)) {
    char box[1024];
    std::snprintf(box, sizeof box, text, file.Path);
    KX.MessageShow(box);
    return false;
  }
  if (const char* line = KxpLogText(read)) KX.LogPrint(line, file.Path);
  KxpLoadFinish(m, file.Version, file.Path);

  if (c) {
    // The companion's texture and image-info arrays are sized to TextureCount before any texture
    // is loaded into them.
    const size_t textures = size_t(m->TextureCount < 0 ? 0 : m->TextureCount);
    c->Textures.resize(textures, nullptr);
    c->ImageInfo.resize(textures, D3DXIMAGE_INFO{});
  }
  const int32_t texture_count = std::min<int32_t>(m->TextureCount, int32_t(m->Textures.size()));
  for (int32_t t = 0; t < texture_count; ++t) {
    if (m->Textures[t].Used != 1) continue;
    char full[1024];
    // Only textures marked Used == 1 are loaded. A full path that does not fit the 1024-byte
    // buffer is skipped rather than loaded with a cut name.
    const int n = std::snprintf(full, sizeof full, "%s\\%s", m->Folder, m->Textures[t].Path);
    if (n > 0 && size_t(n) < sizeof full) ModelTextureLoad(id, t, full);
  }
  m->NormalRecalc = 1;
  const int32_t sounds = std::min<int32_t>(m->SoundCount, kModelSoundMax);
  // Sound loading starts at index 1 and stops below both SoundCount and kModelSoundMax.
  for (int32_t s = 1; s < sounds; ++s) ModelSoundLoad(m, s, m->SoundNames[s]);
  ModelMotionChange(m, 0, 0.0f);
  return true;
}

// --- the loader ---

LibDataLoader* DataLoaderGet() { return g_loader; }
void DataLoaderSet(LibDataLoader* loader) { g_loader = loader; }

LibDataLoader::LibDataLoader() {
  InitializeCriticalSection(&lock_);
  LibDataLoaderStart();
}

LibDataLoader::~LibDataLoader() {
  LibDataLoaderStop();
  DeleteCriticalSection(&lock_);
}

void LibDataLoader::LibDataLoaderStart() {
  if (thread_) {
    KX.LogPrint("%s", kLoaderHandleExistsLog);
    return;
  }
  // State is set to running before the thread starts, so the run loop sees 1 on its first test; a
  // failed start puts it back to 0.
  state_.store(1);
  const uintptr_t handle = _beginthreadex(nullptr, 0, ThreadProc, this, 0, &thread_id_);
  if (!handle) {
    KX.LogPrint("%s", kLoaderStartFailedLog);
    state_.store(0);
    return;
  }
  thread_ = reinterpret_cast<HANDLE>(handle);
}

unsigned __stdcall LibDataLoader::ThreadProc(void* self) {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  static_cast<LibDataLoader*>(self)->LibDataLoaderRun();
  return 0;
}

// The request stays at the queue front while it loads, so QueueLength and Busy count it. It is
// erased and pending_ lowered only after ModelLoadRun returns. The loop checks state_ once per
// pass, so a stop takes effect after the current load.
void LibDataLoader::LibDataLoaderRun() {
  while (state_.load() == 1) {
    LoadRequest request;
    bool have = false;
    EnterCriticalSection(&lock_);
    if (!queue_.empty()) {
      request = queue_.front();
      have = true;
    }
    LeaveCriticalSection(&lock_);
    if (have) {
      ModelLoadRun(request.ModelId, request.Folder, request.File);
      EnterCriticalSection(&lock_);
      queue_.erase(queue_.begin());
      pending_.fetch_sub(1);
      LeaveCriticalSection(&lock_);
      // A waiter blocked in GetMessage (program inactive) wakes up to look.
      if (request.WaiterThread) PostThreadMessageA(request.WaiterThread, WM_NULL, 0, 0);
    }
    // Each pass sleeps one millisecond, whether or not there was work.
    Sleep(1);
  }
}

void LibDataLoader::LibDataLoaderStop() {
  // State 3 marks a finished stop, so a second call, including the destructor's, does nothing.
  if (state_.load() == 3) return;
  KX.LogPrint("%s", kLoaderStopWaitLog);
  // State 2 makes the run loop leave after its current load; the join then pumps sent messages so
  // a log line sent to a window of this thread cannot deadlock it.
  state_.store(2);
  if (thread_) {
    JoinPumpingSent(thread_);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  // What was still queued is never loaded: its models are given up, so that
  // their waiters end and a later purge frees them.
  EnterCriticalSection(&lock_);
  std::vector<LoadRequest> dropped;
  dropped.swap(queue_);
  pending_.store(0);
  LeaveCriticalSection(&lock_);
  for (const LoadRequest& r : dropped) {
    ModelDelete(r.ModelId);
    if (r.WaiterThread) PostThreadMessageA(r.WaiterThread, WM_NULL, 0, 0);
  }
  KX.LogPrint("%s", kLoaderStoppedLog);
  state_.store(3);
}

bool LibDataLoader::LoadRequestPush(int32_t id, const char* folder, const char* file, DWORD waiter) {
  LoadRequest r;
  RequestFill(&r, id, folder, file, waiter);
  if (!KX.FileExists(r.Path)) return false;
  EnterCriticalSection(&lock_);
  queue_.push_back(r);
  pending_.fetch_add(1);
  LeaveCriticalSection(&lock_);
  return true;
}

bool LibDataLoader::OnLoaderThread() const {
  return thread_ && GetCurrentThreadId() == static_cast<DWORD>(thread_id_);
}

// --- the load road ---

int32_t ModelFileLoad(int32_t id, const char* path) {
  // Id -1 asks for a new slot. Every later failure before the read gives the slot up with
  // ModelDelete, so no half-filled model stays reserved.
  if (id == -1) {
    id = ModelSlotReserve();
    if (id < 0) return -1;
  }
  if (!path || !*path) {
    KX.MessageShow(kNoFileNameText);
    ModelDelete(id);
    return -1;
  }
  std::vector<uint8_t> bytes;
  if (FileBytesRead(path, &bytes) != FileRead::Ok) {
    KX.LogPrint(kFileOpenFailedLog, path);
    ModelDelete(id);
    return -1;
  }
  // The version is read from the bytes before any reader runs and is handed to whichever reader
  // matches the extension. A file with no reader still gets the post-steps.
  const ModelFile file{path, KxpVersionRead(bytes.data(), bytes.size()), &bytes};
  if (ModelReaderFn reader = ModelReaderFind(path)) reader(id, file);

  ModelData* m;
  RenderCompanion* c;
  ModelLookUp(id, &m, &c);
  // The reader may have deleted the model; then there is nothing to finish and the result is -1.
  if (!m) return -1;
  if (c) RenderCompanionSize(c);
  LoadPostSteps(m, c);
  // The main thread reads the model once it sees this: every write above
  // comes before it.
  m->Loaded.store(1, std::memory_order_release);
  KX.FrameTimerReset();
  return id;
}

int32_t ModelLoadRun(int32_t id, const char* folder, const char* file) {
  ModelData* m;
  ModelLookUp(id, &m, nullptr);
  if (!m) return -1;
  // The model records its own folder, file name and joined path. ModelFileLoad then reads from
  // m->Path, so the loaded model's Path is the one used.
  std::snprintf(m->Folder, sizeof m->Folder, "%s", folder ? folder : "");
  std::snprintf(m->FileName, sizeof m->FileName, "%s", file ? file : "");
  std::snprintf(m->Path, sizeof m->Path, "%s\\%s", m->Folder, m->FileName);
  return ModelFileLoad(id, m->Path);
}

int32_t ModelLoadRequest(const char* folder, const char* file) {
  const int32_t id = ModelSlotReserve();
  if (id < 0) return -1;
  LibDataLoader* loader = DataLoaderGet();
  // Waiting for the loader is impossible when there is none, on the loader's
  // own thread, and while this thread holds the LibraryLock (inside a frame),
  // which the loader's look-up needs: the load then runs here.
  const bool here = !loader || loader->State() != 1 || loader->OnLoaderThread() || LibraryLockHeldHere();
  if (here) {
    LoadRequest r;
    RequestFill(&r, id, folder, file, 0);
    if (!KX.FileExists(r.Path)) {
      ModelDelete(id);
      return -1;
    }
    return ModelLoadRun(id, r.Folder, r.File);
  }
  // The loader's wake-up is posted to this thread, which needs a message
  // queue for it: the first peek makes one.
  MSG probe;
  // Peeking once makes sure this thread has a message queue before its id is handed out;
  // PostThreadMessageA fails for a thread without one.
  PeekMessageA(&probe, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  if (!loader->LoadRequestPush(id, folder, file, GetCurrentThreadId())) {
    ModelDelete(id);
    return -1;
  }
  return id;
}

bool ModelLoadWait(int32_t id) {
  if (id == -1) return false;
  bool quit = false;
  WPARAM quit_code = 0;
  std::vector<MSG> held;
  bool done = false, loaded = false;
  while (!done) {
    MSG msg = {};
    BOOL taken;
    const bool active = AppActiveGet() != 0;
    if (active) {
      taken = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    } else {
      // While inactive, the wait blocks in GetMessageA until something arrives; the loader's
      // WM_NULL post guarantees a wake-up when the load ends. A -1 error counts as nothing taken.
      taken = GetMessageA(&msg, nullptr, 0, 0);
      if (taken == -1) taken = FALSE;
    }
    // GetMessageA returns 0 for WM_QUIT, so in the inactive case the message is recognised even
    // though taken is false. It is recorded and not dispatched.
    if (msg.message == WM_QUIT && (taken || !active)) {
      // Kept for the main loop, which ends on it once the load is over.
      quit = true;
      quit_code = msg.wParam;
      taken = FALSE;
    }
    if (taken) {
      const bool closing = msg.message == WM_CLOSE ||
                           (msg.message == WM_SYSCOMMAND && (msg.wParam & 0xfff0) == SC_CLOSE);
      if (closing && msg.hwnd) {
        // Closing releases the device, on which the loader may be creating
        // textures: the close waits for the load.
        held.push_back(msg);
      } else {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      // While active the queue is emptied first; while inactive every
      // message (the loader's wake-up among them) is a moment to look.
      if (active) continue;
    }
    if (ModelLoadedCheck(id)) {
      done = loaded = true;
    } else {
      const ModelData* m = ModelGet(id);
      // A model that no longer exists, or whose release was requested, ends the wait with false.
      if (!m || m->ReleaseRequested.load()) {
        done = true;
      } else if (active) {
        Sleep(1);
      }
    }
  }
  // Held close messages are posted again, in their original order, only after the load has ended,
  // so the device stays alive while the loader may create textures on it.
  for (const MSG& m : held) PostMessageA(m.hwnd, m.message, m.wParam, m.lParam);
  if (quit) PostQuitMessage(int(quit_code));
  return loaded;
}

int32_t KXLib::ModelLoadDir(const char* folder, const char* file) {
  const int32_t id = ModelLoadRequest(folder, file);
  if (id < 0) return -1;
  // The id is returned only when the wait reports the model loaded; otherwise -1.
  return ModelLoadWait(id) ? id : -1;
}

int32_t KXLib::ModelLoad(const char* file) {
  char folder[256];
  const DWORD n = GetCurrentDirectoryA(sizeof folder, folder);
  // GetCurrentDirectoryA returns 0 on failure, or the needed size when the buffer is too small, so
  // n >= 256 means the folder did not fit.
  if (n == 0 || n >= sizeof folder) {
    LogPrint(kFileOpenFailedLog, file ? file : "");
    return -1;
  }
  return ModelLoadDir(folder, file);
}

}  // namespace KXL
