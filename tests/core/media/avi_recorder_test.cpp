// The dormant AVI frame writer against a real AVI file stream.
#include "core/media/avi_recorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace KXL {
namespace {

// AviFrameWrite must return false, and leave FrameCounter at 0, both with no stream and with a
// stream whose StreamReady flag is still clear.
TEST(AviRecorder, WritesNothingWithoutAStreamAndABuffer) {
  std::vector<uint8_t> frame(AviRecorder::kFrameBytes);
  AviRecorder no_stream;
  no_stream.FrameBuffer = frame.data();
  EXPECT_FALSE(no_stream.AviFrameWrite());
  AviRecorder not_ready;
  not_ready.FrameBuffer = frame.data();
  not_ready.Stream = reinterpret_cast<PAVISTREAM>(&frame);  // never touched: not ready
  EXPECT_FALSE(not_ready.AviFrameWrite());
  EXPECT_EQ(0, no_stream.FrameCounter);
  EXPECT_EQ(0, not_ready.FrameCounter);
}

TEST(AviRecorder, WritesEachFrameAsAKeyFrameAtTheCounter) {
  const char path[] = "avi_recorder_test.avi";
  // Deletes any leftover from an earlier run before the file is created.
  DeleteFileA(path);
  // Paired with AVIFileExit at the end; the AVIFile calls in between rely on it.
  AVIFileInit();
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIERR_OK, AVIFileOpenA(&file, path, OF_CREATE | OF_WRITE, nullptr));
  AVISTREAMINFOA info{};
  info.fccType = streamtypeVIDEO;
  info.dwScale = 1;
  // Frame rate is dwRate / dwScale = 60 frames a second.
  info.dwRate = 60;
  info.dwSuggestedBufferSize = AviRecorder::kFrameBytes;
  SetRect(&info.rcFrame, 0, 0, 1280, 720);
  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIERR_OK, AVIFileCreateStreamA(file, &stream, &info));
  BITMAPINFOHEADER format{};
  format.biSize = sizeof format;
  format.biWidth = 1280;
  format.biHeight = 720;
  format.biPlanes = 1;
  format.biBitCount = 24;
  format.biCompression = BI_RGB;
  format.biSizeImage = AviRecorder::kFrameBytes;
  ASSERT_EQ(AVIERR_OK, AVIStreamSetFormat(stream, 0, &format, sizeof format));

  std::vector<uint8_t> frame(AviRecorder::kFrameBytes);
  AviRecorder recorder;
  recorder.FrameBuffer = frame.data();
  recorder.Stream = stream;
  recorder.StreamReady = 1;
  for (int i = 0; i < 2; ++i) {
    // Frame i is filled with 0x40 + i, so frame 0 is all 0x40 and frame 1 is all 0x41.
    std::fill(frame.begin(), frame.end(), uint8_t(0x40 + i));
    EXPECT_TRUE(recorder.AviFrameWrite()) << i;
  }
  EXPECT_EQ(2, recorder.FrameCounter);
  // AVIStreamLength counts samples, and each video frame is one sample.
  EXPECT_EQ(2, AVIStreamLength(stream));
  // Releases the stream and the file so the file is complete before it is reopened for reading.
  AVIStreamRelease(stream);
  AVIFileRelease(file);

  // Read the file back.
  ASSERT_EQ(AVIERR_OK, AVIFileOpenA(&file, path, OF_READ, nullptr));
  ASSERT_EQ(AVIERR_OK, AVIFileGetStream(file, &stream, streamtypeVIDEO, 0));
  EXPECT_EQ(2, AVIStreamLength(stream));
  std::vector<uint8_t> back(AviRecorder::kFrameBytes);
  LONG bytes = 0, samples = 0;
  // Reads sample 1, the second frame, which must come back as all 0x41 and flagged as a key frame.
  ASSERT_EQ(AVIERR_OK, AVIStreamRead(stream, 1, 1, back.data(), AviRecorder::kFrameBytes, &bytes,
                                     &samples));
  EXPECT_EQ(AviRecorder::kFrameBytes, bytes);
  EXPECT_EQ(1, samples);
  EXPECT_EQ(std::vector<uint8_t>(AviRecorder::kFrameBytes, 0x41), back);
  EXPECT_TRUE(AVIStreamIsKeyFrame(stream, 1));
  AVIStreamRelease(stream);
  AVIFileRelease(file);
  AVIFileExit();
  DeleteFileA(path);
}

}  // namespace
}  // namespace KXL
