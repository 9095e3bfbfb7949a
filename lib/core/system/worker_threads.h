// The worker-thread table: owner of the LibraryLock's lifetime, and eight
// dormant thread slots whose only visible effect is their shutdown log lines.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace KXL {

struct ThreadSlot {
  ThreadSlot();
  // Requests a stop and waits for the slot's thread, then closes its handle;
  // logs "スレッド %d 終了待ち" and "スレッド %d 終了" with Number. Does
  // nothing once the slot has ended (state 3).
  void ThreadSlotJoin();

  int16_t Flag;   // 1; not read
  int32_t State;  // 0 new, 2 stop requested, 3 ended
  HANDLE Thread;  // nothing starts a thread in a slot: stays null
  int32_t ThreadId;
  int16_t Number;  // shown in the log lines
  int32_t Reserved[3];
};

class WorkerThreadTable {
 public:
  // Initialises KX.LibraryLock and appends eight slots.
  WorkerThreadTable();
  // The same with another lock, so that a table can be built and destroyed
  // without touching the library's lock.
  explicit WorkerThreadTable(CRITICAL_SECTION* lock);
  // Joins every slot in index order, then deletes the lock.
  ~WorkerThreadTable();
  WorkerThreadTable(const WorkerThreadTable&) = delete;
  WorkerThreadTable& operator=(const WorkerThreadTable&) = delete;

  int WorkerThreadCount() const;
  ThreadSlot& Slot(int index) { return slots_[index]; }

 private:
  CRITICAL_SECTION* lock_;
  std::vector<ThreadSlot> slots_;
};

}  // namespace KXL
