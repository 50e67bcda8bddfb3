// The Windows program's real windows, created as the program creates them and driven with
// messages: typing into the name box, the editor's commands, the status bar, the view's
// capacity, the tab order and the editor's shortcuts.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/Slots.h"
#include "../support/WorkFolderTest.h"
#include "forms/Editor.h"
#include "forms/EscapeWatcher.h"
#include "forms/ProgramPath.h"
#include "forms/Strip.h"
#include "platform/keystate.h"
#include "platform/process.h"
#include "store/BaseFile.h"
#include "store/ScriptTable.h"
#include "ui/win32/MessageLoop.h"
#include "ui/win32/Unit1.h"
#include "ui/win32/Unit3.h"
#include "ui/win32/WinText.h"
#include "ui/win32/resource.h"

namespace {

namespace fs = std::filesystem;

class Windows : public WorkFolderTest {
 protected:
  void TearDown() override {
    editor_.reset();
    strip_.reset();
  }

  // Saves the slots as the base file, then starts the windows on it, as the program does.
  void Start(const std::vector<std::string>& slots = {}) {
    MSG stale;  // an earlier test's strip, destroyed, left its WM_QUIT behind
    while (PeekMessageW(&stale, nullptr, 0, 0, PM_REMOVE)) {
    }
    for (std::size_t i = 0; i < slots.size(); ++i) testslots::PutSlot(static_cast<int>(i) + 1, slots[i]);
    if (!slots.empty()) {
      ASSERT_TRUE(SaveBase());
      testfiles::ClearTable();
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    strip_ = std::make_unique<TForm1>(instance);
    editor_ = std::make_unique<TForm3>(instance);
    ASSERT_NE(strip_->Handle(), nullptr);
    ASSERT_NE(editor_->Handle(), nullptr);
    strip_->Show();
  }

  HWND Strip(int id) const { return GetDlgItem(strip_->Handle(), id); }
  HWND Editor(int id) const { return GetDlgItem(editor_->Handle(), id); }
  HWND NameEdit() const {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    GetComboBoxInfo(Strip(IDC_COMBOBOX1), &info);
    return info.hwndItem;
  }
  void Type(HWND window, const std::wstring& keys) {
    for (wchar_t c : keys) SendMessageW(window, WM_CHAR, c, 0);
  }
  void Command(HWND window, int id) { SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      EXPECT_NE(msg.message, static_cast<UINT>(WM_QUIT));
      if (!PreTranslate(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }
  // Against the bottom of its monitor's work area, across its full width.
  void ExpectDocked() const {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(strip_->Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
    RECT r;
    GetWindowRect(strip_->Handle(), &r);
    EXPECT_EQ(r.left, monitor.rcWork.left);
    EXPECT_EQ(r.right, monitor.rcWork.right);
    EXPECT_EQ(r.bottom, monitor.rcWork.bottom);
  }
  std::wstring Status() const {
    // The simple text, which wine gives for the first part's index only.
    wchar_t text[64] = {};
    SendMessageW(Strip(IDC_STATUSBAR1), SB_GETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(text));
    if (text[0] == 0) SendMessageW(Strip(IDC_STATUSBAR1), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
    return text;
  }

  // The status bar's tooltip, as the strip's tooltip control holds it for the status bar.
  std::wstring StatusTip() const {
    HWND tips = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM found) {
          wchar_t name[64] = {};
          GetClassNameW(w, name, 64);
          if (std::wstring(name) != TOOLTIPS_CLASSW) return TRUE;
          *reinterpret_cast<HWND*>(found) = w;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&tips));
    if (tips == nullptr) return L"<no tooltip>";
    std::wstring text(4096, L'\0');
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = strip_->Handle();
    tool.uId = reinterpret_cast<UINT_PTR>(Strip(IDC_STATUSBAR1));
    tool.lpszText = text.data();
    SendMessageW(tips, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
    text.resize(wcslen(text.c_str()));
    return text;
  }
  static std::wstring Clipboard() {
    std::wstring text = L"<nothing>";
    if (!OpenClipboard(nullptr)) return L"<not opened>";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      text = static_cast<const wchar_t*>(GlobalLock(data));
      GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
  }
  static void PutOnClipboard(const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    wcscpy(static_cast<wchar_t*>(GlobalLock(memory)), text.c_str());
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
  }
  // A key pressed with Ctrl (and Shift) held, as the message loop meets it: true when a shortcut
  // took it.
  static bool PressWithCtrl(HWND target, WPARAM key, bool shift) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    MSG msg{target, WM_KEYDOWN, key, 0, 0, {}};
    const bool taken = PreTranslate(msg);
    keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    return taken;
  }

  std::unique_ptr<TForm1> strip_;
  std::unique_ptr<TForm3> editor_;
};

// Ctrl+Shift+C, from the name box or the view: the lines the view shows, as it shows them (CR LF
// between them), onto the clipboard; Ctrl+C is left to the control, the box keeps its text, and a
// view that shows nothing leaves the clipboard as it was.
TEST_F(Windows, CtrlShiftCCopiesTheShownLines) {
  Start({"print=  print(1)||\tx|" + std::string(120, 'w')});
  PutOnClipboard(L"before");
  EXPECT_TRUE(PressWithCtrl(NameEdit(), 'C', true));  // nothing shown yet
  EXPECT_EQ(Clipboard(), L"before");
  Type(NameEdit(), L"p");
  const std::wstring shown = L"  print(1)\r\n\tx\r\n" + std::wstring(120, L'w');
  for (HWND from : {NameEdit(), Strip(IDC_MEMO1)}) {
    PutOnClipboard(L"before");
    EXPECT_TRUE(PressWithCtrl(from, 'C', true));
    EXPECT_EQ(Clipboard(), shown);
    EXPECT_EQ(WindowText(NameEdit()), L"print");
    // The control's own Ctrl+C copies its selection.
    SendMessageW(from, EM_SETSEL, 2, 7);
    PressWithCtrl(from, 'C', false);
    Pump();
    EXPECT_EQ(Clipboard(), from == NameEdit() ? L"int" : L"print");
  }
}

// While "ERROR!" stands the status bar's tooltip says why in a second line; its first line is the
// window's hint.
TEST_F(Windows, TheErrorsCauseIsTheStatusBarTooltipsSecondLine) {
  const std::wstring hint = L"Здесь вы можете, установит путь вашей системы программирования ";
  std::ofstream("file.base", std::ios::binary) << "old collection";
  SetFileAttributesW(L"file.base", FILE_ATTRIBUTE_READONLY);
  Start();
  EXPECT_EQ(StatusTip(), hint);
  Command(editor_->Handle(), IDM_E_N1);
  SetFileAttributesW(L"file.base", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(Status(), L"ERROR!");
  const std::wstring base = fs::absolute("file.base").wstring();
  EXPECT_EQ(StatusTip(), hint + L"\ncould not write " + base + L" (it is marked read-only)");
  forms::ProgramPath = "C:\\no\\such\\ide.exe -x";
  Command(strip_->Handle(), IDC_BUTTON1);
  const std::wstring run = hint + L"\ncould not start C:\\no\\such\\ide.exe -x (no program of that name)";
  for (int i = 0; i < 80 && StatusTip() != run; ++i) {
    Pump();
    Sleep(25);
  }
  EXPECT_EQ(StatusTip(), run);
}

// An accept that stores less than the fields show says so in the editor's caption (empty by
// design); a go-to clears it.
TEST_F(Windows, AnAcceptThatStoresLessSaysSoInTheCaption) {
  Start();
  SetWindowTextW(Editor(IDC_EDIT1), L"日");
  SetWindowTextW(Editor(IDC_E_MEMO1), (L"ok\r\n" + std::wstring(200, L'x')).c_str());
  Command(editor_->Handle(), IDC_E_BUTTON1);
  EXPECT_EQ(WindowText(editor_->Handle()),
            L"Принято не всё: имя: «?» вместо «日»; строка 2: обрезано «xxxxxxxxxxxx…»");
  EXPECT_EQ(WindowText(Editor(IDC_EDIT1)), L"日");
  EXPECT_EQ(ReadText(ScriptTable[1].Name), "?");
  Command(editor_->Handle(), IDC_E_BUTTON2);
  EXPECT_EQ(WindowText(editor_->Handle()), L"");
}

TEST_F(Windows, TheStripIsALayeredTopmostToolWindowDockedAtTheBottom) {
  Start();
  const LONG_PTR ex = GetWindowLongPtrW(strip_->Handle(), GWL_EXSTYLE);
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(ex & WS_EX_LAYERED);
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(strip_->Handle(), nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 200);
  EXPECT_EQ(WindowText(strip_->Handle()), L"Любимые скрипты!");
  ExpectDocked();
}

// Run at 96, 120 and 144 DPI (FAVSCRIPTS_EXPECT_DPI names the one set): each window's client
// area is its template's, in the dialog's units, so every control lies inside it.
TEST_F(Windows, EveryControlLiesInsideItsWindowAtTheDisplaysDpi) {
  if (const char* dpi = std::getenv("FAVSCRIPTS_EXPECT_DPI")) {
    HDC screen = GetDC(nullptr);
    ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSY), std::atoi(dpi));
    ReleaseDC(nullptr, screen);
  }
  Start();
  editor_->Show();
  for (const auto& [window, designed] : {std::pair{strip_->Handle(), RECT{0, 0, 644, 76}},
                                         std::pair{editor_->Handle(), RECT{0, 0, 165, 113}}}) {
    RECT client, expected = designed;
    GetClientRect(window, &client);
    MapDialogRect(window, &expected);
    if (window == editor_->Handle()) {
      EXPECT_EQ(client.right, expected.right);
    }
    EXPECT_EQ(client.bottom, expected.bottom);
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      RECT r;
      GetWindowRect(child, &r);
      MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
          << GetDlgCtrlID(child) << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom
          << " in " << client.right << "x" << client.bottom;
    }
  }
  // The view ends where the status bar begins, as designed (within a dialog unit).
  RECT view, status, unit{0, 0, 1, 1};
  GetWindowRect(Strip(IDC_MEMO1), &view);
  GetWindowRect(Strip(IDC_STATUSBAR1), &status);
  MapDialogRect(strip_->Handle(), &unit);
  EXPECT_LE(view.bottom, status.top + unit.bottom);
}

// What the Escape watcher posts: each request hides a shown strip or shows a hidden one, docked.
TEST_F(Windows, TheWatchersRequestTogglesTheStripDocked) {
  Start();
  MSG msg;
  for (bool shown : {false, true}) {
    ASSERT_TRUE(PostMessageW(strip_->Handle(), WM_TOGGLE_MAIN_WINDOW, 0, 0));
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!PreTranslate(msg)) DispatchMessageW(&msg);
    }
    EXPECT_EQ(IsWindowVisible(strip_->Handle()) != 0, shown);
  }
  ExpectDocked();
}

// The strip brought back by Escape takes no keyboard: the editor keeps it, in the field it was in.
TEST_F(Windows, TheStripShownAgainLeavesTheKeyboardWhereItWas) {
  Start();
  editor_->Show();
  SetFocus(Editor(IDC_EDIT1));
  Pump();
  ASSERT_EQ(GetForegroundWindow(), editor_->Handle());
  for (int toggle = 0; toggle < 2; ++toggle) {
    PostMessageW(strip_->Handle(), WM_TOGGLE_MAIN_WINDOW, 0, 0);
    Pump();
  }
  EXPECT_TRUE(IsWindowVisible(strip_->Handle()));
  EXPECT_EQ(GetForegroundWindow(), editor_->Handle());
  EXPECT_EQ(GetFocus(), Editor(IDC_EDIT1));
}

// Escape in the views, where a dialog's edit would take it as "close": both windows stay.
TEST_F(Windows, EscapeInTheViewsClosesNothing) {
  Start();
  editor_->Show();
  for (HWND memo : {Strip(IDC_MEMO1), Editor(IDC_E_MEMO1)}) {
    SetFocus(memo);
    MSG key{memo, WM_KEYDOWN, VK_ESCAPE, 0x00010001, 0, {}};
    if (!PreTranslate(key)) DispatchMessageW(&key);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ASSERT_NE(msg.message, static_cast<UINT>(WM_QUIT));
      if (!PreTranslate(msg)) DispatchMessageW(&msg);
    }
    EXPECT_TRUE(IsWindowVisible(strip_->Handle()));
    EXPECT_TRUE(IsWindowVisible(editor_->Handle()));
  }
}

TEST_F(Windows, ATypedNameCompletesAndFillsTheView) {
  Start({"print=print(1)||print(2)", "pascal=begin|end"});
  Type(NameEdit(), L"p");
  EXPECT_EQ(WindowText(NameEdit()), L"print");
  EXPECT_EQ(WindowText(Strip(IDC_MEMO1)), L"print(1)\r\nprint(2)");
  Type(NameEdit(), L"a");
  EXPECT_EQ(WindowText(NameEdit()), L"pascal");
  EXPECT_EQ(WindowText(Strip(IDC_MEMO1)), L"begin\r\nend");
  Type(NameEdit(), L"\bz");  // Backspace, then a letter no name goes on with
  EXPECT_EQ(WindowText(NameEdit()), L"paz");
  EXPECT_EQ(WindowText(Strip(IDC_MEMO1)), L"");
}

// Typing into the name box, as a user types: a space as its key (Space, through the message loop
// and TranslateMessage), every other character as the character it types.
struct TypedCase {
  const char* label;
  std::vector<std::string> slots;
  std::wstring keys;
  std::wstring text;      // in the box afterwards
  std::wstring selected;  // the part of it selected (the completion)
  std::wstring view;
  friend void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.label; }
};

class TypedName : public Windows, public ::testing::WithParamInterface<TypedCase> {
 protected:
  void TypeKeys(const std::wstring& keys) {
    SetFocus(NameEdit());
    for (const wchar_t c : keys) {
      if (c != L' ') {
        Type(NameEdit(), std::wstring(1, c));
        continue;
      }
      for (const UINT message : {WM_KEYDOWN, WM_KEYUP}) {
        MSG msg{NameEdit(), message, VK_SPACE, message == WM_KEYUP ? 0xC0390001 : 0x00390001, 0, {}};
        if (!PreTranslate(msg)) {
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
        Pump();
      }
    }
  }
};

TEST_P(TypedName, CompletesAndFillsTheView) {
  const TypedCase& c = GetParam();
  Start(c.slots);
  TypeKeys(c.keys);
  const std::wstring text = WindowText(NameEdit());
  EXPECT_EQ(text, c.text);
  DWORD start = 0, end = 0;
  SendMessageW(NameEdit(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(text.substr(start, end - start), c.selected);
  EXPECT_EQ(WindowText(Strip(IDC_MEMO1)), c.view);
}

const std::vector<std::string> kSpaced = {"my script=a", "my sql=b", "mysql=c"};

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedName,
    ::testing::Values(
        TypedCase{"a_letter_completes", kSpaced, L"m", L"my script", L"y script", L"a"},
        TypedCase{"a_space_goes_on_with_the_name", kSpaced, L"my ", L"my script", L"script", L"a"},
        TypedCase{"after_a_space_the_next_name", kSpaced, L"my sq", L"my sql", L"l", L"b"},
        TypedCase{"no_space_where_a_name_has_none", kSpaced, L"mys", L"mysql", L"ql", L"c"},
        TypedCase{"a_space_no_name_goes_on_with", kSpaced, L"m ", L"m ", L"", L""},
        TypedCase{"a_name_that_begins_with_a_space",
                  {"plain=x", " indented=y"},
                  L" ",
                  L" indented",
                  L"indented",
                  L"y"},
        TypedCase{"a_space_at_the_end_of_a_name", {"ls =x", "lsof=y"}, L"ls ", L"ls ", L"", L"x"}),
    [](const auto& info) { return std::string(info.param.label); });

// AltGr is Ctrl+Alt: what it types completes like any other character.
TEST_F(Windows, ACharacterTypedWithCtrlHeldCompletes) {
  Start({"home=x", "@home=cd ~"});
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = keys[VK_MENU] = 0x80;
  SetKeyboardState(keys);
  Type(NameEdit(), L"@");
  keys[VK_CONTROL] = keys[VK_MENU] = 0;
  SetKeyboardState(keys);
  EXPECT_EQ(WindowText(NameEdit()), L"@home");
  EXPECT_EQ(WindowText(Strip(IDC_MEMO1)), L"cd ~");
}

// A NUL in a line is shown as its picture; the rest of the line, the later lines and the later
// slots of the name follow it.
TEST_F(Windows, ANulInALineHidesNothingAfterIt) {
  Start({std::string("nul=a\0b|c", 9), "nul=d"});
  Type(NameEdit(), L"n");
  EXPECT_EQ(WindowText(Strip(IDC_MEMO1)), L"a\u2400b\r\nc\r\nd");
}

// Enter closes an open list on the entry it shows; with the list closed it does nothing.
TEST_F(Windows, EnterClosesAnOpenNameList) {
  Start({"one=1", "two=2"});
  HWND combo = Strip(IDC_COMBOBOX1);
  SetFocus(NameEdit());
  auto press = [&](WPARAM key) {
    for (UINT message : {WM_KEYDOWN, WM_KEYUP}) {
      MSG msg{NameEdit(), message, key, message == WM_KEYUP ? 0xC0000001 : 1, 0, {}};
      if (!PreTranslate(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!PreTranslate(msg)) DispatchMessageW(&msg);
    }
  };
  press(VK_F4);
  ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  press(VK_DOWN);
  press(VK_RETURN);
  EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(WindowText(NameEdit()), L"one");
  EXPECT_EQ(WindowText(Strip(IDC_MEMO1)), L"1");
  press(VK_RETURN);
  EXPECT_EQ(WindowText(NameEdit()), L"one");
  EXPECT_TRUE(IsWindowVisible(strip_->Handle()));
}

TEST_F(Windows, TheViewHoldsTheWorstCaseInFull) {
  const std::string line(128, 'w');
  std::string slot = "same=" + line;
  for (int j = 2; j <= 100; ++j) slot += "|" + line;
  Start(std::vector<std::string>(300, slot));
  Type(NameEdit(), L"same");
  EXPECT_EQ(GetWindowTextLengthW(Strip(IDC_MEMO1)), 30000 * 128 + 29999 * 2);
}

TEST_F(Windows, GoToAcceptSaveAndRefreshThroughTheEditorsCommands) {
  Start({"one=x"});
  SetWindowTextW(Editor(IDC_SPINEDIT1), L"5");
  Command(editor_->Handle(), IDC_E_BUTTON2);
  EXPECT_EQ(forms::CurrentSlot, 5);
  SetWindowTextW(Editor(IDC_EDIT1), L"greet");
  SetWindowTextW(Editor(IDC_E_MEMO1), L"echo hi\r\nls -la\r\nexit 0");
  Command(editor_->Handle(), IDM_E_N3);
  EXPECT_EQ(ReadText(ScriptTable[5].Name), "greet");
  EXPECT_EQ(ReadText(ScriptTable[5].Lines[3]), "exit 0");
  Command(editor_->Handle(), IDM_E_N1);
  EXPECT_EQ(fs::file_size("file.base"), sizeof ScriptTable);
  EXPECT_EQ(Status(), L"");
  EXPECT_EQ(SendMessageW(Strip(IDC_COMBOBOX1), CB_GETCOUNT, 0, 0), 1);
  Command(editor_->Handle(), IDM_E_N2);
  EXPECT_EQ(SendMessageW(Strip(IDC_COMBOBOX1), CB_GETCOUNT, 0, 0), 2);
  Command(editor_->Handle(), IDC_E_BUTTON2);  // go to slot 5 again: what was accepted
  EXPECT_EQ(WindowText(Editor(IDC_E_MEMO1)), L"echo hi\r\nls -la\r\nexit 0");
}

TEST_F(Windows, AReadOnlyBaseShowsErrorAndStaysAsItWas) {
  std::ofstream("file.base", std::ios::binary) << "old collection";
  SetFileAttributesW(L"file.base", FILE_ATTRIBUTE_READONLY);
  Start();
  Command(editor_->Handle(), IDM_E_N1);
  EXPECT_EQ(Status(), L"ERROR!");
  SetFileAttributesW(L"file.base", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(fs::file_size("file.base"), 14u);
}

TEST_F(Windows, TabMovesThroughEachWindowsTabOrder) {
  Start();
  HWND strip = strip_->Handle();
  EXPECT_EQ(GetNextDlgTabItem(strip, Strip(IDC_MEMO1), FALSE), Strip(IDC_COMBOBOX1));
  EXPECT_EQ(GetNextDlgTabItem(strip, Strip(IDC_COMBOBOX1), FALSE), Strip(IDC_BUTTON1));
  EXPECT_EQ(GetNextDlgTabItem(strip, Strip(IDC_BUTTON1), FALSE), Strip(IDC_MEMO1));
  EXPECT_EQ(GetNextDlgTabItem(strip, Strip(IDC_MEMO1), TRUE), Strip(IDC_BUTTON1));
  HWND editor = editor_->Handle();
  const int order[] = {IDC_EDIT1,     IDC_E_BUTTON1, IDC_E_BUTTON2, IDC_SPINEDIT1,
                       IDC_E_BUTTON3, IDC_E_MEMO1,   IDC_EDIT1};
  for (int i = 0; i + 1 < 7; ++i)
    EXPECT_EQ(GetNextDlgTabItem(editor, Editor(order[i]), FALSE), Editor(order[i + 1])) << i;
  // The view takes no Tab: the dialog moves the focus instead.
  EXPECT_FALSE(SendMessageW(Strip(IDC_MEMO1), WM_GETDLGCODE, VK_TAB, 0) & DLGC_WANTTAB);
}

TEST_F(Windows, TheEditorsShortcutsWorkFromTheNameField) {
  Start();
  editor_->Show();
  SetWindowTextW(Editor(IDC_EDIT1), L"by keys");
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  for (const auto& [key, check] :
       std::initializer_list<std::pair<WPARAM, int>>{{'P', 1}, {'S', 2}, {'U', 3}}) {
    MSG msg{Editor(IDC_EDIT1), WM_KEYDOWN, key, 0, 0, {}};
    EXPECT_TRUE(PreTranslate(msg)) << static_cast<char>(key);
    if (check == 1) {
      EXPECT_EQ(ReadText(ScriptTable[1].Name), "by keys");
    } else if (check == 2) {
      EXPECT_TRUE(fs::exists("file.base"));
    } else {
      EXPECT_EQ(SendMessageW(Strip(IDC_COMBOBOX1), CB_GETCOUNT, 0, 0), 1);
    }
  }
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  EXPECT_EQ(WindowText(Editor(IDC_EDIT1)), L"by keys");
}

TEST_F(Windows, TheSlotBoxStepsWithinItsRangeAndIsBroughtIntoItOnLeaving) {
  Start();
  SetWindowTextW(Editor(IDC_SPINEDIT1), L"300");
  NMUPDOWN step{{Editor(IDC_SPINEDIT1_ARROWS), IDC_SPINEDIT1_ARROWS, UDN_DELTAPOS}, 0, -1};
  SendMessageW(editor_->Handle(), WM_NOTIFY, IDC_SPINEDIT1_ARROWS, reinterpret_cast<LPARAM>(&step));
  EXPECT_EQ(WindowText(Editor(IDC_SPINEDIT1)), L"300");
  SetWindowTextW(Editor(IDC_SPINEDIT1), L"999");
  SendMessageW(editor_->Handle(), WM_COMMAND, MAKEWPARAM(IDC_SPINEDIT1, EN_KILLFOCUS),
               reinterpret_cast<LPARAM>(Editor(IDC_SPINEDIT1)));
  EXPECT_EQ(WindowText(Editor(IDC_SPINEDIT1)), L"300");
}

// "Run" starts from a worker, which reports back to the strip: a failed start shows "ERROR!",
// an empty path starts nothing and shows nothing.
TEST_F(Windows, RunShowsErrorForAFailedStartOnly) {
  Start();
  for (const auto& [line, status] :
       {std::pair<std::string, std::wstring>{"", L""}, {"C:\\no\\such\\ide.exe -x", L"ERROR!"}}) {
    forms::ProgramPath = line;
    Command(strip_->Handle(), IDC_BUTTON1);
    MSG msg;
    for (int i = 0; i < 40 && Status() != L"ERROR!"; ++i) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      Sleep(25);
    }
    EXPECT_EQ(Status(), status) << line;
  }
}

// "Редактировать базу" brings an editor left behind another window to the front: it has no
// taskbar entry to be reached by.
TEST_F(Windows, TheEditorChosenAgainComesToTheFront) {
  Start();
  Command(strip_->Handle(), IDM_N4);
  HWND other = CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 200,
                               300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetForegroundWindow(other);
  Pump();
  ASSERT_EQ(GetForegroundWindow(), other);
  Command(strip_->Handle(), IDM_N4);
  Pump();
  EXPECT_EQ(GetForegroundWindow(), editor_->Handle());
  DestroyWindow(other);
}

// Alt+F4 (the keys, or the window manager's close) in the editor hides it; the program goes on.
TEST_F(Windows, AltF4InTheEditorHidesOnlyTheEditor) {
  Start();
  const std::pair<const char*, MSG> closes[] = {
      {"keys", MSG{Editor(IDC_EDIT1), WM_SYSKEYDOWN, VK_F4, 0x20000001 | (0x3E << 16), 0, {}}},
      {"window manager", MSG{editor_->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0, 0, {}}}};
  for (auto [how, close] : closes) {
    Command(strip_->Handle(), IDM_N4);
    SetFocus(Editor(IDC_EDIT1));
    Pump();
    ASSERT_TRUE(IsWindowVisible(editor_->Handle())) << how;
    close.hwnd = close.message == WM_SYSCOMMAND ? editor_->Handle() : GetFocus();
    if (!PreTranslate(close)) {
      TranslateMessage(&close);
      DispatchMessageW(&close);
    }
    Pump();
    EXPECT_FALSE(IsWindowVisible(editor_->Handle())) << how;
    EXPECT_TRUE(IsWindowVisible(strip_->Handle())) << how;
    EXPECT_NE(strip_->Handle(), nullptr) << how;
  }
}

// "Exit" destroys the strip; its handle is gone with it, so that the form's end destroys no other
// window that may have been given the same handle since.
TEST_F(Windows, AWindowGoneLeavesNoHandleBehind) {
  Start();
  Command(strip_->Handle(), IDM_EXIT1);
  EXPECT_EQ(strip_->Handle(), nullptr);
  DestroyWindow(editor_->Handle());
  EXPECT_EQ(editor_->Handle(), nullptr);
}

// The hand cursor is the program's buttons' own: the button class, which the file dialog's
// buttons share, keeps its cursor.
TEST_F(Windows, OnlyTheProgramsButtonsShowTheHandCursor) {
  Start();
  editor_->Show();
  const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  for (HWND button :
       {Strip(IDC_BUTTON1), Editor(IDC_E_BUTTON1), Editor(IDC_E_BUTTON2), Editor(IDC_E_BUTTON3)}) {
    SetCursor(nullptr);
    SendMessageW(button, WM_SETCURSOR, reinterpret_cast<WPARAM>(button), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), hand) << GetDlgCtrlID(button);
  }
  HWND other =
      CreateWindowExW(0, L"BUTTON", L"other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(reinterpret_cast<HCURSOR>(GetClassLongPtrW(other, GCLP_HCURSOR)), hand);
  DestroyWindow(other);
}

// "Путь проги" with `program` typed into the file dialog and accepted.
void ChooseInFileDialog(const fs::path& program) {
  static fs::path chosen;
  chosen = program;
  SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM found) {
          wchar_t name[16] = {};
          GetClassNameW(w, name, 16);
          if (GetWindow(w, GW_OWNER) != Form1->Handle() || std::wstring(name) != L"#32770" ||
              !IsWindowVisible(w))
            return TRUE;
          *reinterpret_cast<HWND*>(found) = w;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&dialog));
    if (dialog == nullptr) return;
    KillTimer(nullptr, id);
    for (int field : {1148, 1152})
      SetDlgItemTextW(dialog, field, chosen.c_str());  // the name box, either kind
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  SendMessageW(Form1->Handle(), WM_COMMAND, MAKEWPARAM(IDM_N1, BN_CLICKED), 0);
}

// The file dialog leaves the working folder in the chosen program's folder, as Windows does
// whatever OFN_NOCHANGEDIR asks; file.base is still saved where the program started.
TEST_F(Windows, TheFileDialogLeavesTheWorkingFolderWhereItWas) {
  Start();
  fs::create_directory("programs");
  const fs::path program = fs::absolute("programs") / "tool.exe";
  testfiles::WriteFile(program, "MZ");
  const fs::path pathFile = fs::path(platform::ExecutablePath()).parent_path() / "path.txt";
  ASSERT_FALSE(fs::exists(pathFile)) << "written beside the test program; remove it";
  ChooseInFileDialog(program);
  // path.txt is written by a worker.
  for (int i = 0; i < 200 && testfiles::ReadFile(pathFile).empty(); ++i) Sleep(10);
  EXPECT_EQ(testfiles::ReadFile(pathFile), program.string() + "\r\n");
  fs::remove(pathFile);
  EXPECT_EQ(fs::current_path(), dir());
  Command(editor_->Handle(), IDM_E_N1);
  EXPECT_EQ(fs::file_size(dir() / "file.base"), sizeof ScriptTable);
  EXPECT_FALSE(fs::exists(program.parent_path() / "file.base"));
}

// A program whose name the code page cannot hold ("é" in Windows-1251) is refused with
// "ERROR!": kept as "cafe", it would name another program.
TEST_F(Windows, AProgramNameOutsideTheCodePageIsRefusedWithError) {
  ASSERT_EQ(GetACP(), 1251u);
  Start();
  forms::ProgramPath = "C:\\before.exe";
  const std::wstring folder = dir().wstring() + L"\\caf\u00e9";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  const fs::path program = folder + L"\\marker.exe";
  HANDLE file = CreateFileW(program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  const fs::path pathFile = fs::path(platform::ExecutablePath()).parent_path() / "path.txt";
  ASSERT_FALSE(fs::exists(pathFile)) << "written beside the test program; remove it";
  ChooseInFileDialog(program);
  MSG msg;  // the refusal is reported by a worker, as a failed write would be
  for (int i = 0; i < 40 && Status() != L"ERROR!"; ++i) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(25);
  }
  EXPECT_EQ(Status(), L"ERROR!");
  EXPECT_EQ(forms::ProgramPath, "C:\\before.exe");
  EXPECT_FALSE(fs::exists(pathFile));
  fs::remove(pathFile);
}

// What the hook makes of Escape's events, sent within a few milliseconds, far closer than any
// poll. Every key the layout gives Escape is Escape, and Escape is down while any of them is: a
// press ends only when the last one comes up. Each event: "+K" key K goes down, "-K" it comes up;
// a "+K" while K is down is the key's repeat. K is E, the Escape key as a keyboard sends it
// (its scan code, 1), V, Escape as another program injects it (no scan code), R, a key remapped
// to Escape (a scan code of its own), or X, one with Escape's scan code behind the extended keys'
// prefix.
TEST(EscapeKey, OnePressPerEscapeDownHoweverCloseAndFromWhicheverKey) {
  const struct {
    const char* label;
    const char* keys;
    int presses;
  } cases[] = {
      {"two presses", "+E -E +E -E", 2},
      {"one press held, repeating", "+E +E +E -E", 1},
      {"the injected key", "+V -V", 1},
      {"the remapped key, twice", "+R -R +R -R", 2},
      {"one key held, the other tapped", "+E +V -V -E", 1},
      {"one key held and repeating, the other tapped", "+E +V -V +E +E -E", 1},
      {"the remapped key held, the Escape key tapped", "+R +E -E +R -R", 1},
      {"two keys overlapping in turn", "+E +V -E +E -V -E", 1},
      {"three keys overlapping", "+E +V +R -E -V +E -R -E", 1},
      {"both up, then a new press", "+E +V -E -V +V -V", 2},
      {"the extended key of the same scan code held, the Escape key tapped", "+X +E -E +X -X", 1},
  };
  for (const auto& c : cases) {
    std::atomic<int> presses{0};
    std::atomic<bool> stop{false};
    std::atomic<DWORD> watcherId{0};
    std::thread watcher([&] {
      platform::EscapeKeyState escape;
      forms::PressDetector press;
      for (bool first = true; !stop; first = false) {
        if (press.Report(escape.Next())) ++presses;
        if (first) watcherId = GetCurrentThreadId();
      }
    });
    while (watcherId == 0) Sleep(1);
    Sleep(100);  // the watcher is waiting for the key: the hook is answered at once
    std::vector<INPUT> keys;
    for (const char* k = c.keys; *k != 0; ++k) {
      if (*k != '+' && *k != '-') continue;
      INPUT in{};
      in.type = INPUT_KEYBOARD;
      in.ki.wVk = VK_ESCAPE;
      in.ki.wScan = k[1] == 'E' || k[1] == 'X' ? 0x01 : k[1] == 'R' ? 0x5d : 0;
      if (k[1] == 'X') in.ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
      if (*k == '-') in.ki.dwFlags |= KEYEVENTF_KEYUP;
      keys.push_back(in);
    }
    EXPECT_EQ(SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof keys[0]), keys.size()) << c.label;
    for (int i = 0; i < 200 && presses < c.presses; ++i) Sleep(10);
    Sleep(300);  // nothing more comes
    EXPECT_EQ(presses, c.presses) << c.label << ": " << c.keys;
    stop = true;
    PostThreadMessageW(watcherId, WM_QUIT, 0, 0);
    watcher.join();
  }
}

}  // namespace
