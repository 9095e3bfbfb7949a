// The background loader and the model load road. A load reserves a model
// slot on the caller's thread, queues a request, and waits for the loader
// thread while dispatching the caller's window messages; the loader thread
// reads the file, hands it to the reader registered for its extension, runs
// the common post-steps and marks the model loaded as its last write.
//
// Locks: the loader lock guards the request queue only and is never held
// while a file is read; the loader takes KX.LibraryLock only to look its
// model and companion up, never together with the loader lock.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/base/format_read.h"  // kFileOpenFailedLog, shared by every loader

namespace KXL {

struct ModelData;
struct RenderCompanion;

inline constexpr char kNoFileNameText[] = "ファイル名が指定されていません。";
inline constexpr char kLoaderHandleExistsLog[] = "*** エラー *** 既にHANDLE作成済み";
inline constexpr char kLoaderStartFailedLog[] = "*** エラー *** スレッド作成";
inline constexpr char kLoaderStopWaitLog[] = "LibDataLoader 終了待ち";
inline constexpr char kLoaderStoppedLog[] = "LibDataLoader 終了";

// One file handed to a model reader: the full path, the version read from
// its header (the int32 after 3 magic bytes; 0 for a shorter file) and its
// bytes, read whole.
struct ModelFile {
  const char* Path;
  int32_t Version;
  const std::vector<uint8_t>* Bytes;
};

// A model reader fills the reserved model `id` from `file`; the road ignores
// its result and runs its post-steps whatever it did.
using ModelReaderFn = bool (*)(int32_t id, const ModelFile& file);

// The model and (when `companion` is not null) the render companion of `id`,
// looked up under KX.LibraryLock so that the look-up never meets a
// reservation half done: how a reader finds the slot it fills. The reader
// then writes its reserved model without a lock.
void ModelLookUp(int32_t id, ModelData** model, RenderCompanion** companion);

// Registers the reader of a file extension (compared ignoring ASCII case,
// without the dot, at most 7 characters); a later registration of the same
// extension replaces the earlier. "dxf", "lwo", "mqo", "mx", "rok", "x" and
// "kxp" are registered from the start. False
// when the table is full or the extension is empty or too long.
bool ModelReaderRegister(const char* extension, ModelReaderFn reader);
// The reader for the extension of `path` (FileExtGet), or null.
ModelReaderFn ModelReaderFind(const char* path);

// The KXP reader of the load road: refuses versions it cannot read with
// their message box, reads the others (logging a file it had to repair or
// could not read whole) and runs the KXP post-steps: file name, normals,
// textures, sounds and the start of motion 0. False when refused or when the
// model does not exist.
bool KXP_Load(int32_t id, const ModelFile& file);

struct LoadRequest {
  int32_t ModelId;
  char Folder[256];
  char File[256];
  char Path[512];
  DWORD WaiterThread;  // told (WM_NULL) when the load ends; 0 for none
};

class LibDataLoader {
 public:
  // Starts the thread.
  LibDataLoader();
  // Stops and joins the thread, dropping queued requests.
  ~LibDataLoader();
  LibDataLoader(const LibDataLoader&) = delete;
  LibDataLoader& operator=(const LibDataLoader&) = delete;

  // 0 created, 1 running, 2 stop requested, 3 stopped.
  int32_t State() const { return state_.load(); }
  void LibDataLoaderStart();
  // Ends the thread: the load in progress finishes, queued requests are
  // dropped (their waiters are told, and their models given up). Pumps the
  // calling thread's sent messages meanwhile, so a log line the loader sends
  // to a window of this thread cannot block the join. Nothing once stopped.
  void LibDataLoaderStop();
  // Queues a load of folder\file into the reserved model `id`. False, with
  // nothing queued, when the file does not exist.
  bool LoadRequestPush(int32_t id, const char* folder, const char* file, DWORD waiter = 0);
  // Requests queued or being loaded; read without a lock.
  int32_t QueueLength() const { return pending_.load(); }
  // True on the loader's own thread.
  bool OnLoaderThread() const;
  // True while a load runs or is queued.
  bool Busy() const { return pending_.load() > 0; }

 private:
  static unsigned __stdcall ThreadProc(void* self);
  void LibDataLoaderRun();

  std::vector<LoadRequest> queue_;
  std::atomic<int32_t> state_{0};
  std::atomic<int32_t> pending_{0};
  HANDLE thread_ = nullptr;
  unsigned thread_id_ = 0;
  CRITICAL_SECTION lock_;
};

// The library's loader (a member of the Scene's lifetime); null before it is
// built and after shutdown.
LibDataLoader* DataLoaderGet();
void DataLoaderSet(LibDataLoader* loader);

// Reserves a slot (id -1) or fills `id` from `path` on the calling thread:
// the load road without the queue. Returns the id, or -1 when the path is
// empty, the file cannot be read, or no slot is free.
int32_t ModelFileLoad(int32_t id, const char* path);
// Sets the model's Folder, FileName and Path ("%s\%s"), then ModelFileLoad.
int32_t ModelLoadRun(int32_t id, const char* folder, const char* file);
// Reserves a slot and queues its load: the id, or -1 when no slot is free or
// the file does not exist (the slot is then given up again).
int32_t ModelLoadRequest(const char* folder, const char* file);
// Waits for the load of `id` while dispatching the thread's window messages.
// True when the model loaded, false when the loader gave it up. A WM_QUIT
// taken meanwhile is posted again after the wait, and a WM_CLOSE of a window
// is held back until the load has ended, so that the device stays alive
// while the loader may still create textures on it.
bool ModelLoadWait(int32_t id);

}  // namespace KXL
