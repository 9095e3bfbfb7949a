// The few platform calls the library routes through replaceable functions, so
// that tests can drive time and capture what would block (modal boxes) or be
// invisible to them (log lines written at exit). The library itself never
// changes them; every default is the real platform call.
#pragma once

#include <windows.h>

#include <cstdint>

namespace KXL::seams {

// Millisecond clock of the frame timing (timeGetTime).
using MillisecondsFn = uint32_t (*)();
void ClockSet(MillisecondsFn fn);  // null restores timeGetTime
uint32_t ClockNow();

// High-resolution counter of FrameTimer (QueryPerformanceFrequency/Counter).
// A frequency function that returns FALSE means "no performance counter".
using PerfFn = BOOL(WINAPI*)(LARGE_INTEGER* out);
void PerfCounterSet(PerfFn frequency, PerfFn counter);  // nulls restore the real ones
BOOL PerfFrequency(LARGE_INTEGER* out);
BOOL PerfCounter(LARGE_INTEGER* out);

// Every message box the library shows goes through here.
using MessageBoxFn = int (*)(HWND owner, const char* text, const char* caption, UINT type);
void MessageBoxSet(MessageBoxFn fn);  // null restores MessageBoxA
int MessageBoxShow(HWND owner, const char* text, const char* caption, UINT type);

// Every file, document or address the library hands to the shell
// (ShellExecuteA, minimised, no verb); returns the shell's result.
using ShellOpenFn = HINSTANCE (*)(const char* target);
void ShellOpenSet(ShellOpenFn fn);  // null restores ShellExecuteA
HINSTANCE ShellOpenRun(const char* target);

// Receives every line that LogPrint adds to the log window, in order, also
// those written during exit-time shutdown.
using LogSinkFn = void (*)(const char* line);
void LogSinkSet(LogSinkFn fn);  // null: no mirror
void LogSinkWrite(const char* line);

}  // namespace KXL::seams
