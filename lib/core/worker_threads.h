// The worker-thread table: owner of the LibraryLock's lifetime, and eight
// dormant thread slots whose only visible effect is their shutdown log lines.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace KXL {

struct ThreadSlot {
  ThreadSlot();
  // Stops and waits for the slot's thread; logs "スレッド %d 終了待ち" and
  // "スレッド %d 終了". Does nothing once the slot has ended (state 3).
  void ThreadSlotJoin();

  int16_t Flag;
  int32_t State;  // 0 new, 2 stop requested, 3 ended
  HANDLE Thread;
  int32_t ThreadId;
  int16_t Number;
  int32_t Reserved[3];
};

class WorkerThreadTable {
 public:
  // Initialises KX.LibraryLock and appends eight slots.
  WorkerThreadTable();
  // Joins every slot in index order, then deletes KX.LibraryLock.
  ~WorkerThreadTable();
  WorkerThreadTable(const WorkerThreadTable&) = delete;
  WorkerThreadTable& operator=(const WorkerThreadTable&) = delete;

  int WorkerThreadCount() const;
  ThreadSlot& Slot(int index) { return slots_[index]; }

 private:
  std::vector<ThreadSlot> slots_;
};

}  // namespace KXL
