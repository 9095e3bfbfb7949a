// How a program ended, left in a file its runner names (KX_RESULT_FILE): the
// exit code it is about to return, written once its work is done and before
// the exit-time teardown. Under Wine the wineserver kills a process whose
// teardown is still running about a second after its last thread ended,
// which a loaded machine makes common: the runner then sees the kill, not the
// program's result, and the file tells it how the program had ended
// (tools/wine-run). The test programs, the smoke driver and the build's tools
// leave it.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kxtest {

// The file this process is to report to, or "" when none was asked for. The
// variable is taken out of the environment: a program this one starts (a
// test run again in a child process) is not the one the runner waits for.
inline std::string ResultFileTake() {
  const char* value = std::getenv("KX_RESULT_FILE");
  std::string path = value ? value : "";
  if (!path.empty()) SetEnvironmentVariableA("KX_RESULT_FILE", nullptr);
  return path;
}

// Writes `code` to `path` (nothing for ""), once the program has finished.
inline void ResultFileWrite(const std::string& path, int code) {
  if (path.empty()) return;
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fprintf(f, "%d\n", code);
    std::fclose(f);
  }
}

// Runs `body` (the program's work, returning its exit code) and leaves that
// code for the runner; returns it.
template <typename Body>
int ResultFileRun(Body body) {
  const std::string path = ResultFileTake();
  const int code = body();
  std::fflush(stdout);
  std::fflush(stderr);
  ResultFileWrite(path, code);
  return code;
}

}  // namespace kxtest
