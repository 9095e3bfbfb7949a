// The program hooks every Windows test executable supplies, forwarding to
// functions a test can set (null: do nothing).
#pragma once

#include <windows.h>

namespace kxtest {

struct Hooks {
  LRESULT (*msg)(HWND, UINT, WPARAM, LPARAM) = nullptr;
  void (*update)() = nullptr;
  void (*draw)() = nullptr;
};

// The hooks in force; reset to nulls by ResetHooks.
Hooks& CurrentHooks();
void ResetHooks();

// The caption test programs give the library.
extern const char kTestCaption[];

}  // namespace kxtest
