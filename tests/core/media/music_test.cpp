// The DirectMusic engine under Wine (which starts it on the ALSA null device),
// and its failure road through a CoCreateInstance stand-in.
#include "core/media/music.h"

#include <gtest/gtest.h>

#include <kxlib/kx.h>

#include "core/display/app_window.h"

namespace KXL {
namespace {

// True while COM is initialised on this thread (by anyone).
bool ComInitialisedHere() {
  const HRESULT hr = CoInitialize(nullptr);
  if (SUCCEEDED(hr)) CoUninitialize();
  return hr == S_FALSE;
}

class MusicTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MainWindow = CreateWindowA("STATIC", "music test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
  }
  static void TearDownTestSuite() {
    DestroyWindow(MainWindow);
    MainWindow = nullptr;
  }
  void TearDown() override {
    KX.MusicTerm();
    MusicComCreateSet(nullptr);
  }
};

TEST_F(MusicTest, InitStartsTheEngineAndTermTakesItAllDown) {
  ASSERT_FALSE(ComInitialisedHere());
  KX.MusicInit();
  MusicManager* music = MusicManagerGet();
  ASSERT_NE(nullptr, music);
  EXPECT_EQ(1, music->ComInitialized);
  EXPECT_NE(nullptr, music->Loader);
  ASSERT_NE(nullptr, music->Performance);
  EXPECT_TRUE(ComInitialisedHere());

  IDirectMusicAudioPath8* path = music->AudioPathGet();
  ASSERT_NE(nullptr, path) << "InitAudio must have made a default audio path";
  path->Release();
  // The listener may be missing on some systems; Wine provides it.
  ASSERT_NE(nullptr, music->Listener);
  EXPECT_EQ(64u, music->ListenerParams.dwSize);
  EXPECT_EQ(DS3D_DEFAULTDISTANCEFACTOR, music->ListenerParams.flDistanceFactor)
      << "the parameters must have been read from the listener";
  EXPECT_EQ(DS3D_DEFAULTROLLOFFFACTOR, music->ListenerParams.flRolloffFactor);

  // The notification event is auto-reset and starts unsignalled.
  HANDLE event = MusicEventGet();
  ASSERT_NE(nullptr, event);
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(event, 0));
  SetEvent(event);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(event, 0));

  KX.MusicTerm();
  EXPECT_EQ(nullptr, MusicManagerGet());
  EXPECT_EQ(nullptr, MusicEventGet());
  EXPECT_FALSE(ComInitialisedHere()) << "CoUninitialize must balance the constructor";
  KX.MusicTerm();  // a second term does nothing
}

TEST_F(MusicTest, TermWithoutInitDoesNothing) {
  KX.MusicTerm();
  EXPECT_EQ(nullptr, MusicManagerGet());
  EXPECT_EQ(nullptr, MusicEventGet());
}

// Hands out a real loader (keeping a reference to see that the library drops
// its own) and refuses the performance, as a system without DirectMusic's
// performance would.
IUnknown* g_loader = nullptr;
HRESULT WINAPI LoaderOnly(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* out) {
  if (IsEqualCLSID(clsid, CLSID_DirectMusicLoader)) {
    HRESULT hr = CoCreateInstance(clsid, outer, context, iid, out);
    if (SUCCEEDED(hr)) {
      g_loader = static_cast<IUnknown*>(*out);
      g_loader->AddRef();
    }
    return hr;
  }
  *out = nullptr;
  return REGDB_E_CLASSNOTREG;
}

HRESULT WINAPI NothingRegistered(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID* out) {
  *out = nullptr;
  return REGDB_E_CLASSNOTREG;
}

TEST_F(MusicTest, FailedInitLeavesMusicAbsentAndTermReleasesWhatExists) {
  MusicComCreateSet(LoaderOnly);
  KX.MusicInit();
  MusicManager* music = MusicManagerGet();
  ASSERT_NE(nullptr, music);
  ASSERT_NE(nullptr, g_loader);
  EXPECT_NE(nullptr, music->Loader);
  EXPECT_EQ(nullptr, music->Performance);
  EXPECT_NE(nullptr, MusicEventGet());

  KX.MusicTerm();
  EXPECT_EQ(nullptr, MusicManagerGet());
  EXPECT_EQ(nullptr, MusicEventGet());
  EXPECT_EQ(0u, g_loader->Release()) << "MusicTerm must release the loader";
  g_loader = nullptr;
  EXPECT_FALSE(ComInitialisedHere());

  MusicComCreateSet(NothingRegistered);
  KX.MusicInit();
  ASSERT_NE(nullptr, MusicManagerGet());
  EXPECT_EQ(nullptr, MusicManagerGet()->Loader);
  EXPECT_EQ(REGDB_E_CLASSNOTREG, MusicManagerGet()->Init(MainWindow, 128, DMUS_APATH_DYNAMIC_STEREO, 0));
  KX.MusicTerm();
  EXPECT_EQ(nullptr, MusicManagerGet());
  EXPECT_FALSE(ComInitialisedHere());
}

}  // namespace
}  // namespace KXL
