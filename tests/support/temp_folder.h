// A folder of the test's own for the files it writes, removed with what it
// holds. Windows.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace kxtest {

// Deletes every file in `folder` (not below it), then the folder.
inline void FolderRemove(const std::string& folder) {
  WIN32_FIND_DATAA f;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &f);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      DeleteFileA((folder + "\\" + f.cFileName).c_str());
    } while (FindNextFileA(h, &f));
    FindClose(h);
  }
  RemoveDirectoryA(folder.c_str());
}

// A folder of this process's own below the working directory ("<stem>_<pid>"),
// the working directory while the object lives; then the old one is back and
// the folder removed with its files.
class WorkingFolder {
 public:
  explicit WorkingFolder(const char* stem) {
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof cwd, cwd);
    home_ = cwd;
    char name[64];
    std::snprintf(name, sizeof name, "%s_%lu", stem, GetCurrentProcessId());
    path_ = home_ + "\\" + name;
    CreateDirectoryA(path_.c_str(), nullptr);
    SetCurrentDirectoryA(path_.c_str());
  }
  ~WorkingFolder() {
    SetCurrentDirectoryA(home_.c_str());
    FolderRemove(path_);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::string home_, path_;
};

}  // namespace kxtest
