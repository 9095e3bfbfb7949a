/*
 * Tests WaveParse, which reads a RIFF/WAVE byte block into a WaveFile record and returns a
 * WaveStatus. Every test goes through Parse, which hands the parser a heap copy of exactly the
 * file's size and then moves the returned Data pointer back into the caller's vector. Table tests
 * cover chunk layouts that must parse, with the fields expected, and files that must be refused,
 * with the status expected and the record left untouched. A sweep over every prefix of a valid
 * file checks that a cut file never parses, and a last test passes a null pointer.
 */
#include "core/media/wave_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "support/wave_fixtures.h"

namespace {

using KXL::WaveFile;
using KXL::WaveParse;
using KXL::WaveStatus;
using kxtest::Bytes;
using kxtest::FmtChunk;
using kxtest::WaveBytes;
using kxtest::WaveChunk;

// Parses from a heap block of exactly the file's size, so that the sanitizers
// see any read past its end.
WaveStatus Parse(const Bytes& file, WaveFile* out) {
  // At least one byte is allocated so an empty file still has a block to point at. The size handed
  // to WaveParse stays file.size(), so it is 0 for an empty file.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[file.size() ? file.size() : 1]);
  if (!file.empty()) std::memcpy(copy.get(), file.data(), file.size());
  WaveStatus status = WaveParse(copy.get(), file.size(), out);
  // `Data` points into the copy, which dies here: keep only its offset.
  if (status == WaveStatus::Ok) {
    // Same offset, other base: if WaveParse set Data to copy+N, it becomes file.data()+N, which is
    // still valid after the copy is freed.
    out->Data = file.data() + (out->Data - copy.get());
  }
  return status;
}

// Eight distinct bytes, so a Data pointer that is off by even one byte fails the memcmp checks.
const Bytes kSamples = {1, 2, 3, 4, 5, 6, 7, 8};

TEST(WaveParse, ReadsFormatFieldsAndDataOfAPlainFile) {
  Bytes file = WaveBytes({FmtChunk(1, 2, 44100, 16), {"data", kSamples}});
  WaveFile w{};
  ASSERT_EQ(WaveStatus::Ok, Parse(file, &w));
  EXPECT_EQ(1, w.FormatTag);
  EXPECT_EQ(2, w.Channels);
  EXPECT_EQ(44100u, w.SamplesPerSec);
  // Block align 4 is 2 channels times 16 bits / 8, and the average rate is 44100 frames times
  // those 4 bytes.
  EXPECT_EQ(44100u * 4, w.AvgBytesPerSec);
  EXPECT_EQ(4, w.BlockAlign);
  EXPECT_EQ(16, w.BitsPerSample);
  ASSERT_EQ(kSamples.size(), w.DataSize);
  EXPECT_EQ(0, std::memcmp(w.Data, kSamples.data(), kSamples.size()));
  // Data must point at the file's own last eight bytes, not at a copy of them.
  EXPECT_EQ(file.data() + file.size() - kSamples.size(), w.Data);
}

// Files that parse: what the chunk list looks like and what must come out.
TEST(WaveParse, AcceptedChunkLayouts) {
  struct Case {
    const char* name;
    std::vector<WaveChunk> chunks;
    uint16_t tag, channels;
    uint32_t rate;
    uint32_t data_size;
  };
  // An odd size makes the writer add a pad byte after the body; the unpadded copy below leaves it
  // out, and both layouts must still reach the data chunk.
  WaveChunk list_odd{"LIST", Bytes(7, 'x')};
  WaveChunk list_odd_unpadded = list_odd;
  list_odd_unpadded.pad = false;
  WaveChunk fmt_tail{"fmt\x01", kxtest::FmtBody(1, 1, 8000, 8)};
  const Case cases[] = {
      {"LIST between fmt and data",
       {FmtChunk(1, 1, 22050, 16), {"LIST", Bytes(26, 'i')}, {"data", kSamples}}, 1, 1, 22050, 8},
      {"a later fmt overrides an earlier one",
       {FmtChunk(1, 1, 11025, 8), FmtChunk(1, 2, 48000, 16), {"data", kSamples}}, 1, 2, 48000, 8},
      {"float tag is reported as written", {FmtChunk(3, 1, 22050, 32), {"data", kSamples}}, 3, 1, 22050, 8},
      {"extensible tag is reported as written", {FmtChunk(0xFFFE, 2, 22050, 16), {"data", kSamples}}, 0xFFFE, 2, 22050, 8},
      {"zero data bytes", {FmtChunk(1, 1, 22050, 16), {"data", {}}}, 1, 1, 22050, 0},
      {"odd chunk followed by its pad byte", {FmtChunk(1, 1, 22050, 16), list_odd, {"data", kSamples}}, 1, 1, 22050, 8},
      {"odd chunk without a pad byte", {FmtChunk(1, 1, 22050, 16), list_odd_unpadded, {"data", kSamples}}, 1, 1, 22050, 8},
      {"fourth byte of the fmt id is not compared", {fmt_tail, {"data", kSamples}}, 1, 1, 8000, 8},
      {"fmt with cbSize and extra bytes",
       {{"fmt ", kxtest::FmtBody(1, 1, 22050, 16, 2)}, {"data", kSamples}}, 1, 1, 22050, 8},
      {"a 12-byte fmt is skipped, a full one later counts",
       {{"fmt ", Bytes(12, 0x55)}, FmtChunk(1, 1, 16000, 16), {"data", kSamples}}, 1, 1, 16000, 8},
      {"the walk ends at the first data chunk",
       {FmtChunk(1, 1, 22050, 16), {"data", kSamples}, FmtChunk(1, 2, 44100, 16), {"data", Bytes(40, 9)}},
       1, 1, 22050, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = WaveBytes(c.chunks);
    WaveFile w{};
    ASSERT_EQ(WaveStatus::Ok, Parse(file, &w));
    EXPECT_EQ(c.tag, w.FormatTag);
    EXPECT_EQ(c.channels, w.Channels);
    EXPECT_EQ(c.rate, w.SamplesPerSec);
    EXPECT_EQ(c.data_size, w.DataSize);
    // Only the eight-sample cases have sample bytes to compare; the zero-data case stops at its
    // size check.
    if (c.data_size == kSamples.size()) {
      EXPECT_EQ(0, std::memcmp(w.Data, kSamples.data(), kSamples.size()));
    }
  }
}

// Files that must fill nothing, with the reason.
TEST(WaveParse, RefusedFilesLeaveTheRecordUnchanged) {
  struct Case {
    const char* name;
    Bytes file;
    WaveStatus status;
  };
  // Each refused file below is built from this good one by breaking one thing.
  Bytes good = WaveBytes({FmtChunk(1, 1, 22050, 16), {"data", kSamples}});
  Bytes not_riff = good;
  // Byte 0 is the first letter of the "RIFF" tag.
  not_riff[0] = 'X';
  Bytes not_wave = good;
  // Bytes 8 to 11 hold the "WAVE" form type, so byte 11 is its last letter.
  not_wave[11] = 'X';
  // The declared size jumps far past the end, so the walk never reaches the data chunk: NoData,
  // not Truncated.
  WaveChunk huge_list{"LIST", Bytes(4, 0), true, 0x7FFFFFF0};
  WaveChunk huge_data{"data", kSamples, true, 0xFFFFFFFF};
  // Declares one byte more than it holds: 9 declared against 8 present.
  WaveChunk long_data{"data", kSamples, true, int64_t(kSamples.size()) + 1};
  const Case cases[] = {
      {"empty", {}, WaveStatus::NotWave},
      {"shorter than the header", Bytes(good.begin(), good.begin() + 11), WaveStatus::NotWave},
      {"not RIFF", not_riff, WaveStatus::NotWave},
      {"not WAVE", not_wave, WaveStatus::NotWave},
      {"header only", Bytes(good.begin(), good.begin() + 12), WaveStatus::NoData},
      {"no data chunk", WaveBytes({FmtChunk(1, 1, 22050, 16), {"LIST", Bytes(6, 1)}}), WaveStatus::NoData},
      {"chunk size past the end", WaveBytes({FmtChunk(1, 1, 22050, 16), huge_list, {"data", kSamples}}),
       WaveStatus::NoData},
      {"data size past the end by one", WaveBytes({FmtChunk(1, 1, 22050, 16), long_data}), WaveStatus::Truncated},
      {"data size 0xFFFFFFFF", WaveBytes({FmtChunk(1, 1, 22050, 16), huge_data}), WaveStatus::Truncated},
      {"data before fmt", WaveBytes({{"data", kSamples}, FmtChunk(1, 1, 22050, 16)}), WaveStatus::NoFormat},
      {"only a 12-byte fmt", WaveBytes({{"fmt ", Bytes(12, 0x55)}, {"data", kSamples}}), WaveStatus::NoFormat},
      {"fmX is not fmt", WaveBytes({{"fmX ", kxtest::FmtBody(1, 1, 8000, 8)}, {"data", kSamples}}),
       WaveStatus::NoFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaveFile w{};
    // Sentinels: a refused parse must leave them as set. Data stays null from the
    // zero-initialisation.
    w.Channels = 77;
    w.DataSize = 1234;
    EXPECT_EQ(c.status, Parse(c.file, &w));
    EXPECT_EQ(77, w.Channels);
    EXPECT_EQ(1234u, w.DataSize);
    EXPECT_EQ(nullptr, w.Data);
  }
}

// Every cut of a valid file (with an odd chunk, so the pad logic runs at the
// cut) stays inside the bytes and parses only when the data is complete.
TEST(WaveParse, EveryTruncationStaysInBounds) {
  // The LIST chunk's odd size of 5 means some cuts fall on its pad byte.
  Bytes file = WaveBytes({FmtChunk(1, 1, 22050, 16), {"LIST", Bytes(5, 'z')}, {"data", kSamples}});
  // Every strict prefix, from 0 bytes up to one byte short, must fail with some non-Ok status.
  for (size_t n = 0; n < file.size(); ++n) {
    SCOPED_TRACE(n);
    WaveFile w{};
    EXPECT_NE(WaveStatus::Ok, Parse(Bytes(file.begin(), file.begin() + n), &w));
  }
  WaveFile w{};
  EXPECT_EQ(WaveStatus::Ok, Parse(file, &w));
}

TEST(WaveParse, NullBytesAreRefused) {
  WaveFile w{};
  // A null pointer with a non-zero size must be refused, not read.
  EXPECT_EQ(WaveStatus::NotWave, WaveParse(nullptr, 100, &w));
}

}  // namespace
