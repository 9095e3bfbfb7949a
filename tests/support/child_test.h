// Runs one test of the running test program again in a child process, for
// what a process shows only once or only from outside: its exit, the folder
// it runs from.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kxtest {

// Starts `exe` with --gtest_filter=`test` and the environment variable
// `variable` set to `value` for the child alone, and returns at once; false
// when the child could not be started. The caller closes both handles.
inline bool ChildTestStart(const std::string& exe, const char* test, const char* variable, const char* value,
                           PROCESS_INFORMATION* process) {
  *process = {};
  std::string command = "\"" + exe + "\" --gtest_filter=" + test;
  if (!SetEnvironmentVariableA(variable, value)) return false;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  const BOOL started = CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                      &startup, process);
  SetEnvironmentVariableA(variable, nullptr);
  return started != FALSE;
}

// ChildTestStart, then waits up to `timeout_ms`. False when the child could
// not be started or did not end in time (it is then ended); otherwise
// *exit_code holds its exit code.
inline bool ChildTestRun(const std::string& exe, const char* test, const char* variable, const char* value,
                         DWORD timeout_ms, DWORD* exit_code) {
  *exit_code = 99;
  PROCESS_INFORMATION process;
  if (!ChildTestStart(exe, test, variable, value, &process)) return false;
  const DWORD waited = WaitForSingleObject(process.hProcess, timeout_ms);
  if (waited == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, exit_code);
  } else {
    TerminateProcess(process.hProcess, 99);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return waited == WAIT_OBJECT_0;
}

// For a test that must see a fresh process (start-up values, a window not yet
// made or closed for good), whatever order the tests run in: at its top,
//   if (kxtest::RanInFreshProcess()) return;
// In the test program it runs the test again alone in a child process, checks
// that it passed there and returns true; inside that child it returns false
// and the test goes on.
inline bool RanInFreshProcess() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string test = std::string(info->test_suite_name()) + "." + info->name();
  const char kVariable[] = "KX_FRESH_PROCESS_TEST";
  const char* running = std::getenv(kVariable);
  if (running && test == running) return false;
  char exe[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, exe, sizeof exe);
  EXPECT_GT(length, 0u);
  DWORD code = 99;
  EXPECT_TRUE(ChildTestRun(exe, test.c_str(), kVariable, test.c_str(), 60000, &code))
      << test << ": the child did not start or did not exit";
  EXPECT_EQ(code, 0u) << test << " failed in its own process";
  return true;
}

}  // namespace kxtest
