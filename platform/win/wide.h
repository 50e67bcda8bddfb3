// Narrow (ANSI code page) and wide text for the Win32 calls; seen only by the Win32 backend.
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

inline std::string Narrow(std::wstring_view wide) {
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace platform::win
