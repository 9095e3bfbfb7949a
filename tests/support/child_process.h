// Runs one test of the running test program again in a process of its own:
// for what only a fresh process shows (start-up values, exit-time
// destructors), whatever order the other tests run in.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kxtest {

// True inside a child started by ChildTestRun with `variable`.
inline bool InChildTest(const char* variable) { return std::getenv(variable) != nullptr; }

// Starts this program with only `test` ("Suite.Name") selected and `variable`
// set to `value`, and waits for it (a minute at most). The child's exit code
// (0 when its test passed), or -1 when it did not start or did not end.
inline long ChildTestRun(const char* test, const char* variable, const char* value = "1") {
  char exe[MAX_PATH];
  if (GetModuleFileNameA(nullptr, exe, sizeof exe) == 0) return -1;
  std::string command = std::string("\"") + exe + "\" --gtest_filter=" + test;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  SetEnvironmentVariableA(variable, value);
  const BOOL started = CreateProcessA(exe, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableA(variable, nullptr);
  if (!started) return -1;
  const DWORD waited = WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return waited == WAIT_OBJECT_0 ? long(code) : -1;
}

// For a test that must see a fresh process: at the top of the test,
//   if (kxtest::RanInFreshProcess()) return;
// In the test program it runs the test again alone in a child process, checks
// that it passed and returns true; inside that child it returns false and the
// test goes on.
inline bool RanInFreshProcess() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string test = std::string(info->test_suite_name()) + "." + info->name();
  const char kVariable[] = "KX_FRESH_PROCESS_TEST";
  const char* running = std::getenv(kVariable);
  if (running && test == running) return false;
  EXPECT_EQ(ChildTestRun(test.c_str(), kVariable, test.c_str()), 0) << test << " failed in its own process";
  return true;
}

}  // namespace kxtest
