/*
 * Defines the window title and program hooks the library calls, each forwarding to the function
 * set in one static Hooks; a null msg returns 0, and a null update or draw does nothing.
 */
#include "support/test_hooks.h"

#include <kxlib/hooks.h>

const char UserWindowTitle[] = " KXテスト";

namespace kxtest {

const char kTestCaption[] = " KXテスト";

Hooks& CurrentHooks() {
  static Hooks hooks;
  return hooks;
}
void ResetHooks() { CurrentHooks() = Hooks{}; }

}  // namespace kxtest

LRESULT UserMsgProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto fn = kxtest::CurrentHooks().msg;
  return fn ? fn(window, message, wparam, lparam) : 0;
}
void UserUpdate() {
  if (auto fn = kxtest::CurrentHooks().update) fn();
}
void UserDraw() {
  if (auto fn = kxtest::CurrentHooks().draw) fn();
}
