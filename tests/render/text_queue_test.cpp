// Screen-text entries: bounded formatting and the subtitle look-up.
#include "render/text_queue.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>

namespace {

KXL::TextEntry Format(const char* format, ...) {
  KXL::TextEntry entry;
  std::memset(&entry, 0x55, sizeof entry);
  va_list args;
  va_start(args, format);
  KXL::TextEntryFormat(&entry, format, args);
  va_end(args);
  return entry;
}

TEST(TextQueueTest, TextIsFormattedAndCutTo255Characters) {
  EXPECT_STREQ(Format("%dFPS", 60).Text, "60FPS");
  const std::string exact(255, 'a');
  EXPECT_EQ(std::string(Format("%s", exact.c_str()).Text), exact);
  const std::string long_text(300, 'b');
  EXPECT_EQ(std::string(Format("%s", long_text.c_str()).Text), std::string(255, 'b'));
  EXPECT_EQ(std::string(Format("%s%s", long_text.c_str(), long_text.c_str()).Text), std::string(255, 'b'));
  EXPECT_STREQ(Format(nullptr).Text, "");
}

TEST(TextQueueTest, SubtitleNumbersOutsideTheTextsNameNone) {
  const char* texts[3] = {"", "one", "two"};
  EXPECT_STREQ(KXL::SubtitleTextGet(texts, 3, 1), "one");
  EXPECT_STREQ(KXL::SubtitleTextGet(texts, 3, 2), "two");
  EXPECT_EQ(KXL::SubtitleTextGet(texts, 3, 3), nullptr);
  EXPECT_EQ(KXL::SubtitleTextGet(texts, 3, -1), nullptr);
}

}  // namespace
