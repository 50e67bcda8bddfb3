#include "ui/win32/Unit1.h"

#include <commctrl.h>
#include <commdlg.h>

#include <climits>
#include <string>

#include "forms/Editor.h"
#include "forms/Strip.h"
#include "platform/file.h"
#include "platform/win/strip_window.h"
#include "ui/win32/Unit3.h"
#include "ui/win32/WinText.h"
#include "ui/win32/resource.h"

TForm1* Form1 = nullptr;

namespace {

constexpr BYTE kAlpha = 200;
// Room for the worst case: 30,000 lines of 128 characters and their line breaks.
constexpr WPARAM kViewLimit = 30000 * 130;

// Posted by a worker of the starter: a start or a write of path.txt failed.
constexpr UINT WM_START_FAILED = WM_APP + 2;

// The file dialog may move the working folder to the chosen program's (whatever
// OFN_NOCHANGEDIR says), and file.base is saved in the working folder: put it back.
class WorkingFolderKept {
 public:
  WorkingFolderKept() : folder_(GetCurrentDirectoryW(0, nullptr), L'\0') {
    folder_.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder_.size()), folder_.data()));
  }
  ~WorkingFolderKept() {
    if (!folder_.empty()) SetCurrentDirectoryW(folder_.c_str());
  }
  WorkingFolderKept(const WorkingFolderKept&) = delete;
  WorkingFolderKept& operator=(const WorkingFolderKept&) = delete;

 private:
  std::wstring folder_;
};

}  // namespace

TForm1::TForm1(HINSTANCE instance) {
  Form1 = this;
  shortcuts_ = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_STRIPKEYS));
  Create(instance, IDD_STRIP);
}

TForm1::~TForm1() {
  forms::StopStrip(*this);
  starter_.reset();
  if (Form1 == this) Form1 = nullptr;
}

INT_PTR TForm1::Message(UINT message, WPARAM wparam, LPARAM) {
  if (message == platform::win::ShowStripMessage()) {
    ShowMainWindow();
    SetWindowLongPtrW(Handle(), DWLP_MSGRESULT, TRUE);  // the answer the second start waits for
    return TRUE;
  }
  switch (message) {
    case WM_INITDIALOG: return OnInitDialog();
    case WM_COMMAND: return OnCommand(LOWORD(wparam), HIWORD(wparam));
    case WM_TOGGLE_MAIN_WINDOW: ToggleMainWindow(); return TRUE;
    case WM_START_FAILED: {
      std::string cause;
      {
        std::lock_guard<std::mutex> lock(failureMutex_);
        cause = failure_;
      }
      forms::ShowFailure(*this, cause);
      return TRUE;
    }
    case WM_SHOWWINDOW: return OnShowWindow(wparam != 0);
    case WM_SETTINGCHANGE: return OnSettingChange(static_cast<UINT>(wparam));
    case WM_DISPLAYCHANGE: DockToBottom(); return FALSE;
    case WM_SIZE: return OnSize();
    case WM_CLOSE: Exit1Click(); return TRUE;
    case WM_DESTROY: return OnDestroy();
  }
  return FALSE;
}

INT_PTR TForm1::OnInitDialog() {
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(Handle(), GWLP_HINSTANCE));
  RECT client;
  GetClientRect(Handle(), &client);  // the template's size, in the dialog's own units
  clientHeight_ = client.bottom;
  memo_ = GetDlgItem(Handle(), IDC_MEMO1);
  status_ = GetDlgItem(Handle(), IDC_STATUSBAR1);
  names_ = std::make_unique<NameCombo>(GetDlgItem(Handle(), IDC_COMBOBOX1), [this] { ComboBox1Change(); });
  SendMessageW(memo_, EM_SETLIMITTEXT, kViewLimit, 0);
  IgnoreEscape(memo_);
  ShowHandCursor(GetDlgItem(Handle(), IDC_BUTTON1));
  SendMessageW(status_, SB_SIMPLE, TRUE, 0);
  SendMessageW(Handle(), WM_SETICON, ICON_BIG,
               reinterpret_cast<LPARAM>(LoadIconW(instance, MAKEINTRESOURCEW(IDI_FAVSCRIPTS))));
  SetWindowLongPtrW(Handle(), GWL_EXSTYLE, GetWindowLongPtrW(Handle(), GWL_EXSTYLE) | WS_EX_LAYERED);
  SetLayeredWindowAttributes(Handle(), 0, kAlpha, LWA_ALPHA);
  FormCreate();
  // Made after the strip is topmost: an owned topmost tooltip made first keeps (under wine) the
  // strip from becoming topmost.
  CreateHint(instance);
  return FALSE;  // the focus stays where the dialog put it: Memo1, first in the tab order
}

// The window's hint, shown over the status bar.
void TForm1::CreateHint(HINSTANCE instance) {
  wchar_t hint[128] = {};
  LoadStringW(instance, IDS_HINT, hint, 128);
  tooltip_ =
      CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, Handle(), nullptr, instance, nullptr);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = Handle();
  tool.uId = reinterpret_cast<UINT_PTR>(status_);
  tool.lpszText = hint;
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  // A tooltip breaks its text at '\n' only once it has a width to keep to; the hint alone fits.
  SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, SHRT_MAX);
}

void TForm1::ShowHint(std::u16string_view text) {
  if (tooltip_ == nullptr) return;
  std::wstring copy(W(text));
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = Handle();
  tool.uId = reinterpret_cast<UINT_PTR>(status_);
  tool.lpszText = copy.data();
  SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TForm1::PutOnClipboard(std::u16string_view text) {
  // Another program may hold the clipboard open for a moment (under wine, its X bridge).
  bool open = false;
  for (int i = 0; i < 20 && !(open = OpenClipboard(Handle()) != 0); ++i) Sleep(10);
  if (!open) return;
  EmptyClipboard();
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t))) {
    auto* chars = static_cast<wchar_t*>(GlobalLock(memory));
    text.copy(reinterpret_cast<char16_t*>(chars), text.size());
    chars[text.size()] = L'\0';
    GlobalUnlock(memory);
    // Once set, the memory is the system's.
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
  }
  CloseClipboard();
}

bool TForm1::TranslateShortcut(MSG& msg) {
  if (msg.hwnd != Handle() && !IsChild(Handle(), msg.hwnd)) return false;
  return TranslateAcceleratorW(Handle(), shortcuts_, &msg) != 0;
}

void TForm1::CopyView() {
  const std::wstring text = WindowText(memo_);
  forms::CopyShownLines(*this, forms::SplitLines(U(text)), u"\r\n");
}

INT_PTR TForm1::OnCommand(WORD id, WORD code) {
  switch (id) {
    case IDC_COMBOBOX1: names_->Notify(code); return TRUE;
    case IDC_BUTTON1:
      if (code == BN_CLICKED) Button1Click();
      return TRUE;
    case IDM_N1: N1Click(); return TRUE;
    case IDM_N4: N4Click(); return TRUE;
    case IDM_EXIT1: Exit1Click(); return TRUE;
    case IDM_COPYVIEW: CopyView(); return TRUE;
    case IDOK:
    case IDCANCEL: return TRUE;  // Enter and Escape do nothing here
  }
  return FALSE;
}

INT_PTR TForm1::OnShowWindow(bool shown) {
  if (shown) DockToBottom();
  return FALSE;
}

INT_PTR TForm1::OnSettingChange(UINT setting) {
  if (setting == SPI_SETWORKAREA) DockToBottom();
  return FALSE;
}

INT_PTR TForm1::OnSize() {
  SendMessageW(status_, WM_SIZE, 0, 0);
  // The status bar takes the height its font needs: the view ends where it begins.
  RECT area, status;
  GetClientRect(Handle(), &area);
  GetWindowRect(status_, &status);
  MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&status), 2);
  area.bottom = status.top;
  KeepInside(memo_, area);
  return FALSE;
}

INT_PTR TForm1::OnDestroy() {
  platform::win::UnmarkStripWindow(Handle(), ".");
  // Neither the watcher nor a worker posts to this window from now on.
  forms::StopStrip(*this);
  starter_.reset();
  PostQuitMessage(0);
  return FALSE;
}

void TForm1::FormCreate() {
  // "Run" and "Путь проги" run on workers; their failures come back as WM_START_FAILED, the
  // cause kept for it (a later one in its place).
  starter_ = std::make_unique<forms::Starter>([this, window = Handle()](const std::string& cause) {
    {
      std::lock_guard<std::mutex> lock(failureMutex_);
      failure_ = cause;
    }
    PostMessageW(window, WM_START_FAILED, 0, 0);
  });
  forms::StartStrip(*this);
}

void TForm1::MakeTopmost() {
  SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void TForm1::QueueToggle() { PostMessageW(Handle(), WM_TOGGLE_MAIN_WINDOW, 0, 0); }

void TForm1::Show() {
  ShowWindow(Handle(), SW_SHOW);
  // Complete and shown: from now on a second start here shows this strip.
  platform::win::MarkStripWindow(Handle(), ".");
}

void TForm1::FillNameList() { names_->SetItems(forms::NameList()); }

void TForm1::ShowStatus(std::u16string_view text) {
  SendMessageW(status_, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(std::wstring(W(text)).c_str()));
}

void TForm1::ComboBox1Change() {
  // Up to 30,000 lines: sized first, decoded straight into place, shown in one go.
  const forms::ScriptView view(names_->Text(), u"\r\n");
  std::wstring text(view.Size(), L'\0');
  view.Write(reinterpret_cast<char16_t*>(text.data()));
  SetWindowTextW(memo_, text.c_str());
}

void TForm1::Button1Click() { starter_->Run(); }

void TForm1::N1Click() {
  const WorkingFolderKept kept;
  wchar_t file[32768] = {};
  OPENFILENAMEW OpenDialog1{};
  OpenDialog1.lStructSize = sizeof OpenDialog1;
  OpenDialog1.hwndOwner = Handle();
  OpenDialog1.lpstrFilter = L"проги\0*.exe\0";
  OpenDialog1.lpstrFile = file;
  OpenDialog1.nMaxFile = static_cast<DWORD>(std::size(file));
  OpenDialog1.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (GetOpenFileNameW(&OpenDialog1)) starter_->ChooseProgramPath(U(file));
}

void TForm1::N4Click() { Form3->Show(); }

void TForm1::Exit1Click() { DestroyWindow(Handle()); }

// Shown without taking the keyboard: the program the user types into (the editor among them) keeps
// it, and no typed character goes to a strip that was never clicked.
void TForm1::ToggleMainWindow() { ShowWindow(Handle(), IsWindowVisible(Handle()) ? SW_HIDE : SW_SHOWNA); }

void TForm1::ShowMainWindow() {
  ShowWindow(Handle(), IsIconic(Handle()) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(Handle());
}

void TForm1::DockToBottom() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
  RECT frame{0, 0, 0, clientHeight_};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_STYLE)), TRUE,
                     static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_EXSTYLE)));
  const int height = frame.bottom - frame.top;
  const RECT& work = monitor.rcWork;
  SetWindowPos(Handle(), nullptr, work.left, work.bottom - height, work.right - work.left, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}
