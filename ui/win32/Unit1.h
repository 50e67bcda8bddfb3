// The strip, on Win32: a layered (alpha 200), topmost tool window docked along the bottom of its
// monitor's work area. What it does lives in forms/; this window turns its messages into those
// calls and their results into controls. Its layout is IDD_STRIP in favscripts.rc.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "forms/ProgramPath.h"
#include "forms/Strip.h"
#include "ui/win32/Dialog.h"
#include "ui/win32/NameCombo.h"

// Posted by the Escape watcher: carry out ToggleMainWindow on the UI thread.
constexpr UINT WM_TOGGLE_MAIN_WINDOW = WM_APP + 1;

class TForm1 : public DialogWindow<TForm1>, public forms::StripWindow {
 public:
  // Creates the strip, hidden, and runs its start-up sequence.
  explicit TForm1(HINSTANCE instance);
  ~TForm1();

  // Shows the strip, docked.
  void Show();
  // Refills ComboBox1 with the names of the slots in use, in slot order; its text stays.
  void FillNameList() override;
  // Hides a shown strip, shows a hidden one (the Escape watcher's request).
  void ToggleMainWindow();
  // Shows the strip and brings it to the front (a second start's request); never hides it.
  void ShowMainWindow();
  // Sets the status bar's one text ("ERROR!").
  void ShowStatus(std::u16string_view text) override;
  // Sets the status bar's tooltip, the window's hint (with a failure's cause as a second line).
  void ShowHint(std::u16string_view text) override;
  // The text on the clipboard, the strip its owner.
  void PutOnClipboard(std::u16string_view text) override;
  // The strip's shortcut (Ctrl+Shift+C), from whichever of its controls has the keys.
  bool TranslateShortcut(MSG& msg);

 private:
  friend class DialogWindow<TForm1>;
  INT_PTR Message(UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR OnInitDialog();
  INT_PTR OnCommand(WORD id, WORD code);
  INT_PTR OnShowWindow(bool shown);
  INT_PTR OnSettingChange(UINT setting);
  INT_PTR OnSize();
  INT_PTR OnDestroy();
  void CreateHint(HINSTANCE instance);  // the window's hint, over the status bar

  void FormCreate();  // the start-up sequence
  void MakeTopmost() override;
  void QueueToggle() override;
  void ComboBox1Change();  // the view shows every slot of the box's name
  void CopyView();         // Ctrl+Shift+C: the lines the view shows onto the clipboard
  void Button1Click();     // "Run": starts the programming system
  void N1Click();          // "Путь проги": chooses the programming system
  void N4Click();          // "Редактировать базу": shows the editor
  void Exit1Click();       // "Exit": ends the program
  void DockToBottom();     // against the bottom of the work area, across its width

  int clientHeight_ = 0;  // view and status bar, from the template; the menu bar comes on top
  HWND memo_ = nullptr;
  HWND status_ = nullptr;
  HWND tooltip_ = nullptr;
  std::unique_ptr<NameCombo> names_;
  std::unique_ptr<forms::Starter> starter_;  // "Run" and "Путь проги" off this thread
  HACCEL shortcuts_ = nullptr;
  // The cause of the last failure a worker reported, until this thread shows it.
  std::mutex failureMutex_;
  std::string failure_;
};

extern TForm1* Form1;
