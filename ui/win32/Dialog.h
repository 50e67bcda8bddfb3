// A window made from a dialog template, its messages going to a member of the window's class.
#pragma once

#include <windows.h>

// Creates `form`'s window from template `id`; its messages go to form->Message(...). The window
// is known to the form (form->hwnd_) from WM_INITDIALOG on.
template <class Form>
HWND CreateForm(HINSTANCE instance, int id, Form* form) {
  auto proc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> INT_PTR {
    if (message == WM_INITDIALOG) {
      SetWindowLongPtrW(hwnd, DWLP_USER, lparam);
      reinterpret_cast<Form*>(lparam)->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    return self != nullptr ? self->Message(message, wparam, lparam) : FALSE;
  };
  return CreateDialogParamW(instance, MAKEINTRESOURCEW(id), nullptr, proc, reinterpret_cast<LPARAM>(form));
}

// Shrinks `control` to lie within `area` (its parent's client coordinates): the template's units
// round separately for each control, and a window's width may follow the screen, not the design.
inline void KeepInside(HWND control, const RECT& area) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  const LONG right = r.right < area.right ? r.right : area.right;
  const LONG bottom = r.bottom < area.bottom ? r.bottom : area.bottom;
  if (right != r.right || bottom != r.bottom)
    SetWindowPos(control, nullptr, 0, 0, right - r.left, bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
