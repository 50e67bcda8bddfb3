// The layer's UTF-16 text as the W API holds it (wchar_t is UTF-16 on Windows), and back.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

inline std::wstring_view W(std::u16string_view text) {
  return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}
inline std::u16string_view U(std::wstring_view text) {
  return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

inline std::wstring WindowText(HWND window) {
  const int n = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), n + 1)));
  return text;
}

inline void SetText(HWND window, std::u16string_view text) {
  SetWindowTextW(window, std::wstring(W(text)).c_str());
}

// In a dialog a multi-line edit takes Escape as "close the dialog" (it posts WM_CLOSE): the
// program's Escape only hides and shows the strip, so the views do nothing with it.
void IgnoreEscape(HWND multiLineEdit);

// The program's own buttons show the hand cursor; other buttons of the process (the file
// dialog's) keep theirs.
void ShowHandCursor(HWND button);
