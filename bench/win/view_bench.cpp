// The view under wine: the strip's worst-case fill (30,000 lines of 128 characters) beside a bare
// WM_SETTEXT of the same text into an edit control of the same kind. Run it in a folder without
// a file.base (the strip's start-up would load it over the table filled here). Prints medians in
// ms as
//   view_worst <ms>
//   view_worst_floor <ms>
//   view_decode <ms>        the part of view_worst that sizes and decodes the text
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "forms/Strip.h"
#include "store/ScriptTable.h"
#include "ui/win32/Unit1.h"
#include "ui/win32/Unit3.h"
#include "ui/win32/resource.h"

namespace {

// The median time of `f`, each run after an untimed `prepare`.
template <class P, class F>
double MedianMs(int runs, P prepare, F f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  const std::string line(128, 'w');
  for (int k = 1; k <= kSlotCount; ++k) {
    StoreText(ScriptTable[k].Name, "same");
    for (int j = 1; j <= kLinesPerScript; ++j) StoreText(ScriptTable[k].Lines[j], line);
  }
  TForm1 strip(instance);
  TForm3 editor(instance);
  strip.Show();
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  GetComboBoxInfo(GetDlgItem(strip.Handle(), IDC_COMBOBOX1), &info);
  HWND memo = GetDlgItem(strip.Handle(), IDC_MEMO1);
  // A typed letter completes the name and fills the view, as the user's typing does (the list
  // refilled first, so that the completion is a new choice each time).
  const double view = MedianMs(
      3,
      [&] {
        strip.FillNameList();
        SetWindowTextW(info.hwndItem, L"");
        SetWindowTextW(memo, L"");
      },
      [&] { SendMessageW(info.hwndItem, WM_CHAR, L's', 0); });
  const std::u16string text = forms::ScriptView(u"same", u"\r\n").Text();
  const std::wstring wide(text.begin(), text.end());
  // The same kind of edit: its styles, size and font.
  RECT r;
  GetWindowRect(memo, &r);
  MapWindowPoints(nullptr, strip.Handle(), reinterpret_cast<POINT*>(&r), 2);
  HWND bare = CreateWindowExW(static_cast<DWORD>(GetWindowLongPtrW(memo, GWL_EXSTYLE)), L"EDIT", L"",
                              static_cast<DWORD>(GetWindowLongPtrW(memo, GWL_STYLE)), r.left, r.top,
                              r.right - r.left, r.bottom - r.top, strip.Handle(), nullptr, instance, nullptr);
  SendMessageW(bare, WM_SETFONT, SendMessageW(memo, WM_GETFONT, 0, 0), FALSE);
  SendMessageW(bare, EM_SETLIMITTEXT, 30000 * 130, 0);
  ShowWindow(memo, SW_HIDE);
  const double floor = MedianMs(
      3, [&] { SetWindowTextW(bare, L""); }, [&] { SetWindowTextW(bare, wide.c_str()); });
  // What the program adds to the floor's work: sizing and decoding the 30,000 lines.
  std::wstring out;
  const double decode = MedianMs(
      3, [] {},
      [&] {
        const forms::ScriptView v(u"same", u"\r\n");
        out.assign(v.Size(), L'\0');
        v.Write(reinterpret_cast<char16_t*>(out.data()));
      });
  std::printf("view_worst %.3f\nview_worst_floor %.3f\nview_decode %.3f\n", view, floor, decode);
  return 0;
}
