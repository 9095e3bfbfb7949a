// Reading whole files for the library's readers, and the line of a file that
// does not load.
#include "core/system/file_bytes.h"

#include <gtest/gtest.h>

#include <direct.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kxlib/kx.h"
#include "support/log_capture.h"

namespace {

using KXL::FileRead;

// Fixture folder, relative to the working directory; the folder itself also serves as a path that
// names no file.
constexpr char kDir[] = "file_bytes_fixtures";

// Writes the bytes in binary mode and returns the path; if fopen fails nothing is written but the
// path is still returned, so the case then fails on its comparison.
std::string FileWith(const char* name, const std::vector<uint8_t>& bytes) {
  _mkdir(kDir);
  const std::string path = std::string(kDir) + "\\" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

TEST(FileBytesRead, WholeFilesEmptyFilesAndFilesThatDoNotOpen) {
  const std::vector<uint8_t> content = {0, 1, 0xFF, 0x1A, '\r', '\n', 7};  // binary: no text translation
  struct Case {
    std::string path;
    FileRead result;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {FileWith("seven.bin", content), FileRead::Ok, content},
      {FileWith("empty.bin", {}), FileRead::Ok, {}},
      {std::string(kDir) + "\\missing.bin", FileRead::NotOpened, {}},
      {kDir, FileRead::NotOpened, {}},  // a folder
  };
  for (const Case& c : cases) {
    // The non-empty start shows the output is replaced, not appended to.
    std::vector<uint8_t> out = {9, 9};  // emptied whatever the result
    EXPECT_EQ(KXL::FileBytesRead(c.path.c_str(), &out), c.result) << c.path;
    EXPECT_EQ(out, c.bytes) << c.path;
  }
  std::vector<uint8_t> out = {9};
  // A null path counts as a file that does not open and still empties the output.
  EXPECT_EQ(KXL::FileBytesRead(nullptr, &out), FileRead::NotOpened);
  EXPECT_TRUE(out.empty());
}

TEST(FileLoadErrorLog, OneLineNamingTheFile) {
  // The log window is made first so the line has a window to go to; the whole capture is compared,
  // so exactly one line must be written.
  KXL::KX.LogWindowCreate();
  kxtest::Capture capture;
  KXL::FileLoadErrorLog("Data\\se.wav");
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"*** ERROR *** Data\\se.wav Loadできませんでした。"});
}

}  // namespace
