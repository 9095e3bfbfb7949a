/*
 * Splits bytes in memory into lines of a capped length and reads integers and decimals from them.
 * Next advances pos_ across the data. With LineEnds::Any it consumes a one- or two-character line
 * end after each line. With LfKept it returns the LF as part of the line. TextInt and TextFloat
 * parse from the start of a view and never read past its end.
 */
#include "models/import/line_reader.h"

#include <cfloat>
#include <cmath>

namespace KXL {

void LineReader::EndSkip() {
  const char first = data_[pos_++];
  // A CR LF or LF CR pair is taken as one end. CR CR or LF LF are two ends with an empty line
  // between them.
  if (pos_ < size_ && IsEnd(pos_) && data_[pos_] != first) ++pos_;
}

bool LineReader::Next(std::string_view* line) {
  if (pos_ >= size_) return false;
  const size_t start = pos_;
  // The limit is written this way so that pos_ + max_ is never formed when it could pass size_ or
  // overflow.
  const size_t limit = size_ - pos_ < max_ ? size_ : pos_ + max_;
  if (ends_ == LineEnds::LfKept) {
    // The LF is included in the line. A piece that reaches max_ without an LF stops at the limit.
    while (pos_ < limit && data_[pos_++] != '\n') {
    }
    *line = std::string_view(data_ + start, pos_ - start);
    return true;
  }
  while (pos_ < limit && !IsEnd(pos_)) ++pos_;
  *line = std::string_view(data_ + start, pos_ - start);
  // A piece that stopped at the limit just before a line end takes that end with it. Otherwise,
  // the rest of a longer line becomes the next piece.
  if (pos_ < size_ && IsEnd(pos_)) EndSkip();
  return true;
}

int32_t TextInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && TextBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // The clamp at 2^31 leaves room for -2147483648. A positive 2147483648 then saturates to
    // INT32_MAX below.
    if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;
  }
  if (negative) v = -v;
  return v > INT32_MAX ? INT32_MAX : int32_t(v);
}

namespace {

bool Digit(std::string_view t, size_t i) { return i < t.size() && t[i] >= '0' && t[i] <= '9'; }

double Scale10(double v, int32_t exp10) {
  // Exact powers of ten up to 1e22 keep one correctly rounded operation for
  // every ordinary decimal.
  static const double kPow[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (exp10 >= 0 && exp10 <= 22) return v * kPow[exp10];
  if (exp10 < 0 && exp10 >= -22) return v / kPow[-exp10];
  // Outside ±22 the pow result and the multiplication may each round.
  return v * std::pow(10.0, double(exp10));
}

}  // namespace

float TextFloat(std::string_view t, size_t* used) {
  size_t i = 0;
  while (i < t.size() && TextBlank(t[i])) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  uint64_t mantissa = 0;
  int32_t exp10 = 0;
  bool digits = false;
  // At most 18 digits enter the mantissa. Further integer digits raise the exponent, and further
  // fraction digits are dropped.
  constexpr uint64_t kFull = 100000000000000000ull;  // 1e17: room for one more digit
  for (; Digit(t, i); ++i, digits = true) {
    if (mantissa < kFull) mantissa = mantissa * 10 + uint64_t(t[i] - '0');
    else ++exp10;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    for (; Digit(t, i); ++i, digits = true) {
      if (mantissa < kFull) {
        mantissa = mantissa * 10 + uint64_t(t[i] - '0');
        --exp10;
      }
    }
  }
  if (!digits) {
    if (used) *used = 0;
    return 0.0f;
  }
  // An exponent counts only if a digit follows. For "1e+" the value is 1 and `used` points at the
  // 'e'.
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    size_t j = i + 1;
    bool exp_negative = false;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) exp_negative = t[j++] == '-';
    if (Digit(t, j)) {
      int32_t e = 0;
      // The exponent stops growing once it reaches 10000, already past any double, so a long run
      // of digits cannot overflow e.
      for (; Digit(t, j); ++j) e = e < 10000 ? e * 10 + (t[j] - '0') : e;
      exp10 += exp_negative ? -e : e;
      i = j;
    }
  }
  if (used) *used = i;
  double v = mantissa == 0 ? 0.0 : Scale10(double(mantissa), exp10);
  // A value past the float range becomes infinite, and the sign is applied afterwards, so a large
  // negative value gives -inf.
  if (v > double(FLT_MAX)) v = double(INFINITY);
  return float(negative ? -v : v);
}

}  // namespace KXL
