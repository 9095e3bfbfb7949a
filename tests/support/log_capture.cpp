#include "support/log_capture.h"

#include "core/system/platform_seams.h"

namespace kxtest {
namespace {

struct State {
  std::vector<std::string> lines;
  std::vector<Capture::Box> boxes;
  std::vector<std::string> traces;
  int answer = IDOK;
};
State& Captured() {
  static State state;
  return state;
}

void OnLine(const char* line) { Captured().lines.emplace_back(line); }
void OnTrace(const char* line) { Captured().traces.emplace_back(line); }
int OnBox(HWND owner, const char* text, const char* caption, UINT type) {
  Captured().boxes.push_back({owner, text ? text : "", caption ? caption : "", type});
  return Captured().answer;
}

}  // namespace

Capture::Capture(int answer) {
  Clear();
  Captured().answer = answer;
  KXL::seams::LogSinkSet(OnLine);
  KXL::seams::MessageBoxSet(OnBox);
  KXL::seams::TraceSinkSet(OnTrace);
}
Capture::~Capture() {
  KXL::seams::LogSinkSet(nullptr);
  KXL::seams::MessageBoxSet(nullptr);
  KXL::seams::TraceSinkSet(nullptr);
}
const std::vector<std::string>& Capture::Lines() const { return Captured().lines; }
const std::vector<Capture::Box>& Capture::Boxes() const { return Captured().boxes; }
const std::vector<std::string>& Capture::Traces() const { return Captured().traces; }
void Capture::Clear() {
  Captured().lines.clear();
  Captured().boxes.clear();
  Captured().traces.clear();
}

}  // namespace kxtest
