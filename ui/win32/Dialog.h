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
