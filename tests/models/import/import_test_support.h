// What the tests of the model importers share.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "models/import/import_model.h"
#include "support/byte_writer.h"
#include "support/import_check.h"

namespace kxtest {

template <typename Parse>
KXL::ImportModel ParseBytes(Parse parse, const Bytes& bytes, const KXL::ImportLimits& limits = {}) {
  return parse(bytes.data(), bytes.size(), limits);
}

inline void ExpectRefused(const KXL::ImportModel& m) {
  EXPECT_EQ(m.Outcome, KXL::ImportOutcome::Refused);
  EXPECT_EQ(ImportProblem(m), nullptr);
  EXPECT_EQ(m.Note, KXL::ImportNote::Refused);
  char line[300];
  EXPECT_FALSE(KXL::ImportLogFormat(m, "a.file", line, sizeof line));
}

inline void ExpectLoaded(const KXL::ImportModel& m) {
  ASSERT_EQ(m.Outcome, KXL::ImportOutcome::Loaded);
  const char* problem = ImportProblem(m);
  EXPECT_EQ(problem, nullptr) << problem;
}

inline void ExpectVec(const KXL::Vec3& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

inline void ExpectColour(const KXL::ImportColor& c, float r, float g, float b, float a) {
  EXPECT_FLOAT_EQ(c.r, r);
  EXPECT_FLOAT_EQ(c.g, g);
  EXPECT_FLOAT_EQ(c.b, b);
  EXPECT_FLOAT_EQ(c.a, a);
}

// Every prefix of `full` parses to a model that keeps its promises; returns
// how many of them loaded.
template <typename Parse>
size_t EveryPrefixConsistent(Parse parse, const Bytes& full) {
  size_t loaded = 0;
  for (size_t n = 0; n <= full.size(); ++n) {
    const KXL::ImportModel m = ParseBytes(parse, Prefix(full, n));
    const char* problem = ImportProblem(m);
    EXPECT_EQ(problem, nullptr) << "cut at " << n << " of " << full.size() << ": " << problem;
    loaded += m.Outcome == KXL::ImportOutcome::Loaded;
  }
  return loaded;
}

// Every byte of `full` changed in turn (xor with each of a few masks, so
// digits, line ends, quotes, braces, lengths and signs all turn into others):
// every result keeps its promises. Returns how many of them loaded.
template <typename Parse>
size_t EveryByteChangedConsistent(Parse parse, const Bytes& full) {
  size_t loaded = 0;
  Bytes changed = full;
  for (size_t i = 0; i < full.size(); ++i) {
    for (uint8_t mask : {0x01, 0x0F, 0x20, 0x80, 0xFF}) {
      changed[i] = uint8_t(full[i] ^ mask);
      const KXL::ImportModel m = ParseBytes(parse, changed);
      const char* problem = ImportProblem(m);
      EXPECT_EQ(problem, nullptr) << "byte " << i << " xor " << int(mask) << ": " << problem;
      loaded += m.Outcome == KXL::ImportOutcome::Loaded;
    }
    changed[i] = full[i];
  }
  return loaded;
}

// For formats that refuse files: some changed bytes still load, some refuse.
template <typename Parse>
void ExpectChangedBytesLoadOrRefuse(Parse parse, const Bytes& full) {
  const size_t loaded = EveryByteChangedConsistent(parse, full);
  EXPECT_GT(loaded, 0u);
  EXPECT_LT(loaded, 5 * full.size());
}

// The log line of a model for the path "m.file".
inline std::string LogOf(const KXL::ImportModel& m) {
  char line[300];
  return KXL::ImportLogFormat(m, "m.file", line, sizeof line) ? line : "";
}

}  // namespace kxtest
