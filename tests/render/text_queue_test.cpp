// Screen-text entries: bounded formatting and the subtitle look-up.
#include "render/text_queue.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>

namespace {

// The entry is filled with 0x55 bytes first, so only what TextEntryFormat writes reads as text; a
// missing terminator would not be hidden by zeroed memory.
KXL::TextEntry Format(const char* format, ...) {
  KXL::TextEntry entry;
  std::memset(&entry, 0x55, sizeof entry);
  va_list args;
  va_start(args, format);
  KXL::TextEntryFormat(&entry, format, args);
  va_end(args);
  return entry;
}

// The bound is 255 bytes: a text of exactly 255 stays whole, 300 bytes keep their first 255, and
// two 300-byte arguments (600 in all) still give 255. A null format gives an empty text.
TEST(TextQueueTest, TextIsFormattedAndCutTo255Characters) {
  EXPECT_STREQ(Format("%dFPS", 60).Text, "60FPS");
  const std::string exact(255, 'a');
  EXPECT_EQ(std::string(Format("%s", exact.c_str()).Text), exact);
  const std::string long_text(300, 'b');
  EXPECT_EQ(std::string(Format("%s", long_text.c_str()).Text), std::string(255, 'b'));
  EXPECT_EQ(std::string(Format("%s%s", long_text.c_str(), long_text.c_str()).Text), std::string(255, 'b'));
  EXPECT_STREQ(Format(nullptr).Text, "");
}

// A two-byte character that would start at byte 254 of the 255 allowed is dropped whole. For
// example, 254 'x' plus the kanji keeps only the 254 'x'. The walk over lead bytes starts at the
// text's beginning, so an earlier character changes where pairs fall.
TEST(TextQueueTest, ACutTextNeverEndsInsideAShiftJisCharacter) {
  const std::string kanji = "\x8A\xBF";  // two bytes
  const std::string a = "\x88\x9F";      // its trail byte could also start a character
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {std::string(252, 'x') + kanji + "y", std::string(252, 'x') + kanji + "y"},  // before the bound
      {std::string(253, 'x') + kanji, std::string(253, 'x') + kanji},              // ends on it
      {std::string(253, 'x') + kanji + "y", std::string(253, 'x') + kanji},        // one past it
      {std::string(254, 'x') + kanji, std::string(254, 'x')},                      // across it
      {std::string(254, 'x') + kanji + kanji, std::string(254, 'x')},
      {std::string(253, 'x') + a + "y", std::string(253, 'x') + a},
      {a + std::string(251, 'x') + a + "y", a + std::string(251, 'x') + a},
      {kanji + std::string(252, 'x') + kanji, kanji + std::string(252, 'x')},  // an early one shifts the walk
      {std::string(128, '\x81'), std::string(128, '\x81')},                  // not cut: left as it is
      {std::string(300, '\x81'), std::string(254, '\x81')},
  };
  for (const Case& c : cases) {
    // Cases are told apart by their input length in a failure report.
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(std::string(Format("%s", c.text.c_str()).Text), c.shown);
  }
}

// Numbers 1 and 2 name entries of the three texts; 3, the count itself, and -1 give null.
TEST(TextQueueTest, SubtitleNumbersOutsideTheTextsNameNone) {
  const char* texts[3] = {"", "one", "two"};
  EXPECT_STREQ(KXL::SubtitleTextGet(texts, 3, 1), "one");
  EXPECT_STREQ(KXL::SubtitleTextGet(texts, 3, 2), "two");
  EXPECT_EQ(KXL::SubtitleTextGet(texts, 3, 3), nullptr);
  EXPECT_EQ(KXL::SubtitleTextGet(texts, 3, -1), nullptr);
}

}  // namespace
