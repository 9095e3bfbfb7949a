/*
 * Tests the kUtil helper object in two parts: splitting a file name at its last dot, and two
 * random helpers checked against the C library generator. FileExtGet returns the text after the
 * last dot and FileExtCut the text before it. Each random test first uses Sequence to record what
 * a fresh generator yields for a seed. It then reseeds with the same seed, calls the helper and
 * compares both its results and the next raw std::rand() value, so the number of draws a helper
 * uses is checked as well as its values. All tests share the process-wide rand state, so each must
 * reseed right before calling a helper.
 */
#include "kxlib/util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

// One const instance serves every test, so the helpers are called as const members.
const KXL::UtilApi kUtil;

// One row: the input name, its expected extension, and the name with the extension and its dot cut
// off.
struct NameCase {
  const char* name;
  const char* ext;
  const char* cut;
};

TEST(FileExt, ExtensionAndStemByLastDot) {
  const NameCase cases[] = {
      {"model.KXP", "KXP", "model"},
      {"model.x", "x", "model"},
      {"noext", "", "noext"},
      {".x", "", ".x"},          // the only dot is the first character
      {"..", "", "."},           // last dot at index 1 counts
      {"a.b.c", "c", "a.b"},
      {"a.b\\c", "b\\c", "a"},   // dots in folder names count like any other
      {"dir\\.hidden", "hidden", "dir\\"},
      {"name.", "", "name"},
      {"", "", ""},
      {"表示.kxp", "kxp", "表示"},  // 表 ends in 0x5C in Shift-JIS
  };
  // Both functions are checked on the same input, and SCOPED_TRACE tags any failure with that
  // input.
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kUtil.FileExtGet(c.name), c.ext);
    EXPECT_EQ(kUtil.FileExtCut(c.name), c.cut);
  }
}

// Both parts are hundreds of characters long, so a result kept in a fixed-length buffer would show
// up as a shortened string; a null name yields empty strings from both functions.
TEST(FileExt, NamesLongerThanAFieldAndNull) {
  const std::string stem(300, 's');
  const std::string ext(280, 'e');
  const std::string name = stem + "." + ext;
  EXPECT_EQ(kUtil.FileExtGet(name.c_str()), ext);
  EXPECT_EQ(kUtil.FileExtCut(name.c_str()), stem);
  EXPECT_EQ(kUtil.FileExtGet(nullptr), "");
  EXPECT_EQ(kUtil.FileExtCut(nullptr), "");
}

// The generator values a fresh seed yields, drawn directly.
std::vector<int> Sequence(unsigned seed, int count) {
  // This reseeds the generator, so callers must reseed with the same seed before calling the
  // helper, as every test below does.
  std::srand(seed);
  std::vector<int> values;
  for (int i = 0; i < count; ++i) values.push_back(std::rand());
  return values;
}

// A limit of zero or below returns 0 without drawing: after srand(1), the next rand() still equals
// the first value of the seed-1 sequence.
TEST(RandomInt, NonPositiveLimitsDrawNothing) {
  const std::vector<int> fresh = Sequence(1, 1);
  std::srand(1);
  EXPECT_EQ(kUtil.RandomIntGet(0), 0);
  EXPECT_EQ(kUtil.RandomIntGet(-5), 0);
  EXPECT_EQ(kUtil.RandomIntGet(std::numeric_limits<int>::min()), 0);
  EXPECT_EQ(std::rand(), fresh[0]);
}

// Every call uses exactly one draw, even with limit 1 (fresh[0] % 1 = 0), so fresh[1] and fresh[2]
// line up with the next two calls and fresh[3] comes after them.
TEST(RandomInt, OneDrawModuloTheLimit) {
  const std::vector<int> fresh = Sequence(7, 4);
  std::srand(7);
  EXPECT_EQ(kUtil.RandomIntGet(1), 0);
  EXPECT_EQ(kUtil.RandomIntGet(10), fresh[1] % 10);
  EXPECT_EQ(kUtil.RandomIntGet(3), fresh[2] % 3);
  EXPECT_EQ(std::rand(), fresh[3]);
}

// One row: the modulus of the whole-part draw and of the thousandths draw,
// 0 where that draw must not happen.
struct FloatCase {
  float x;
  int whole_modulus;
  int fraction_modulus;
};

// Example for 2.5: whole = fresh[0] % 3, thousandths = fresh[1] % 500, result whole + thousandths
// * 0.001. For 1.0 only the whole draw happens. For 0.0005 neither happens and the result is 0.
TEST(RandomFloat, DrawsWholePartFirstThenThousandthsBelowTheFraction) {
  const FloatCase cases[] = {
      {2.5f, 3, 500}, {1.0f, 2, 0},  {5.0f, 6, 0},    {0.0005f, 0, 0}, {0.001f, 0, 1},
      {0.3f, 0, 300}, {0.75f, 0, 750}, {3.25f, 4, 250}, {0.009f, 0, 9},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.x);
    for (unsigned seed : {1u, 2u, 99u}) {
      const std::vector<int> fresh = Sequence(seed, 3);
      size_t next = 0;
      // next counts the draws in order, whole part first; a zero modulus skips its draw, so
      // fresh[next] is what the generator must yield after the helper returns.
      const int whole = c.whole_modulus ? fresh[next++] % c.whole_modulus : 0;
      const int thousandths = c.fraction_modulus ? fresh[next++] % c.fraction_modulus : 0;
      std::srand(seed);
      const float got = kUtil.RandomFloatGet(c.x);
      EXPECT_FLOAT_EQ(got, static_cast<float>(whole + thousandths * 0.001));
      EXPECT_EQ(std::rand(), fresh[next]) << "draws used: " << next;
    }
  }
}

// Over 5000 draws every whole value 0..2 must appear and the largest thousandths count must reach
// 490, which shows that the moduli really are 3 and 500.
TEST(RandomFloat, ValuesStayOnTheGrid) {
  // 2.5: whole 0..2 and k/1000 with k < 500, so 0.7 or 2.6 never occur.
  std::srand(12345);
  bool seen_whole[3] = {};
  int max_k = 0;
  for (int i = 0; i < 5000; ++i) {
    const float v = kUtil.RandomFloatGet(2.5f);
    const int w = static_cast<int>(std::floor(v));
    // The float sum cannot hold k/1000 exactly, so k is recovered by rounding; ASSERT_NEAR then
    // checks that v lies within 1e-4 of that grid point.
    const int k = static_cast<int>(std::lround((v - w) * 1000.0f));
    ASSERT_GE(w, 0);
    ASSERT_LE(w, 2);
    ASSERT_LT(k, 500);
    ASSERT_NEAR(v, w + k * 0.001f, 1e-4f);
    seen_whole[w] = true;
    if (k > max_k) max_k = k;
  }
  EXPECT_TRUE(seen_whole[0] && seen_whole[1] && seen_whole[2]);
  EXPECT_GE(max_k, 490);
}

// Zero, negative, negative infinity and NaN all return 0.0 and use no draw.
TEST(RandomFloat, OutOfRangeInputsNeitherDrawNorOverflow) {
  const std::vector<int> fresh = Sequence(5, 1);
  std::srand(5);
  EXPECT_EQ(kUtil.RandomFloatGet(0.0f), 0.0f);
  EXPECT_EQ(kUtil.RandomFloatGet(-1.5f), 0.0f);
  EXPECT_EQ(kUtil.RandomFloatGet(-std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_EQ(kUtil.RandomFloatGet(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_EQ(std::rand(), fresh[0]);

  // Too large for an int: a whole number drawn from the generator, no UB.
  for (float x : {3e9f, 1e30f, std::numeric_limits<float>::infinity()}) {
    const float v = kUtil.RandomFloatGet(x);
    EXPECT_GE(v, 0.0f);
    // Only a non-negative result with no fractional part is required for these huge inputs.
    EXPECT_EQ(v, std::floor(v));
  }
}

}  // namespace
