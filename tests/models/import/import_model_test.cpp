#include "models/import/import_model.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ImportModel, LogLines) {
  KXL::ImportModel m = KXL::ImportLoadedStart();
  char line[200];
  EXPECT_FALSE(KXL::ImportLogFormat(m, "a.mqo", line, sizeof line));
  EXPECT_STREQ(line, "");
  KXL::ImportNoteSet(&m, KXL::ImportNote::FacesCut, 70000, 65000);
  KXL::ImportNoteSet(&m, KXL::ImportNote::VerticesCut, 5, 4);  // the first note stays
  ASSERT_TRUE(KXL::ImportLogFormat(m, "a.mqo", line, sizeof line));
  EXPECT_STREQ(line, "a.mqo : ポリゴン数 70000 ( 最大65000を超えています )");
  // A line longer than the buffer is cut, never overrun.
  char small[8];
  KXL::ImportLogFormat(m, "long path name", small, sizeof small);
  EXPECT_EQ(std::string(small), "long pa");
  // Refused files and dropped vertices are not logged.
  m = KXL::ImportRefused();
  EXPECT_FALSE(KXL::ImportLogFormat(m, "b.lwo", line, sizeof line));
  EXPECT_STREQ(line, "");
  m = KXL::ImportLoadedStart();
  KXL::ImportNoteSet(&m, KXL::ImportNote::VerticesCut, 5, 4);
  EXPECT_FALSE(KXL::ImportLogFormat(m, "c.mqo", line, sizeof line));
}

TEST(ImportModel, NamesAreCutWholeCharacters) {
  std::string ascii(300, 'a');
  EXPECT_EQ(KXL::ImportNameCut(ascii.data(), ascii.size()).size(), 255u);
  // 254 single bytes, then a two-byte character that would end at 256.
  std::string sjis(254, 'b');
  sjis += "\x95\x5C";
  EXPECT_EQ(KXL::ImportNameCut(sjis.data(), sjis.size()), std::string(254, 'b'));
  std::string fits(253, 'c');
  fits += "\x95\x5C";
  EXPECT_EQ(KXL::ImportNameCut(fits.data(), fits.size()), fits);
  // A lead byte at the very end stays as a single byte.
  EXPECT_EQ(KXL::ImportNameCut("ab\x95", 3), "ab\x95");
}

}  // namespace
