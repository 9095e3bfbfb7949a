/*
 * Tests the worker-thread table and the library lock. A table built on a caller's critical section
 * starts with eight fresh slots and has that lock working from construction on. On destruction it
 * writes a wait line and an end line for each slot that is not already joined. ThreadSlotJoin
 * waits for and closes a slot's thread handle, sets State to 3 and writes its two lines only once.
 * A child run of this same program checks the lines written during exit-time shutdown through a
 * log sink that writes to a file.
 */
#include "core/system/worker_threads.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/system/lib_scene.h"
#include "core/system/platform_seams.h"
#include "kxlib/kx.h"
#include "support/child_test.h"
#include "support/log_capture.h"

namespace {

using KXL::KX;

// Every slot line in these tests has this same text; the 0 matches the Number each fresh slot
// holds.
const char kWaitLine[] = "スレッド 0 終了待ち";
const char kEndLine[] = "スレッド 0 終了";

// The expected log for `slots` slots: a wait line and then an end line for each.
std::vector<std::string> SlotLines(int slots) {
  std::vector<std::string> lines;
  for (int i = 0; i < slots; ++i) {
    lines.push_back(kWaitLine);
    lines.push_back(kEndLine);
  }
  return lines;
}

// Whether another thread can take `lock` right now (it leaves it again).
bool FreeForOtherThreads(CRITICAL_SECTION* lock) {
  struct Probe {
    static DWORD WINAPI Run(void* arg) {
      CRITICAL_SECTION* cs = static_cast<CRITICAL_SECTION*>(arg);
      if (!TryEnterCriticalSection(cs)) return 0;
      LeaveCriticalSection(cs);
      return 1;
    }
  };
  // The probe runs on its own thread because critical sections are recursive, so the holder's own
  // TryEnter would always succeed. A thread that cannot be made counts as not free.
  HANDLE thread = CreateThread(nullptr, 0, Probe::Run, lock, 0, nullptr);
  if (!thread) return false;
  WaitForSingleObject(thread, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  return code == 1;
}

TEST(WorkerThreadTable, EightFreshSlotsAndSixteenLinesAtDestruction) {
  KX.LogWindowCreate();
  CRITICAL_SECTION lock;
  // `lock` is left uninitialised for the table to set up. The table is on the heap so the
  // destructor runs exactly where the capture can see it.
  auto* table = new KXL::WorkerThreadTable(&lock);
  ASSERT_EQ(table->WorkerThreadCount(), 8);
  for (int i = 0; i < 8; ++i) {
    const KXL::ThreadSlot& slot = table->Slot(i);
    EXPECT_EQ(slot.Flag, 1);
    EXPECT_EQ(slot.State, 0);
    EXPECT_EQ(slot.Thread, nullptr);
    EXPECT_EQ(slot.ThreadId, 0);
    EXPECT_EQ(slot.Number, 0);
  }
  // The table's lock works from construction on.
  EnterCriticalSection(&lock);
  EXPECT_FALSE(FreeForOtherThreads(&lock));
  LeaveCriticalSection(&lock);
  EXPECT_TRUE(FreeForOtherThreads(&lock));

  // The capture starts just before the delete, so only the destructor's lines are counted.
  kxtest::Capture capture;
  delete table;
  EXPECT_EQ(capture.Lines(), SlotLines(8));
}

TEST(WorkerThreadTable, JoinedSlotsStaySilent) {
  KX.LogWindowCreate();
  CRITICAL_SECTION lock;
  auto* table = new KXL::WorkerThreadTable(&lock);
  kxtest::Capture capture;
  // A slot with no thread still writes its pair of lines when joined.
  table->Slot(3).ThreadSlotJoin();
  EXPECT_EQ(capture.Lines(), SlotLines(1));
  EXPECT_EQ(table->Slot(3).State, 3);
  table->Slot(3).ThreadSlotJoin();  // a second join writes nothing
  EXPECT_EQ(capture.Lines(), SlotLines(1));

  capture.Clear();
  delete table;  // the joined slot is skipped at destruction
  // Seven slots remain unjoined, so seven pairs are written.
  EXPECT_EQ(capture.Lines(), SlotLines(7));
}

TEST(WorkerThreadTable, JoinWaitsForTheSlotsThreadAndClosesIt) {
  KX.LogWindowCreate();
  CRITICAL_SECTION lock;
  KXL::WorkerThreadTable table(&lock);
  // Static so that Run, which has no captures, can reach it.
  static volatile LONG finished = 0;
  struct Worker {
    static DWORD WINAPI Run(void*) {
      Sleep(100);
      InterlockedExchange(&finished, 1);
      return 0;
    }
  };
  KXL::ThreadSlot& slot = table.Slot(0);
  // The handle is set straight into the slot, so the join must wait out the worker's 100 ms sleep.
  slot.Thread = CreateThread(nullptr, 0, Worker::Run, nullptr, 0, nullptr);
  ASSERT_NE(slot.Thread, nullptr);
  HANDLE watch = nullptr;
  // A duplicate handle lets the thread be checked after the join has closed the slot's own handle.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), slot.Thread, GetCurrentProcess(), &watch, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  kxtest::Capture capture;
  slot.ThreadSlotJoin();
  EXPECT_EQ(finished, 1);
  // A zero-timeout wait returning WAIT_OBJECT_0 means the thread had ended before the join
  // returned.
  EXPECT_EQ(WaitForSingleObject(watch, 0), WAIT_OBJECT_0);
  EXPECT_EQ(slot.Thread, nullptr);
  EXPECT_EQ(slot.State, 3);
  EXPECT_EQ(capture.Lines(), SlotLines(1));
  CloseHandle(watch);
}

TEST(LibraryLock, ReadyAtStartupAndRecursive) {
  // The library's own table already exists before any test makes one.
  ASSERT_NE(KXL::Scene.WorkerThreads, nullptr);
  EXPECT_EQ(KXL::Scene.WorkerThreads->WorkerThreadCount(), 8);
  CRITICAL_SECTION* lock = &KX.LibraryLock;
  EXPECT_TRUE(FreeForOtherThreads(lock));
  EnterCriticalSection(lock);
  EnterCriticalSection(lock);
  EXPECT_FALSE(FreeForOtherThreads(lock));
  LeaveCriticalSection(lock);
  // A recursive lock taken twice must be left twice before another thread can take it.
  EXPECT_FALSE(FreeForOtherThreads(lock)) << "left once after two takes: still held";
  LeaveCriticalSection(lock);
  EXPECT_TRUE(FreeForOtherThreads(lock));
}

// --- shutdown at process exit, observed from a child process -------------

const char kExitLogVariable[] = "KX_WORKER_EXIT_LOG";
// The child's log file; it stays INVALID_HANDLE_VALUE until the child opens it.
HANDLE g_exit_log = INVALID_HANDLE_VALUE;

// The sink writes each line followed by '\n'. The handle is left open so lines written by
// exit-time destructors still reach the file.
void WriteExitLine(const char* line) {
  DWORD written = 0;
  WriteFile(g_exit_log, line, static_cast<DWORD>(strlen(line)), &written, nullptr);
  WriteFile(g_exit_log, "\n", 1, &written, nullptr);
}

// Runs only in the child: it opens the log window and mirrors every line to
// the file named by the variable, and keeps doing so while the exit-time
// destructors run after the test program returns.
TEST(LibraryShutdown, ChildWritesItsExitLog) {
  const char* path = std::getenv(kExitLogVariable);
  // The variable is set only in the child, so an ordinary run skips this test.
  if (!path) GTEST_SKIP() << "run by LibraryShutdown.SlotLinesAtProcessExit";
  g_exit_log = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(g_exit_log, INVALID_HANDLE_VALUE);
  KX.LogWindowCreate();
  // Installed after the window is made, so every later line, including the slot lines at exit,
  // goes to the file.
  KXL::seams::LogSinkSet(WriteExitLine);
  KX.LogPrint("child ready");
}

TEST(LibraryShutdown, SlotLinesAtProcessExit) {
  // The child skips this test so it does not start a child of its own.
  if (std::getenv(kExitLogVariable)) GTEST_SKIP() << "inside the child";
  char exe[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, exe, sizeof exe), 0u);
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
  const std::string log_path = std::string(temp) + "kx_exit_log_" + std::to_string(GetCurrentProcessId()) + ".txt";

  DWORD code = 1;
  // Reruns this executable filtered to the child test, with the variable set to the log path, and
  // waits up to 60000 ms for it to exit.
  ASSERT_TRUE(kxtest::ChildTestRun(exe, "LibraryShutdown.ChildWritesItsExitLog", kExitLogVariable,
                                   log_path.c_str(), 60000, &code))
      << "the child did not start or did not exit";
  // Exit code 0 means the child's test passed and its shutdown completed.
  EXPECT_EQ(code, 0u);

  std::vector<std::string> lines;
  HANDLE file = CreateFileA(log_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  CloseHandle(file);
  DeleteFileA(log_path.c_str());
  // Splits the text on '\n'; a last fragment without a newline is dropped, since every line the
  // sink writes ends with one.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));

  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "child ready");
  // The sixteen slot lines come as one run, and nothing else names a slot.
  const std::string slot_word = "スレッド";
  size_t first = lines.size();
  size_t count = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Only lines that start with the slot word are counted, and `first` records where the first of
    // them is.
    if (lines[i].compare(0, slot_word.size(), slot_word) != 0) continue;
    if (first == lines.size()) first = i;
    ++count;
  }
  ASSERT_EQ(count, 16u);
  // With exactly sixteen matching lines in all, the sixteen lines from `first` can equal the slot
  // lines only if they form one unbroken run.
  const std::vector<std::string> run(lines.begin() + first, lines.begin() + first + 16);
  EXPECT_EQ(run, SlotLines(8));
}

}  // namespace
