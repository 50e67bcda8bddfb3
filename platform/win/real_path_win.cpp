// Full and final paths: the save's one way from a name to the file it stands for (real_path.h).
#include "platform/win/real_path.h"
#include "platform/win/wide.h"

namespace platform::win {

std::wstring FullPathOf(const std::wstring& path) {
  // Asked without a buffer, the call counts the closing null; once it has filled one, it does not:
  // "C:\a" gives n = 5, then got = 4.
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  std::wstring full(n, L'\0');
  const DWORD got = n == 0 ? 0 : GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return path;
  full.resize(got);
  return full;
}

std::wstring FinalPath(HANDLE h) {
  const DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0) return {};
  std::wstring path(n, L'\0');
  const DWORD got = GetFinalPathNameByHandleW(h, path.data(), n, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // A file renamed to a longer path between the two calls makes got the larger size needed, with
  // no usable path in the buffer.
  if (got == 0 || got >= n) return {};
  path.resize(got);
  return path;
}

std::string PathForMessage(const std::wstring& path) {
  const std::wstring_view prefix = L"\\\\?\\";
  // "\\?\C:\a" becomes "C:\a", but "\\?\UNC\server\share" stays whole: cut the same way it would
  // read "UNC\server\share", a relative path.
  const bool local = path.compare(0, prefix.size(), prefix) == 0 && path.compare(0, 8, L"\\\\?\\UNC\\") != 0;
  return Utf8(local ? std::wstring_view(path).substr(prefix.size()) : std::wstring_view(path));
}

}  // namespace platform::win
