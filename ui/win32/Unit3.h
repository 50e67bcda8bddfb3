// The editor, on Win32: go to a slot by number, edit its name and lines, accept them into the
// table, save the table and refresh the strip's list. What it does lives in forms/Editor.h; this
// window turns its messages into those calls. Its layout is IDD_EDITOR in favscripts.rc.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "ui/win32/Dialog.h"

class TForm3 : public DialogWindow<TForm3> {
 public:
  // Creates the editor, hidden.
  explicit TForm3(HINSTANCE instance);
  ~TForm3();

  // Shows the editor: at its designed place the first time, then where the user left it.
  void Show();
  // The menu's shortcuts (Ctrl+S, Ctrl+U, Ctrl+P), from whichever of its controls has the keys.
  bool TranslateShortcut(MSG& msg);

 private:
  friend class DialogWindow<TForm3>;
  INT_PTR Message(UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR OnInitDialog();
  INT_PTR OnCommand(WORD id, WORD code);
  INT_PTR OnNotify(const NMHDR& header);

  void FormCreate();    // the current slot is 1
  void Button1Click();  // "Принять скрипт": name and lines into the current slot
  void Button2Click();  // "Перейти": opens the slot the box names
  void Button3Click();  // "Close": hides the editor
  void N1Click();       // "Сохранить базу" (Ctrl+S): saves; "ERROR!" in the strip on failure
  void N2Click();       // "Обновить список" (Ctrl+U): refills the strip's list
  void N3Click();       // "Принять скрипт" (Ctrl+P): as Button1Click
  void Close1Click();   // "Close": hides the editor
  void SpinEdit1Step(int delta);  // the arrows, within 1..300
  void SpinEdit1Exit();           // a number outside 1..300 is brought into it

  HACCEL shortcuts_ = nullptr;
  bool shownBefore_ = false;
};

extern TForm3* Form3;
