// A window made from a dialog template, its messages going to a member of the window's class.
#pragma once

#include <windows.h>

// A window made from a dialog template, owned by an object of class Derived, which takes its
// messages in Derived::Message(message, wparam, lparam) from WM_INITDIALOG on. The window goes
// with the object; Handle() is null once it has gone, however it went, so that no later call
// reaches another window given the same handle since.
template <class Derived>
class DialogWindow {
 public:
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  HWND Handle() const { return hwnd_; }

 protected:
  DialogWindow() = default;
  ~DialogWindow() {
    if (hwnd_ == nullptr) return;
    // Derived is gone by now: the messages of the window's end go to no one.
    SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
    DestroyWindow(hwnd_);
  }

  // Creates the window from template `id`, hidden unless the template says otherwise.
  void Create(HINSTANCE instance, int id) {
    CreateDialogParamW(instance, MAKEINTRESOURCEW(id), nullptr, &Proc, reinterpret_cast<LPARAM>(this));
  }

 private:
  static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
      SetWindowLongPtrW(hwnd, DWLP_USER, lparam);
      reinterpret_cast<DialogWindow*>(lparam)->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<DialogWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (self == nullptr) return FALSE;
    const INT_PTR result = static_cast<Derived*>(self)->Message(message, wparam, lparam);
    if (message == WM_NCDESTROY) {
      self->hwnd_ = nullptr;
      SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    }
    return result;
  }

  HWND hwnd_ = nullptr;
};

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
