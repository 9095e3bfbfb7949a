// Captures what the library would show: log lines and message boxes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kxtest {

// While alive, every LogPrint line that reaches the log window is recorded;
// message boxes are recorded and answered with `answer` instead of shown;
// the lines passed to the trace hook, which shows them nowhere, are recorded
// apart.
class Capture {
 public:
  explicit Capture(int answer = IDOK);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  struct Box {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
  };
  const std::vector<std::string>& Lines() const;
  const std::vector<Box>& Boxes() const;
  const std::vector<std::string>& Traces() const;
  void Clear();
};

}  // namespace kxtest
