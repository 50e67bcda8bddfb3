// Narrow (ANSI code page), wide and UTF-8 text for the Win32 calls; seen only by the Win32 backend.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace platform::win {

inline std::wstring Wide(std::string_view narrow) {
  const int size = static_cast<int>(narrow.size());
  const int n = MultiByteToWideChar(CP_ACP, 0, narrow.data(), size, nullptr, 0);
  std::wstring w(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, narrow.data(), size, w.data(), n);
  return w;
}

// Empty when a character has no byte sequence of its own in the code page: a look-alike ("e" for
// "é", which Windows would pick by default) names another file.
inline std::string Narrow(std::wstring_view wide) {
  const int size = static_cast<int>(wide.size());
  const UINT codePage = GetACP();
  // The UTF-8 code page takes neither flag nor default character, and holds every character.
  const bool utf8 = codePage == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL defaulted = FALSE;
  BOOL* usedDefault = utf8 ? nullptr : &defaulted;
  const int n = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, usedDefault);
  if (n <= 0 || defaulted) return {};
  std::string out(n, '\0');
  if (WideCharToMultiByte(codePage, flags, wide.data(), size, out.data(), n, nullptr, usedDefault) != n ||
      defaulted)
    return {};
  return out;
}

inline std::string Utf8(std::wstring_view wide) {
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

inline std::wstring FromUtf8(std::string_view utf8) {
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

}  // namespace platform::win
