// A folder of the test's own for the files it writes, removed with what it
// holds. Windows.
#pragma once

#include <windows.h>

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

}  // namespace kxtest
