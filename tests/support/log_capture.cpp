/*
 * Records the library's log lines and message boxes in one function-local static state while a
 * Capture lives. The constructor clears earlier records, stores the answer and points the
 * library's log-sink and message-box seams at OnLine and OnBox; the destructor sets both seams
 * back to null. Writers hold the critical section around each change.
 */
#include "support/log_capture.h"

#include "core/system/platform_seams.h"

namespace kxtest {
namespace {

// Lines and boxes also come from the model loader's thread.
struct State {
  State() { InitializeCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  std::vector<std::string> lines;
  std::vector<Capture::Box> boxes;
  int answer = IDOK;
};
State& Captured() {
  static State state;
  return state;
}

void OnLine(const char* line) {
  EnterCriticalSection(&Captured().lock);
  Captured().lines.emplace_back(line);
  LeaveCriticalSection(&Captured().lock);
}
int OnBox(HWND owner, const char* text, const char* caption, UINT type) {
  EnterCriticalSection(&Captured().lock);
  // A null text or caption is kept as an empty string, and the stored answer is returned in place
  // of showing a box.
  Captured().boxes.push_back({owner, text ? text : "", caption ? caption : "", type});
  const int answer = Captured().answer;
  LeaveCriticalSection(&Captured().lock);
  return answer;
}

}  // namespace

Capture::Capture(int answer) {
  Clear();
  Captured().answer = answer;
  KXL::seams::LogSinkSet(OnLine);
  KXL::seams::MessageBoxSet(OnBox);
}
Capture::~Capture() {
  KXL::seams::LogSinkSet(nullptr);
  KXL::seams::MessageBoxSet(nullptr);
}
const std::vector<std::string>& Capture::Lines() const { return Captured().lines; }
const std::vector<Capture::Box>& Capture::Boxes() const { return Captured().boxes; }
void Capture::Clear() {
  EnterCriticalSection(&Captured().lock);
  Captured().lines.clear();
  Captured().boxes.clear();
  LeaveCriticalSection(&Captured().lock);
}

}  // namespace kxtest
