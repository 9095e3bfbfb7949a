// Tokens of effect source, read one at a time so that the parser can take an
// asm block's text verbatim when it meets one.
#pragma once

#include <string>

namespace fxbuild {

struct Token {
  enum class Kind { kEnd, kIdent, kNumber, kPunct };
  Kind kind = Kind::kEnd;
  std::string text;  // identifier, number as written, or the one punctuation character
  int line = 0;
};

// Thrown at the first refused construct by the lexer, the parser and the
// compile step; their entry points turn it into a Diagnostic.
struct Refusal {
  int line;
  std::string message;
};

class Lexer {
 public:
  explicit Lexer(const std::string& text) : text_(text) {}

  // The next token without consuming it.
  const Token& Peek();
  Token Next();
  // Reads up to the '}' that closes an asm block whose '{' was just
  // consumed and returns the text in between (the '}' is consumed too).
  // *first_line receives the line the text starts on.
  std::string AsmBlock(int* first_line);

 private:
  void SkipSpaceAndComments();
  Token Read();

  const std::string& text_;
  size_t pos_ = 0;
  int line_ = 1;
  bool peeked_ = false;
  Token peek_;
};

}  // namespace fxbuild
