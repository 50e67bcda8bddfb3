// The strip's name box (ComboBox1): a drop-down combo whose edit follows the program's
// type-ahead rules (forms/TypeAhead.h). It tells its owner when the view must change.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "forms/TypeAhead.h"

class NameCombo {
 public:
  // Takes over the combo's edit; `change` runs whenever ComboBox1Change must.
  NameCombo(HWND combo, std::function<void()> change);
  // Gives the edit back: the window may outlive this object.
  ~NameCombo();
  NameCombo(const NameCombo&) = delete;
  NameCombo& operator=(const NameCombo&) = delete;

  // Replaces the list; the text in the edit field stays as it was.
  void SetItems(std::vector<std::u16string> items);
  std::u16string Text() const;
  // The combo's own notifications (WM_COMMAND from it): picks and edits made by the control.
  void Notify(WORD code);

 private:
  static LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  forms::NameBox Box() const;
  void Input(const forms::NameInput& input);
  void Apply(const forms::NameBoxStep& step);

  HWND combo_;
  HWND edit_;
  std::function<void()> change_;
  std::vector<std::u16string> entries_;
  int chosen_ = -1;
  std::u16string text_;    // the text as the rules last left it
  bool applying_ = false;  // our own changes of the text are no user edits
};
