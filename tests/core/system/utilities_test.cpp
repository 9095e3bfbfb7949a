/*
 * Tests the library's global light, fade, colour and file-name state, and its file and folder
 * helpers. StartupValues reads the globals as they are at start-up, while the setter tests write
 * them directly and check the fields afterwards. Tests that touch the disk share ScratchDir: it
 * makes a per-process folder under the temporary folder and records each file and folder it
 * creates. In TearDown it restores the working directory, then deletes the files and the folders
 * in reverse order of creation.
 */
#include "core/system/utilities.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <direct.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "support/child_test.h"
#include "support/log_capture.h"

namespace {

using KXL::KX;

// The start-up values, read in a fresh process before anything changes them.
TEST(Utilities, StartupValues) {
  if (kxtest::RanInFreshProcess()) return;
  EXPECT_EQ(KXL::Light.Position[0], 0.0f);
  EXPECT_EQ(KXL::Light.Position[1], 0.0f);
  EXPECT_EQ(KXL::Light.Position[2], 0.0f);
  EXPECT_EQ(KXL::Light.Color[0], 1.0f);
  EXPECT_EQ(KXL::Light.Color[1], 1.0f);
  EXPECT_EQ(KXL::Light.Color[2], 1.0f);
  EXPECT_EQ(KXL::Light.FadeLevel, 0.0f);
  EXPECT_EQ(KXL::LastFadeLevel, -1.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(KXL::TextColor[i], 255);
  EXPECT_EQ(KXL::Scene.ShadowColor[0], 0.0f);
  // The start-up shadow colour is black with alpha 0.2.
  EXPECT_EQ(KXL::Scene.ShadowColor[3], 0.2f);
  EXPECT_STREQ(KXL::CurrentFileName, "");
}

// A scratch folder under the temporary folder, removed with its files.
class ScratchDir : public testing::Test {
 protected:
  // The folder name carries the process id, so separate test processes do not collide.
  // CreateDirectoryA fails if the folder is left over from a run with the same id, and that fails
  // SetUp.
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    dir_ = std::string(temp) + "kx_utilities_" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
    char cwd[MAX_PATH];
    ASSERT_NE(_getcwd(cwd, sizeof cwd), nullptr);
    // Remembered so tests that change directory can be undone in TearDown.
    start_cwd_ = cwd;
  }
  void TearDown() override {
    // The working directory is moved back first, because Windows does not remove a folder that is
    // a process's current directory.
    _chdir(start_cwd_.c_str());
    for (const std::string& file : files_) DeleteFileA(file.c_str());
    // Files go first so the folders are empty; folders go in reverse order so sub-folders are
    // removed before their parents.
    for (auto it = dirs_.rbegin(); it != dirs_.rend(); ++it) RemoveDirectoryA(it->c_str());
    RemoveDirectoryA(dir_.c_str());
  }
  std::string MakeFile(const std::string& name, const char* content = "data") {
    const std::string path = dir_ + "\\" + name;
    // CREATE_ALWAYS truncates any existing file. EXPECT is used rather than ASSERT because the
    // helper returns a value, so on failure the path is still recorded and returned.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    // Writes strlen(content) bytes, so "" gives a zero-byte file.
    WriteFile(h, content, static_cast<DWORD>(std::strlen(content)), &written, nullptr);
    CloseHandle(h);
    files_.push_back(path);
    return path;
  }
  std::string MakeDir(const std::string& name) {
    const std::string path = dir_ + "\\" + name;
    EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
    dirs_.push_back(path);
    return path;
  }
  static std::string Cwd() {
    char cwd[MAX_PATH];
    // Gives an empty string if _getcwd fails.
    return _getcwd(cwd, sizeof cwd) ? cwd : "";
  }

  std::string dir_;
  std::string start_cwd_;
  std::vector<std::string> files_;
  std::vector<std::string> dirs_;
};

using FileExistsTest = ScratchDir;

TEST_F(FileExistsTest, ReadableFilesOnly) {
  const std::string plain = MakeFile("model.kxp");
  const std::string japanese = MakeFile("テスト表示.kxp");  // 表 and 示: trail bytes 0x5C, 0xA6
  const std::string empty = MakeFile("empty.bin", "");
  EXPECT_TRUE(KX.FileExists(plain.c_str()));
  EXPECT_TRUE(KX.FileExists(japanese.c_str()));
  EXPECT_TRUE(KX.FileExists(empty.c_str()));
  EXPECT_FALSE(KX.FileExists((dir_ + "\\missing.kxp").c_str()));
  // The name is a prefix of an existing file's name, which must not match.
  EXPECT_FALSE(KX.FileExists((dir_ + "\\テスト.kxp").c_str()));
  EXPECT_FALSE(KX.FileExists(dir_.c_str()));  // a folder is not a readable file
  // An empty name and a null pointer both report no file.
  EXPECT_FALSE(KX.FileExists(""));
  EXPECT_FALSE(KX.FileExists(nullptr));

  // Relative names resolve against the working directory.
  ASSERT_EQ(_chdir(dir_.c_str()), 0);
  EXPECT_TRUE(KX.FileExists("テスト表示.kxp"));
  // A name cut short inside its Japanese part finds nothing.
  EXPECT_FALSE(KX.FileExists("テスト表.kxp"));
}

TEST_F(FileExistsTest, FileOpenedWithoutSharingIsNotReadable) {
  const std::string path = MakeFile("locked.kxp");
  // Share mode 0 makes any other open fail, so a name that exists but cannot be opened for reading
  // counts as absent.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(KX.FileExists(path.c_str()));
  CloseHandle(h);
  EXPECT_TRUE(KX.FileExists(path.c_str()));  // and it did not keep the file open
  // The file is removed here, so TearDown's DeleteFileA on it simply fails.
  EXPECT_TRUE(DeleteFileA(path.c_str()));
}

using DirSetTest = ScratchDir;

TEST_F(DirSetTest, ChangesTheWorkingDirectory) {
  // A folder name with two-byte characters, including 表, must be kept whole by DirSet.
  const std::string sub = MakeDir("モデル表");
  MakeFile("モデル表\\a.x");
  ASSERT_EQ(KX.DirSet(sub.c_str()), 0);
  EXPECT_TRUE(KX.FileExists("a.x"));
  // ".." leads back to dir_, where the sub-folder's relative path resolves again.
  EXPECT_EQ(KX.DirSet(".."), 0);
  EXPECT_TRUE(KX.FileExists("モデル表\\a.x"));
  EXPECT_EQ(KX.DirSet("モデル表"), 0);  // relative
  EXPECT_TRUE(KX.FileExists("a.x"));
}

TEST_F(DirSetTest, FailureLeavesTheDirectoryAndLogsNothing) {
  // The log window is made first so that any line DirSet wrote would be captured.
  KX.LogWindowCreate();
  kxtest::Capture capture;
  // Starts from a known directory, so the unchanged-directory check has a fixed reference.
  ASSERT_EQ(KX.DirSet(dir_.c_str()), 0);
  const std::string before = Cwd();
  // A missing folder, a plain file, an empty name and null each give a nonzero result.
  EXPECT_NE(KX.DirSet((dir_ + "\\missing").c_str()), 0);
  EXPECT_NE(KX.DirSet(MakeFile("plain.txt").c_str()), 0);
  EXPECT_NE(KX.DirSet(""), 0);
  EXPECT_NE(KX.DirSet(nullptr), 0);
  EXPECT_EQ(Cwd(), before);
  EXPECT_TRUE(capture.Lines().empty());
  EXPECT_TRUE(capture.Boxes().empty());
}

TEST(FileNameSet, CopiesAndCutsToTheField) {
  KX.FileNameSet("Data\\model.kxp");
  EXPECT_STREQ(KXL::CurrentFileName, "Data\\model.kxp");

  const std::string longer(300, 'n');
  KX.FileNameSet(longer.c_str());
  // A 300-character name is stored as its first 255 characters.
  EXPECT_EQ(std::strlen(KXL::CurrentFileName), 255u);
  EXPECT_EQ(std::string(KXL::CurrentFileName), longer.substr(0, 255));

  // Null clears the name to an empty string.
  KX.FileNameSet(nullptr);
  EXPECT_STREQ(KXL::CurrentFileName, "");
}

TEST(FadeLevelSet, StoresOnlyWhenTheLevelChanges) {
  KXL::LastFadeLevel = -1.0f;  // no level set yet, as at start-up
  KXL::Light.FadeLevel = 0.5f;
  KX.FadeLevelSet(0.0f);  // differs from the initial -1: stored
  EXPECT_EQ(KXL::Light.FadeLevel, 0.0f);
  EXPECT_EQ(KXL::LastFadeLevel, 0.0f);

  KXL::Light.FadeLevel = 0.5f;
  KX.FadeLevelSet(0.0f);  // same level again: nothing is written
  EXPECT_EQ(KXL::Light.FadeLevel, 0.5f);

  // A new level is written to both Light.FadeLevel and LastFadeLevel.
  KX.FadeLevelSet(0.25f);
  EXPECT_EQ(KXL::Light.FadeLevel, 0.25f);
  EXPECT_EQ(KXL::LastFadeLevel, 0.25f);
}

TEST(LightSetters, StoreTheirValuesUnclamped) {
  // Out-of-range values, negative or above 1, are stored exactly as given, and the setter returns
  // true.
  EXPECT_TRUE(KX.LightColorSet(2.5f, -1.0f, 0.25f));
  EXPECT_EQ(KXL::Light.Color[0], 2.5f);
  EXPECT_EQ(KXL::Light.Color[1], -1.0f);
  EXPECT_EQ(KXL::Light.Color[2], 0.25f);

  EXPECT_TRUE(KX.LightPosSet(-10.0f, 20.0f, 0.0f));
  EXPECT_EQ(KXL::Light.Position[0], -10.0f);
  EXPECT_EQ(KXL::Light.Position[1], 20.0f);
  EXPECT_EQ(KXL::Light.Position[2], 0.0f);

  // AmbientSet writes KX.Ambient, not the Light record.
  KX.AmbientSet(0.5f, 1.5f, -0.125f);
  EXPECT_EQ(KX.Ambient[0], 0.5f);
  EXPECT_EQ(KX.Ambient[1], 1.5f);
  EXPECT_EQ(KX.Ambient[2], -0.125f);

  KX.ShadowColorSet(0.0f, 0.0f, 0.0f, 0.25f);  // the shadow sample's value
  EXPECT_EQ(KXL::Scene.ShadowColor[2], 0.0f);
  EXPECT_EQ(KXL::Scene.ShadowColor[3], 0.25f);
  KX.ShadowColorSet(1.0f, 0.5f, 2.0f, -1.0f);
  EXPECT_EQ(KXL::Scene.ShadowColor[0], 1.0f);
  EXPECT_EQ(KXL::Scene.ShadowColor[1], 0.5f);
  EXPECT_EQ(KXL::Scene.ShadowColor[2], 2.0f);
  EXPECT_EQ(KXL::Scene.ShadowColor[3], -1.0f);

  KX.TextColorSet(255, 0, 0, 128);
  EXPECT_EQ(KXL::TextColor[0], 255);
  EXPECT_EQ(KXL::TextColor[1], 0);
  EXPECT_EQ(KXL::TextColor[2], 0);
  EXPECT_EQ(KXL::TextColor[3], 128);

  // LightInit puts the start-up record back.
  KXL::Light.LightInit();
  EXPECT_EQ(KXL::Light.Color[1], 1.0f);
  EXPECT_EQ(KXL::Light.Position[0], 0.0f);
  EXPECT_EQ(KXL::Light.FadeLevel, 0.0f);
}

using ShellOpenTest = ScratchDir;

// Only a target that cannot open is tried: anything else would start a viewer.
TEST_F(ShellOpenTest, MissingTargetReportsTheShellsError) {
  // As with ShellExecute, a returned value of 32 or less is an error code; SE_ERR_FNF means file
  // not found.
  const HINSTANCE result = KX.ShellOpen((dir_ + "\\missing.html").c_str());
  EXPECT_LE(reinterpret_cast<INT_PTR>(result), 32);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(result), SE_ERR_FNF);
}

}  // namespace
