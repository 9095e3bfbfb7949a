/*
 * Checks LineReader, which splits text into lines no longer than a given maximum under two
 * line-end modes, and the TextInt and TextFloat number readers. The line cases compare the full
 * list of lines that LinesOf collects by calling Next until it returns false. The number cases
 * check both the value and, for floats, how many characters were used.
 */
#include "models/import/line_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Each view is copied into its own string before the next Next call.
std::vector<std::string> LinesOf(const std::string& text, size_t max, KXL::LineEnds ends) {
  KXL::LineReader r(text.data(), text.size(), max, ends);
  std::vector<std::string> out;
  std::string_view line;
  while (r.Next(&line)) out.emplace_back(line);
  return out;
}

using V = std::vector<std::string>;

TEST(LineReader, AnyLineEnd) {
  struct Case {
    const char* text;
    V lines;
  };
  // In Any mode, "\r\n", "\n", "\r" and "\n\r" each end one line. A longer line is split every max
  // characters, so 23 digits give 10, 10 and 3. A line of exactly max characters followed by its
  // end adds no extra empty line.
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\rb\n\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"last", {"last"}},
      {"", {}},
      {"\n", {""}},
      {"12345678901234567890123\n", {"1234567890", "1234567890", "123"}},
      {"1234567890\nx", {"1234567890", "x"}},
      {"1234567890\r\n\r\nx", {"1234567890", "", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(LinesOf(c.text, 10, KXL::LineEnds::Any), c.lines);
  }
}

TEST(LineReader, LfKeptLikeAnUntranslatedRead) {
  // In LfKept mode only '\n' ends a line and stays in it. A lone '\r' stays inside the line.
  EXPECT_EQ(LinesOf("a\r\nb\nc", 10, KXL::LineEnds::LfKept), (V{"a\r\n", "b\n", "c"}));
  EXPECT_EQ(LinesOf("a\rb\n", 10, KXL::LineEnds::LfKept), (V{"a\rb\n"}));
  EXPECT_EQ(LinesOf("123456\n", 4, KXL::LineEnds::LfKept), (V{"1234", "56\n"}));
  // Unlike Any mode, the '\n' after a full four-character chunk comes back as a line of its own.
  EXPECT_EQ(LinesOf("1234\n", 4, KXL::LineEnds::LfKept), (V{"1234", "\n"}));
}

TEST(LineReader, NumbersAsTheCLibraryReadsThem) {
  struct IntCase {
    const char* text;
    int32_t value;
  };
  // Leading blanks are skipped and reading stops at the first non-digit. Text with no digits gives
  // 0, and out-of-range values clamp to INT32_MAX or INT32_MIN.
  for (const IntCase& c : {IntCase{"13", 13}, {"  -7x", -7}, {"+5", 5}, {"x1", 0}, {"", 0},
                           {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"\t4 5", 4}}) {
    EXPECT_EQ(KXL::TextInt(c.text), c.value) << c.text;
  }
  struct FloatCase {
    const char* text;
    float value;
    size_t used;
  };
  // The used count includes leading blanks: "  -0.25 7" uses 7. "1e" uses only the "1" because the
  // exponent has no digits. Overflow gives an infinity and underflow gives 0.
  const FloatCase floats[] = {
      {"1.5", 1.5f, 3},     {"  -0.25 7", -0.25f, 7}, {".5", 0.5f, 2},       {"5.", 5.0f, 2},
      {"1e3", 1000.0f, 3},  {"2.5E-2x", 0.025f, 6},   {"1e", 1.0f, 1},       {"abc", 0.0f, 0},
      {"-", 0.0f, 0},       {".", 0.0f, 0},           {"0.1", 0.1f, 3},      {"123456.789", 123456.789f, 10},
      {"1e400", INFINITY, 5}, {"-1e400", -INFINITY, 6}, {"1e-400", 0.0f, 6},
  };
  for (const FloatCase& c : floats) {
    // The 99 sentinel shows that used is written even when nothing is read.
    size_t used = 99;
    EXPECT_EQ(KXL::TextFloat(c.text, &used), c.value) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
  // Many digits keep their scale.
  EXPECT_FLOAT_EQ(KXL::TextFloat("123456789012345678901234567890"), 1.2345679e29f);
}

}  // namespace
