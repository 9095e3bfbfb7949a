/*
 * Checks the loader's read results and the helpers around them: whether each result is accepted,
 * which message-box text a format's table gives and which log text goes with it, that path joins
 * and text copies are refused whole when they do not fit, and that float-to-int truncation gives
 * INT32_MIN for anything out of range. The text checks compare pointers, so the lookups must
 * return the very constants named here.
 */
#include "core/base/format_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "anim2d/kxa_reader.h"
#include "anim2d/kxb_reader.h"
#include "anim2d/kxe_reader.h"

namespace {

using KXL::FormatRead;

TEST(FormatTexts, WhatTheLoaderShowsForEachResult) {
  struct Case {
    FormatRead result;
    bool accepted;
    const char* kxe_box;
    const char* log;
  };
  // A null entry means no text at all. Truncated is accepted but still logged, and Malformed is
  // refused with both the wrong-kind box text and its own log line.
  const Case cases[] = {
      {FormatRead::Loaded, true, nullptr, nullptr},
      {FormatRead::Truncated, true, nullptr, KXL::kFileTruncatedLog},
      {FormatRead::UnreadVersion, true, nullptr, nullptr},
      {FormatRead::WrongKind, false, KXL::kKxeWrongKindText, nullptr},
      {FormatRead::TooOld, false, KXL::kKxeTooOldText, nullptr},
      {FormatRead::TooNew, false, KXL::kKxeTooNewText, nullptr},
      {FormatRead::Malformed, false, KXL::kKxeWrongKindText, KXL::kFileMalformedLog},
  };
  for (const Case& c : cases) {
    // The result's number tags any failure with the row that caused it.
    SCOPED_TRACE(int(c.result));
    EXPECT_EQ(KXL::FormatAccepted(c.result), c.accepted);
    EXPECT_EQ(KXL::FormatMessageText(KXL::kKxeTexts, c.result), c.kxe_box);
    EXPECT_EQ(KXL::FormatLogText(c.result), c.log);
  }
  // The other formats' tables pick their own constants for the same results.
  EXPECT_EQ(KXL::FormatMessageText(KXL::kKxbTexts, FormatRead::TooNew), KXL::kKxbTooNewText);
  EXPECT_EQ(KXL::FormatMessageText(KXL::kKxaTexts, FormatRead::TooOld), KXL::kKxaTooOldText);
  // Every text takes exactly the path.
  for (const char* text : {KXL::kKxaWrongKindText, KXL::kKxaTooOldText, KXL::kKxaTooNewText,
                           KXL::kKxbWrongKindText, KXL::kKxbTooOldText, KXL::kKxbTooNewText,
                           KXL::kKxeWrongKindText, KXL::kKxeTooOldText, KXL::kKxeTooNewText,
                           KXL::kFileOpenFailedLog, KXL::kFileTruncatedLog, KXL::kFileMalformedLog}) {
    const std::string s(text);
    // The first and last occurrence coincide only when "%s" appears at most once, and the next
    // check makes that exactly once, so one path argument fills each format.
    EXPECT_EQ(s.find("%s"), s.rfind("%s")) << s;
    EXPECT_NE(s.find("%s"), std::string::npos) << s;
  }
}

TEST(FormatPaths, JoinsThatDoNotFitAreRefusedWhole) {
  char out[16];
  EXPECT_TRUE(KXL::PathJoin(out, sizeof out, "Data", "a.png"));
  EXPECT_STREQ(out, "Data\\a.png");
  EXPECT_TRUE(KXL::PathJoin(out, sizeof out, "D", "Fx", "dust.png"));
  EXPECT_STREQ(out, "D\\Fx\\dust.png");
  EXPECT_TRUE(KXL::PathJoin(out, sizeof out, "1234567", "1234567"));  // 15 characters
  // The join needs 16 characters plus the terminator, one byte more than the buffer holds.
  EXPECT_FALSE(KXL::PathJoin(out, sizeof out, "1234567", "12345678"));
  // A refused join leaves an empty string, never a cut-off path.
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(KXL::TextCopy(out, sizeof out, "123456789012345"));
  // 16 characters need 17 bytes, so this copy is refused and the buffer emptied the same way.
  EXPECT_FALSE(KXL::TextCopy(out, sizeof out, "1234567890123456"));
  EXPECT_STREQ(out, "");
}

TEST(FormatNumbers, TruncationLikeTheProcessorWithoutUndefinedCasts) {
  struct Case {
    float value;
    int32_t expected;
  };
  // Values truncate toward zero, so -1.75 gives -1. 2147483520 is the largest float below 2^31.
  // From 2^31 upward, at -2147483904 (the next float below -2^31), and for infinity and NaN the
  // result is INT32_MIN, the value the processor's truncating conversion produces for anything out
  // of range.
  const Case cases[] = {
      {-1.75f, -1},
      {0.999f, 0},
      {2147483520.0f, 2147483520},
      {-2147483648.0f, INT32_MIN},
      {2147483648.0f, INT32_MIN},
      {-2147483904.0f, INT32_MIN},
      {1e30f, INT32_MIN},
      {INFINITY, INT32_MIN},
      {NAN, INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(KXL::TruncateToInt(c.value), c.expected) << c.value;
}

}  // namespace
