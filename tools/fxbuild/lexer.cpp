/*
 * Splits effect source into identifiers, numbers and one-character punctuation, counting lines as
 * it goes. Peek reads one token ahead and caches it, so Next can hand that token out without
 * reading again. AsmBlock scans the raw text from the current position rather than through tokens.
 * It only sees the right text when no token past the asm block's '{' has been peeked. Every
 * refused construct throws a Refusal that carries the line where it was found.
 */
#include "fxbuild/lexer.h"

#include <cctype>

namespace fxbuild {
namespace {

bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool Digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

const Token& Lexer::Peek() {
  if (!peeked_) {
    peek_ = Read();
    peeked_ = true;
  }
  return peek_;
}

Token Lexer::Next() {
  if (peeked_) {
    peeked_ = false;
    return peek_;
  }
  return Read();
}

void Lexer::SkipSpaceAndComments() {
  // Spaces, tabs and comments between a line's start and a '#' leave line_start set, so '
  // #define' is refused as a directive. A '#' after a token on the same line becomes an unexpected
  // character instead.
  bool line_start = pos_ == 0;
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == '\n') {
      ++line_;
      ++pos_;
      line_start = true;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++pos_;
    } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
      // An unterminated comment is reported at the line it opened on, not at the line where the
      // text ended.
      const int start = line_;
      pos_ += 2;
      while (pos_ + 1 < text_.size() && !(text_[pos_] == '*' && text_[pos_ + 1] == '/')) {
        if (text_[pos_] == '\n') ++line_;
        ++pos_;
      }
      if (pos_ + 1 >= text_.size()) throw Refusal{start, "unterminated comment"};
      pos_ += 2;
    } else if (c == '#' && line_start) {
      throw Refusal{line_, "preprocessor directives are not supported"};
    } else {
      return;
    }
  }
}

Token Lexer::Read() {
  SkipSpaceAndComments();
  Token t;
  t.line = line_;
  // At the end of the text the token is kEnd, with empty text and the last line number.
  if (pos_ >= text_.size()) return t;
  const char c = text_[pos_];
  const size_t start = pos_;
  if (IdentStart(c)) {
    while (pos_ < text_.size() && IdentChar(text_[pos_])) ++pos_;
    t.kind = Token::Kind::kIdent;
  } else if (Digit(c) || (c == '.' && pos_ + 1 < text_.size() && Digit(text_[pos_ + 1]))) {
    // Digits, hex digits, a point, an exponent with its sign and a suffix;
    // the parser decides whether the whole is a valid number.
    const bool hex = text_.compare(start, 2, "0x") == 0 || text_.compare(start, 2, "0X") == 0;
    ++pos_;
    while (pos_ < text_.size()) {
      const char d = text_[pos_];
      const char prev = text_[pos_ - 1];
      // 1.5e-3f is one token. Letters or points glued on are taken as well and left for the parser
      // to reject.
      if (IdentChar(d) || d == '.' || ((d == '+' || d == '-') && !hex && (prev == 'e' || prev == 'E')))
        ++pos_;
      else
        break;
    }
    t.kind = Token::Kind::kNumber;
  } else if (std::string("{}[]()<>=;,:-+|").find(c) != std::string::npos) {
    ++pos_;
    t.kind = Token::Kind::kPunct;
  } else if (c == '"') {
    throw Refusal{line_, "strings are not supported"};
  } else {
    throw Refusal{line_, std::string("unexpected character '") + c + "'"};
  }
  t.text = text_.substr(start, pos_ - start);
  return t;
}

std::string Lexer::AsmBlock(int* first_line) {
  // Assembly comments start with // or ; and may hold a '}'.
  *first_line = line_;
  const int open_line = line_;
  const size_t start = pos_;
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == '}') {
      std::string body = text_.substr(start, pos_ - start);
      ++pos_;
      return body;
    }
    if (c == '\n') {
      ++line_;
      ++pos_;
    } else if (c == ';' || (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/')) {
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
      pos_ += 2;
      while (pos_ + 1 < text_.size() && !(text_[pos_] == '*' && text_[pos_ + 1] == '/')) {
        if (text_[pos_] == '\n') ++line_;
        ++pos_;
      }
      // An unclosed block comment runs to the end of the text, which then ends in the refusal
      // below.
      pos_ = pos_ + 1 < text_.size() ? pos_ + 2 : text_.size();
    } else {
      ++pos_;
    }
  }
  // Reported at the line of the opening '{', where the scan began.
  throw Refusal{open_line, "asm block without its closing '}'"};
}

}  // namespace fxbuild
