/*
 * Holds one function pointer per routed platform call, each starting at the real call. Every Set
 * function stores a replacement, or restores the real call when given null. Every call function
 * forwards to whatever is stored at that moment. The log sink alone starts null and is only called
 * while one is set.
 */
#include "core/system/platform_seams.h"

#include <mmsystem.h>
#include <shellapi.h>

namespace KXL::seams {
namespace {

uint32_t RealClock() { return timeGetTime(); }
int RealMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  return MessageBoxA(owner, text, caption, type);
}
HINSTANCE RealShellOpen(const char* target) {
  // No verb, no parameters and no working directory, with the window shown minimised.
  return ShellExecuteA(nullptr, nullptr, target, nullptr, nullptr, SW_SHOWMINIMIZED);
}

// Constant-initialised, so they hold before any static constructor runs.
MillisecondsFn g_clock = RealClock;
// These two already match PerfFn's signature, so they are stored without a wrapper.
PerfFn g_frequency = QueryPerformanceFrequency;
PerfFn g_counter = QueryPerformanceCounter;
MessageBoxFn g_message_box = RealMessageBox;
ShellOpenFn g_shell_open = RealShellOpen;
LogSinkFn g_log_sink = nullptr;

}  // namespace

void ClockSet(MillisecondsFn fn) { g_clock = fn ? fn : RealClock; }
uint32_t ClockNow() { return g_clock(); }

void PerfCounterSet(PerfFn frequency, PerfFn counter) {
  g_frequency = frequency ? frequency : QueryPerformanceFrequency;
  g_counter = counter ? counter : QueryPerformanceCounter;
}
BOOL PerfFrequency(LARGE_INTEGER* out) { return g_frequency(out); }
BOOL PerfCounter(LARGE_INTEGER* out) { return g_counter(out); }

void MessageBoxSet(MessageBoxFn fn) { g_message_box = fn ? fn : RealMessageBox; }
int MessageBoxShow(HWND owner, const char* text, const char* caption, UINT type) {
  return g_message_box(owner, text, caption, type);
}

void ShellOpenSet(ShellOpenFn fn) { g_shell_open = fn ? fn : RealShellOpen; }
HINSTANCE ShellOpenRun(const char* target) { return g_shell_open(target); }

void LogSinkSet(LogSinkFn fn) { g_log_sink = fn; }
// Without a sink, the line goes nowhere beyond the log window.
void LogSinkWrite(const char* line) {
  if (g_log_sink) g_log_sink(line);
}

}  // namespace KXL::seams
