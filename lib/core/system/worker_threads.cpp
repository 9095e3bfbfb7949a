/*
 * Builds a table of eight thread slots around a critical section whose lifetime the table owns.
 * The constructor initialises the lock before making the slots. The destructor joins each slot
 * before deleting the lock, so every slot ends while the lock still exists.
 */
#include "core/system/worker_threads.h"

#include "kxlib/kx.h"

namespace KXL {
namespace {
constexpr int kSlotCount = 8;
}

ThreadSlot::ThreadSlot()
    : Flag(1), State(0), Thread(nullptr), ThreadId(0), Number(0), Reserved{0, 0, 0} {}

void ThreadSlot::ThreadSlotJoin() {
  // State 3 makes a second join a no-op, such as the destructor's after an earlier explicit one.
  if (State == 3) return;
  KX.LogPrint("スレッド %d 終了待ち", Number);
  State = 2;
  // A slot without a thread has nothing to wait for.
  if (Thread) {
    WaitForSingleObject(Thread, INFINITE);
    CloseHandle(Thread);
    Thread = nullptr;
  }
  KX.LogPrint("スレッド %d 終了", Number);
  State = 3;
}

WorkerThreadTable::WorkerThreadTable() : WorkerThreadTable(&KX.LibraryLock) {}

WorkerThreadTable::WorkerThreadTable(CRITICAL_SECTION* lock) : lock_(lock) {
  InitializeCriticalSection(lock_);
  slots_.resize(kSlotCount);
}

WorkerThreadTable::~WorkerThreadTable() {
  for (ThreadSlot& slot : slots_) slot.ThreadSlotJoin();
  slots_.clear();
  DeleteCriticalSection(lock_);
}

int WorkerThreadTable::WorkerThreadCount() const { return static_cast<int>(slots_.size()); }

}  // namespace KXL
