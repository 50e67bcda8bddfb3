/*
 * Puts the type-ahead rules between the user and a combo box. Typed characters and backspaces are
 * caught in the edit's subclass before the control acts on them; picks and other edits reach
 * Notify after the control has reported them. Both paths hand the box's state to forms::TypeAhead,
 * and Apply writes the answer back and runs the owner's callback when asked to.
 */
#include "ui/win32/NameCombo.h"

#include <commctrl.h>

#include "ui/win32/WinText.h"

NameCombo::NameCombo(HWND combo, std::function<void()> change) : combo_(combo), change_(std::move(change)) {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  GetComboBoxInfo(combo_, &info);
  edit_ = info.hwndItem;
  SetWindowSubclass(edit_, EditProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

NameCombo::~NameCombo() { RemoveWindowSubclass(edit_, EditProc, 1); }

void NameCombo::SetItems(std::vector<std::u16string> items) {
  // CB_RESETCONTENT empties the edit too, so its text is saved here and put back below.
  const std::wstring text = WindowText(edit_);
  applying_ = true;
  SendMessageW(combo_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(combo_, CB_RESETCONTENT, 0, 0);
  // Added in the order of entries_: a pick's list index is later used with entries_, so the combo
  // must not sort.
  for (const std::u16string& item : items)
    SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::wstring(W(item)).c_str()));
  SendMessageW(combo_, WM_SETREDRAW, TRUE, 0);
  SetWindowTextW(edit_, text.c_str());
  applying_ = false;
  entries_ = std::move(items);
  // An index into the old list means nothing in the new one.
  chosen_ = -1;
  text_ = U(text);
}

std::u16string NameCombo::Text() const { return std::u16string(U(WindowText(edit_))); }

forms::NameBox NameCombo::Box() const {
  forms::NameBox box;
  box.text = Text();
  DWORD start = 0, end = 0;
  SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  box.selectionStart = static_cast<int>(start);
  box.selectionLength = static_cast<int>(end - start);
  // EM_GETSEL does not say which end the caret is on, so the end is taken: a selection from 2 to 5
  // gives start 2, length 3, caret 5.
  box.caret = static_cast<int>(end);
  box.chosen = chosen_;
  return box;
}

void NameCombo::Apply(const forms::NameBoxStep& step) {
  applying_ = true;
  if (U(WindowText(edit_)) != step.box.text) SetText(edit_, step.box.text);
  if (step.box.selectionLength > 0)
    SendMessageW(edit_, EM_SETSEL, step.box.selectionStart,
                 step.box.selectionStart + step.box.selectionLength);
  else
    SendMessageW(edit_, EM_SETSEL, step.box.caret, step.box.caret);
  applying_ = false;
  chosen_ = step.box.chosen;
  text_ = step.box.text;
  // Last, so that an owner reading Text() from the callback gets the new text.
  if (step.change) change_();
}

void NameCombo::Input(const forms::NameInput& input) { Apply(forms::TypeAhead(entries_, Box(), input)); }

void NameCombo::Notify(WORD code) {
  if (applying_) return;
  if (code == CBN_SELCHANGE) {
    forms::NameInput input{forms::NameInput::Picked};
    input.index = static_cast<int>(SendMessageW(combo_, CB_GETCURSEL, 0, 0));
    // The list may not have put the entry into the edit yet: the layer's answer does.
    Apply(forms::TypeAhead(entries_, Box(), input));
  } else if (code == CBN_EDITCHANGE) {
    // Any other edit the control made itself (Delete, cut, paste, undo ...): the box as it was
    // before, and the control's new text.
    forms::NameBox before = Box();
    const std::u16string now = before.text;
    // If text_ is "abc" and Delete left "ab", the rules get "abc" as the box and "ab" as the
    // input.
    before.text = text_;
    forms::NameInput input{forms::NameInput::Edited};
    input.text = now;
    input.caret = before.caret;
    Apply(forms::TypeAhead(entries_, before, input));
  }
}

LRESULT CALLBACK NameCombo::EditProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                     DWORD_PTR data) {
  auto* self = reinterpret_cast<NameCombo*>(data);
  if (message == WM_CHAR) {
    const wchar_t c = static_cast<wchar_t>(wparam);
    // Returning 0 keeps the key from the control, which would otherwise edit the text a second
    // time.
    if (c == L'\b') {
      self->Input({forms::NameInput::Backspace});
      return 0;
    }
    // Ctrl+letter comes as a control code; a character typed with Ctrl held is AltGr's.
    if (c >= 0x20 && c != 0x7F) {
      forms::NameInput input{forms::NameInput::Character};
      input.character = static_cast<char16_t>(c);
      self->Input(input);
      return 0;
    }
    // Enter picks nothing and changes nothing, but closes an open list as the control does.
    if ((c == L'\r' || c == L'\n') && !SendMessageW(self->combo_, CB_GETDROPPEDSTATE, 0, 0)) return 0;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}
