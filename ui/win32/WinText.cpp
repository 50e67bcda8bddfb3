/*
 * Hooks small subclass procedures in front of a control's own; what they don't handle goes on
 * through DefSubclassProc.
 */
#include "ui/win32/WinText.h"

#include <commctrl.h>

namespace {

LRESULT CALLBACK NoEscape(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
  // Escape's character code equals VK_ESCAPE (27), so one comparison covers both the key press and
  // the character made from it.
  if ((message == WM_KEYDOWN || message == WM_CHAR) && wparam == VK_ESCAPE) return 0;
  return DefSubclassProc(window, message, wparam, lparam);
}

LRESULT CALLBACK HandCursor(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
  if (message == WM_SETCURSOR && LOWORD(lparam) == HTCLIENT) {
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return TRUE;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

}  // namespace

void ShowHandCursor(HWND button) { SetWindowSubclass(button, HandCursor, 3, 0); }

void IgnoreEscape(HWND multiLineEdit) { SetWindowSubclass(multiLineEdit, NoEscape, 2, 0); }
