#include "ui/win32/Unit3.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "forms/Editor.h"
#include "forms/Strip.h"
#include "ui/win32/Unit1.h"
#include "ui/win32/WinText.h"
#include "ui/win32/resource.h"

TForm3* Form3 = nullptr;

namespace {

constexpr POINT kDesignedPosition{407, 192};

}  // namespace

TForm3::TForm3(HINSTANCE instance) {
  Form3 = this;
  shortcuts_ = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_EDITORKEYS));
  Create(instance, IDD_EDITOR);
}

TForm3::~TForm3() {
  if (Form3 == this) Form3 = nullptr;
}

INT_PTR TForm3::Message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: return OnInitDialog();
    case WM_COMMAND: return OnCommand(LOWORD(wparam), HIWORD(wparam));
    case WM_NOTIFY: return OnNotify(*reinterpret_cast<const NMHDR*>(lparam));
    case WM_CLOSE: Close1Click(); return TRUE;
  }
  return FALSE;
}

INT_PTR TForm3::OnInitDialog() {
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(Handle(), GWLP_HINSTANCE));
  SendMessageW(Handle(), WM_SETICON, ICON_BIG,
               reinterpret_cast<LPARAM>(LoadIconW(instance, MAKEINTRESOURCEW(IDI_FAVSCRIPTS))));
  // Typing and pasting stop at 1 << 20 = 1,048,576 characters, well above the edit control's
  // default limit.
  SendDlgItemMessageW(Handle(), IDC_E_MEMO1, EM_SETLIMITTEXT, 1 << 20, 0);
  IgnoreEscape(GetDlgItem(Handle(), IDC_E_MEMO1));
  for (int button : {IDC_E_BUTTON1, IDC_E_BUTTON2, IDC_E_BUTTON3})
    ShowHandCursor(GetDlgItem(Handle(), button));
  // Matches the slot that FormCreate makes current below, so the box and the editor start in
  // agreement.
  SetDlgItemTextW(Handle(), IDC_SPINEDIT1, L"1");
  RECT client;
  GetClientRect(Handle(), &client);
  for (HWND child = GetWindow(Handle(), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    KeepInside(child, client);
  FormCreate();
  return TRUE;
}

INT_PTR TForm3::OnCommand(WORD id, WORD code) {
  switch (id) {
    case IDC_E_BUTTON1:
      // Buttons can also report events such as focus changes through WM_COMMAND, so only
      // BN_CLICKED acts.
      if (code == BN_CLICKED) Button1Click();
      return TRUE;
    case IDC_E_BUTTON2:
      if (code == BN_CLICKED) Button2Click();
      return TRUE;
    case IDC_E_BUTTON3:
      if (code == BN_CLICKED) Button3Click();
      return TRUE;
    case IDC_SPINEDIT1:
      if (code == EN_KILLFOCUS) SpinEdit1Exit();
      return TRUE;
    case IDM_E_N1: N1Click(); return TRUE;
    case IDM_E_N2: N2Click(); return TRUE;
    case IDM_E_N3: N3Click(); return TRUE;
    case IDM_E_CLOSE1: Close1Click(); return TRUE;
    // Enter and Escape reach a dialog as these two ids; taking them without acting keeps either
    // key from closing the editor.
    case IDOK:
    case IDCANCEL: return TRUE;
  }
  return FALSE;
}

INT_PTR TForm3::OnNotify(const NMHDR& header) {
  if (header.idFrom != IDC_SPINEDIT1_ARROWS || header.code != UDN_DELTAPOS) return FALSE;
  // The arrows go up on screen, the value with them.
  SpinEdit1Step(-reinterpret_cast<const NMUPDOWN&>(header).iDelta);
  // A dialog procedure passes a notification's result through DWLP_MSGRESULT; nonzero stops the
  // up-down control from changing its own position, so the value lives in the box's text.
  SetWindowLongPtrW(Handle(), DWLP_MSGRESULT, TRUE);
  return TRUE;
}

void TForm3::FormCreate() { forms::CreateEditor(); }

void TForm3::Show() {
  if (!shownBefore_)
    SetWindowPos(Handle(), nullptr, kDesignedPosition.x, kDesignedPosition.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
  shownBefore_ = true;
  ShowWindow(Handle(), SW_SHOW);
  // Chosen again from behind another window: it has no taskbar entry to be reached by. A pass
  // through the topmost band raises it over another program's window, where HWND_TOP and
  // BringWindowToTop do not (wine); it stays a window like any other (not topmost).
  SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(Handle());
}

bool TForm3::TranslateShortcut(MSG& msg) {
  // Keys meant for other windows, the strip's included, are left alone. A true result means the
  // command was already sent, so the caller must not dispatch the message again.
  if (msg.hwnd != Handle() && !IsChild(Handle(), msg.hwnd)) return false;
  return TranslateAcceleratorW(Handle(), shortcuts_, &msg) != 0;
}

void TForm3::Button2Click() {
  SetDlgItemTextW(Handle(), IDC_E_MEMO1, L"");
  const forms::SlotFields fields =
      forms::GoToSlot(U(WindowText(GetDlgItem(Handle(), IDC_SPINEDIT1))), u"\r\n");
  SetText(GetDlgItem(Handle(), IDC_EDIT1), fields.name);
  SetText(GetDlgItem(Handle(), IDC_E_MEMO1), fields.lines);
  SetWindowTextW(Handle(), L"");  // the fields show what the slot holds: nothing to say
}

void TForm3::Button1Click() {
  const std::wstring name = WindowText(GetDlgItem(Handle(), IDC_EDIT1));
  const std::wstring lines = WindowText(GetDlgItem(Handle(), IDC_E_MEMO1));
  // What the slot could not hold is said in the caption (empty by design), never silently; the
  // fields stay as they are.
  SetText(Handle(), forms::AcceptSlot(U(name), forms::SplitLines(U(lines))).Notice());
}

void TForm3::N3Click() { Button1Click(); }

void TForm3::N1Click() { forms::SaveCollection(*Form1); }

void TForm3::N2Click() { Form1->FillNameList(); }

void TForm3::Button3Click() { ShowWindow(Handle(), SW_HIDE); }

void TForm3::Close1Click() { ShowWindow(Handle(), SW_HIDE); }

void TForm3::SpinEdit1Step(int delta) {
  HWND box = GetDlgItem(Handle(), IDC_SPINEDIT1);
  SetText(box, forms::SpinStep(U(WindowText(box)), delta, forms::kFirstSlot, forms::kLastSlot));
}

void TForm3::SpinEdit1Exit() {
  HWND box = GetDlgItem(Handle(), IDC_SPINEDIT1);
  // An empty result leaves the box's text as it is.
  if (const auto text = forms::SpinTextOnFocusOut(U(WindowText(box)), forms::kFirstSlot, forms::kLastSlot))
    SetText(box, *text);
}
