// Sound effects under Wine with the ALSA null device: DirectSound starts, so
// loads, buffer formats, buffer contents and the ring order are real.
#include "core/media/sound.h"

#include <gtest/gtest.h>

#include <kxlib/kx.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/display/app_window.h"
#include "support/log_capture.h"
#include "support/wave_fixtures.h"

namespace KXL {
namespace {

using kxtest::Bytes;
using kxtest::WaveBytes;

// Directory, relative to the working directory, that holds every fixture file. FileSizeGet is also
// given it as a path that is not a file.
const char kDir[] = "sound_test_files";

// Joins with a backslash, so "long.wav" becomes "sound_test_files\long.wav".
std::string PathOf(const char* name) { return std::string(kDir) + "\\" + name; }

// 16-bit stereo, 22050 Hz: two seconds, so that early one-shot plays are
// still playing when the ring comes round to them.
const Bytes& LongSamples() {
  // A static local: the samples are built once, and the same bytes are later compared with a
  // buffer's contents.
  static const Bytes samples = kxtest::SquareSamples16(22050 * 2, 2);
  return samples;
}

// The window and the fixture files are made once per suite. Each test gets a sound system started
// by SetUp and taken down by TearDown.
class SoundTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KX.LogWindowCreate();
    window_ = CreateWindowA("STATIC", "sound test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                            nullptr, GetModuleHandleA(nullptr), nullptr);
    // SoundInit keeps this global as its window, as the first test checks.
    MainWindow = window_;
    CreateDirectoryA(kDir, nullptr);
    Write("long.wav", WaveBytes({kxtest::FmtChunk(1, 2, 22050, 16), {"data", LongSamples()}}));
    // 8-bit mono at 11025 Hz, with an odd 13-byte LIST chunk between fmt and data and 2000 samples
    // of 0x80.
    Write("list.wav", WaveBytes({kxtest::FmtChunk(1, 1, 11025, 8),
                                 {"LIST", Bytes(13, 'L')},
                                 {"data", Bytes(2000, 0x80)}}));
    // Format tag 3 with 32-bit samples, used to check what tag DirectSound is given.
    Write("float.wav", WaveBytes({kxtest::FmtChunk(3, 1, 8000, 32), {"data", Bytes(64, 0)}}));
    Write("empty.wav", WaveBytes({kxtest::FmtChunk(1, 1, 8000, 16), {"data", {}}}));
    Write("tiny.wav", WaveBytes({kxtest::FmtChunk(1, 1, 8000, 8), {"data", Bytes(3, 0x80)}}));
    Write("text.wav", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e'});
    // The fields after the bytes are the pad flag and the declared size: this data chunk declares
    // 5000 bytes but holds 100.
    WaveChunk short_data{"data", Bytes(100, 1), true, 5000};
    Write("cut.wav", WaveBytes({kxtest::FmtChunk(1, 1, 8000, 16), short_data}));
  }
  static void TearDownTestSuite() {
    DestroyWindow(window_);
    MainWindow = nullptr;
  }
  using WaveChunk = kxtest::WaveChunk;
  // ASSERT only returns from Write, so a failed file is reported by name and the suite goes on
  // writing the rest.
  static void Write(const char* name, const Bytes& bytes) {
    ASSERT_TRUE(kxtest::WriteBytes(PathOf(name), bytes)) << name;
  }

  void SetUp() override {
    KX.SoundInit();
    // Every test that follows needs a real device; without one the test stops here.
    ASSERT_NE(nullptr, SoundDeviceGet()) << "DirectSound needs the ALSA null device";
  }
  void TearDown() override {
    KX.SoundTerm();
    // The creator hook is reset after the term, so a test that installed NoDirectSound does not
    // affect the next SetUp.
    SoundCreatorSet(nullptr);
  }

  static HWND window_;
};
HWND SoundTest::window_ = nullptr;

TEST_F(SoundTest, InitCreatesDeviceAndPrimaryBufferAndTermReleasesThem) {
  ASSERT_NE(nullptr, SoundSystemGet());
  EXPECT_EQ(1, SoundSystemGet()->Ready);
  EXPECT_EQ(window_, SoundSystemGet()->Window);
  IDirectSoundBuffer* primary = SoundPrimaryBufferGet();
  ASSERT_NE(nullptr, primary);
  DSBCAPS caps{sizeof(DSBCAPS)};
  ASSERT_EQ(DS_OK, primary->GetCaps(&caps));
  EXPECT_TRUE(caps.dwFlags & DSBCAPS_PRIMARYBUFFER);

  IDirectSound* device = SoundDeviceGet();
  // An extra reference lets the test tell whether SoundTerm let go of its own: the final Release
  // must then return 0.
  device->AddRef();
  KX.SoundTerm();
  EXPECT_EQ(nullptr, SoundSystemGet());
  EXPECT_EQ(nullptr, SoundDeviceGet());
  EXPECT_EQ(nullptr, SoundPrimaryBufferGet());
  EXPECT_EQ(0u, device->Release()) << "SoundTerm must drop the library's reference";
  KX.SoundTerm();  // a second term does nothing
  // After term, playing is refused rather than touching freed buffers.
  EXPECT_FALSE(KX.SoundPlay(0));
}

TEST_F(SoundTest, SlotBoundsAreCheckedBeforeAnyLoad) {
  const std::string file = PathOf("list.wav");
  // Valid slots are 0 to 99: both neighbours and both int extremes are refused by load and by
  // play.
  for (int32_t slot : {-1, 100, 101, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(slot);
    EXPECT_FALSE(KX.SoundLoad(slot, file.c_str()));
    EXPECT_FALSE(KX.SoundPlay(slot));
  }
  for (int32_t slot : {0, 99}) {
    SCOPED_TRACE(slot);
    EXPECT_TRUE(KX.SoundLoad(slot, file.c_str()));
    // The out value is checked as 1, which says the slot holds a loaded record.
    int32_t loaded = 0;
    EXPECT_NE(nullptr, SoundSlotGet(slot, &loaded));
    EXPECT_EQ(1, loaded);
  }
}

TEST_F(SoundTest, LoadedRecordDescribesPcmAndOwnsACopyOfTheSamples) {
  ASSERT_TRUE(KX.SoundLoad(3, PathOf("list.wav").c_str()));
  const WaveData* wave = SoundSlotGet(3, nullptr);
  ASSERT_NE(nullptr, wave);
  EXPECT_EQ(WAVE_FORMAT_PCM, wave->Format.wFormatTag);
  EXPECT_EQ(1, wave->Format.nChannels);
  EXPECT_EQ(11025u, wave->Format.nSamplesPerSec);
  EXPECT_EQ(8, wave->Format.wBitsPerSample);
  // cbSize 0: no extra format bytes follow the PCM fields.
  EXPECT_EQ(0, wave->Format.cbSize);
  ASSERT_EQ(2000u, wave->DataSize);
  EXPECT_EQ(Bytes(2000, 0x80), Bytes(wave->Data, wave->Data + wave->DataSize));
  EXPECT_TRUE(KX.SoundPlay(3)) << "a LIST chunk between fmt and data plays normally";

  // Whatever tag the file carries, DirectSound is told PCM.
  ASSERT_TRUE(KX.SoundLoad(4, PathOf("float.wav").c_str()));
  // Only the tag is rewritten; the 32-bit sample size from the file is kept.
  EXPECT_EQ(WAVE_FORMAT_PCM, SoundSlotGet(4, nullptr)->Format.wFormatTag);
  EXPECT_EQ(32, SoundSlotGet(4, nullptr)->Format.wBitsPerSample);
}

TEST_F(SoundTest, FilesThatDoNotLoadEmptyTheSlotAndLogOneLine) {
  const struct {
    const char* name;
  } cases[] = {{"missing.wav"}, {"text.wav"}, {"cut.wav"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The slot first holds a good sound, so a failed load has to empty it, not merely leave it
    // empty.
    ASSERT_TRUE(KX.SoundLoad(7, PathOf("list.wav").c_str()));
    // Capture starts after the good load, so the only line counted is the failure's.
    kxtest::Capture capture;
    const std::string path = PathOf(c.name);
    EXPECT_FALSE(KX.SoundLoad(7, path.c_str()));
    // Starts at -1 so the expected 0 proves the out value was written.
    int32_t loaded = -1;
    EXPECT_EQ(nullptr, SoundSlotGet(7, &loaded)) << "the old sound must not stay playable";
    EXPECT_EQ(0, loaded);
    EXPECT_FALSE(KX.SoundPlay(7));
    ASSERT_EQ(1u, capture.Lines().size());
    EXPECT_EQ("*** ERROR *** " + path + " Loadできませんでした。", capture.Lines()[0]);
  }
}

TEST_F(SoundTest, EmptyDataLoadsButDoesNotPlay) {
  ASSERT_TRUE(KX.SoundLoad(5, PathOf("empty.wav").c_str()));
  const WaveData* wave = SoundSlotGet(5, nullptr);
  ASSERT_NE(nullptr, wave);
  EXPECT_EQ(0u, wave->DataSize);
  // Zero data bytes load as a record, but play refuses them.
  EXPECT_FALSE(KX.SoundPlay(5)) << "DirectSound has no zero-byte buffers";
  EXPECT_FALSE(KX.SoundPlay(6)) << "a slot never loaded plays nothing";
}

// A failed GetStatus is recorded as a test failure, and 0 is returned, which reads as not playing.
DWORD StatusOf(IDirectSoundBuffer* buffer) {
  DWORD status = 0;
  EXPECT_EQ(DS_OK, buffer->GetStatus(&status));
  return status;
}

// The one-shot index moves before each play and runs 2..7, then wraps to 1, skipping 0. Seven
// plays therefore end on index 1, and the eighth reuses buffer 2.
TEST_F(SoundTest, OneShotPlaysRotateThroughBuffersTwoToSevenThenOne) {
  ASSERT_TRUE(KX.SoundLoad(0, PathOf("long.wav").c_str()));
  const int32_t expected[] = {2, 3, 4, 5, 6, 7, 1, 2};
  IDirectSoundBuffer* first = nullptr;
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(KX.SoundPlay(0));
    EXPECT_EQ(expected[i], SoundOneShotIndexGet());
    IDirectSoundBuffer* buffer = SoundBufferGet(expected[i]);
    ASSERT_NE(nullptr, buffer);
    EXPECT_TRUE(StatusOf(buffer) & DSBSTATUS_PLAYING);
    EXPECT_FALSE(StatusOf(buffer) & DSBSTATUS_LOOPING);
    if (i == 0) {
      first = buffer;
      // Held so the first buffer can still be queried after the library replaces and releases it.
      first->AddRef();
    }
  }
  EXPECT_EQ(nullptr, SoundBufferGet(0)) << "buffer 0 is only for looping plays";
  // The eighth play took buffer 2 from the first, which was cut off.
  ASSERT_NE(first, SoundBufferGet(2));
  EXPECT_FALSE(StatusOf(first) & DSBSTATUS_PLAYING);
  EXPECT_EQ(0u, first->Release()) << "the library must have released the replaced buffer";
  // Plays on buffers 3 to 7 are under two seconds old, so they must still be running.
  for (int32_t index = 3; index <= 7; ++index) {
    EXPECT_TRUE(StatusOf(SoundBufferGet(index)) & DSBSTATUS_PLAYING) << index;
  }
}

// Records too short for any DirectSound buffer are refused before the ring
// moves: the sound playing in the next ring buffer goes on.
TEST_F(SoundTest, RecordTooShortForABufferLeavesTheRingAlone) {
  ASSERT_TRUE(KX.SoundLoad(0, PathOf("long.wav").c_str()));
  // Slot 1 gets zero data bytes and slot 2 three, both below DirectSound's minimum buffer size.
  ASSERT_TRUE(KX.SoundLoad(1, PathOf("empty.wav").c_str()));
  ASSERT_TRUE(KX.SoundLoad(2, PathOf("tiny.wav").c_str()));
  ASSERT_EQ(3u, SoundSlotGet(2, nullptr)->DataSize);
  // Fill the whole one-shot ring, so that every index has a sound to cut.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(KX.SoundPlay(0));
  ASSERT_EQ(1, SoundOneShotIndexGet());
  IDirectSoundBuffer* next = SoundBufferGet(2);
  ASSERT_NE(nullptr, next);
  next->AddRef();  // readable even if the library let it go
  for (int32_t slot : {1, 2}) {
    SCOPED_TRACE(slot);
    // A refused play must not advance the index, replace buffer 2, or stop the sound in it.
    EXPECT_FALSE(KX.SoundPlay(slot));
    EXPECT_EQ(1, SoundOneShotIndexGet());
    EXPECT_EQ(next, SoundBufferGet(2));
    EXPECT_TRUE(StatusOf(next) & DSBSTATUS_PLAYING);
  }
  // A real play advances the index to 2, which stops the sound in buffer 2.
  ASSERT_TRUE(KX.SoundPlay(0));
  EXPECT_EQ(2, SoundOneShotIndexGet());
  EXPECT_FALSE(StatusOf(next) & DSBSTATUS_PLAYING) << "cut off by the next real play";
  next->Release();
}

TEST_F(SoundTest, SecondaryBufferHoldsTheRecordsFormatAndSamples) {
  ASSERT_TRUE(KX.SoundLoad(1, PathOf("long.wav").c_str()));
  ASSERT_TRUE(KX.SoundPlay(1));
  IDirectSoundBuffer* buffer = SoundBufferGet(SoundOneShotIndexGet());
  ASSERT_NE(nullptr, buffer);

  DSBCAPS caps{sizeof(DSBCAPS)};
  ASSERT_EQ(DS_OK, buffer->GetCaps(&caps));
  EXPECT_EQ(LongSamples().size(), caps.dwBufferBytes);
  // Masked compare: DirectSound may add flags of its own, but these five must all be set.
  const DWORD wanted = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
                       DSBCAPS_LOCSOFTWARE | DSBCAPS_GLOBALFOCUS;
  EXPECT_EQ(wanted, caps.dwFlags & wanted);

  WAVEFORMATEX format{};
  ASSERT_EQ(DS_OK, buffer->GetFormat(&format, sizeof format, nullptr));
  EXPECT_EQ(WAVE_FORMAT_PCM, format.wFormatTag);
  EXPECT_EQ(2, format.nChannels);
  EXPECT_EQ(22050u, format.nSamplesPerSec);
  EXPECT_EQ(16, format.wBitsPerSample);
  // Set to 1 first, so reading 0 shows the getters wrote centre pan and full volume.
  LONG pan = 1, volume = 1;
  buffer->GetPan(&pan);
  buffer->GetVolume(&volume);
  EXPECT_EQ(0, pan);
  EXPECT_EQ(0, volume);

  // Stopped before locking so the contents are read whole. The entire-buffer lock may still come
  // back in two parts.
  buffer->Stop();
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD bytes1 = 0, bytes2 = 0;
  ASSERT_EQ(DS_OK, buffer->Lock(0, 0, &part1, &bytes1, &part2, &bytes2, DSBLOCK_ENTIREBUFFER));
  ASSERT_EQ(LongSamples().size(), bytes1 + bytes2);
  Bytes copied(static_cast<uint8_t*>(part1), static_cast<uint8_t*>(part1) + bytes1);
  // The second part is null when the whole buffer came back as one part.
  if (part2) copied.insert(copied.end(), static_cast<uint8_t*>(part2), static_cast<uint8_t*>(part2) + bytes2);
  buffer->Unlock(part1, bytes1, part2, bytes2);
  EXPECT_TRUE(copied == LongSamples());
}

TEST_F(SoundTest, ReloadingASlotReplacesItsRecord) {
  ASSERT_TRUE(KX.SoundLoad(9, PathOf("long.wav").c_str()));
  ASSERT_TRUE(KX.SoundLoad(9, PathOf("list.wav").c_str()));
  EXPECT_EQ(2000u, SoundSlotGet(9, nullptr)->DataSize);
}

// Model sounds are indexed by model 0 to 255 and index 0 to 99, and the flag they report is 0 even
// when loaded.
TEST_F(SoundTest, ModelSoundTableIsBoundedAndNeverPlayable) {
  const std::string file = PathOf("list.wav");
  const struct {
    int32_t model, index;
  } refused[] = {{256, 0}, {-1, 0}, {0, 100}, {0, -1}, {INT_MAX, 5}};
  for (const auto& c : refused) {
    SCOPED_TRACE(testing::Message() << c.model << "," << c.index);
    EXPECT_FALSE(ModelSoundSlotLoad(c.model, c.index, file.c_str()));
  }
  ASSERT_TRUE(ModelSoundSlotLoad(255, 99, file.c_str()));
  // Starts at -1 so the 0 read back shows the flag was written.
  int32_t flag = -1;
  const WaveData* wave = ModelSoundSlotGet(255, 99, &flag);
  ASSERT_NE(nullptr, wave);
  EXPECT_EQ(2000u, wave->DataSize);
  EXPECT_EQ(0, flag);
  EXPECT_FALSE(ModelSoundSlotLoad(0, 0, PathOf("missing.wav").c_str()));
  EXPECT_EQ(nullptr, ModelSoundSlotGet(0, 0, nullptr));
}

HRESULT WINAPI NoDirectSound(LPCGUID, LPDIRECTSOUND* out, LPUNKNOWN) {
  *out = nullptr;
  return DSERR_NODRIVER;
}

// Without a device, an in-range load returns true but stores nothing and logs nothing; an
// out-of-range slot is still refused.
TEST_F(SoundTest, WithoutDirectSoundLoadsAreSkippedAndPlaysFail) {
  KX.SoundTerm();
  SoundCreatorSet(NoDirectSound);
  KX.SoundInit();
  ASSERT_NE(nullptr, SoundSystemGet());
  EXPECT_EQ(nullptr, SoundDeviceGet());
  EXPECT_EQ(0, SoundSystemGet()->Ready);

  kxtest::Capture capture;
  EXPECT_TRUE(KX.SoundLoad(0, PathOf("list.wav").c_str()));
  EXPECT_TRUE(KX.SoundLoad(1, PathOf("missing.wav").c_str()));
  EXPECT_EQ(nullptr, SoundSlotGet(0, nullptr)) << "nothing is loaded without DirectSound";
  EXPECT_FALSE(KX.SoundPlay(0));
  EXPECT_FALSE(KX.SoundLoad(100, PathOf("list.wav").c_str()));
  EXPECT_TRUE(ModelSoundSlotLoad(1, 1, PathOf("list.wav").c_str()));
  EXPECT_EQ(nullptr, ModelSoundSlotGet(1, 1, nullptr));
  EXPECT_TRUE(capture.Lines().empty());
}

TEST(FileSizeGet, SizeOfFilesAndMinusOneOtherwise) {
  // Made here too, since this test does not use the fixture that creates it.
  CreateDirectoryA(kDir, nullptr);
  ASSERT_TRUE(kxtest::WriteBytes(PathOf("seven.bin"), Bytes(7, 1)));
  EXPECT_EQ(7, FileSizeGet(PathOf("seven.bin").c_str()));
  EXPECT_EQ(-1, FileSizeGet(PathOf("no such file").c_str()));
  // A directory has no file size, so its size is -1 like a missing file or a null path.
  EXPECT_EQ(-1, FileSizeGet(kDir));
  EXPECT_EQ(-1, FileSizeGet(nullptr));
}

}  // namespace
}  // namespace KXL
