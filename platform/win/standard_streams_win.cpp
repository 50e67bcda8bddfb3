// What the program writes to standard output and standard error. A console is given UTF-16, which
// it shows as the characters it is whatever its code page; anything else (a file, a pipe) is given
// UTF-8, which holds every character, so that a name is never shown as a look-alike the code page
// has: the text --export writes, the program's messages, and the Linux program's, all alike.
#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file.h"
#include "platform/messages.h"
#include "platform/win/wide.h"

namespace platform {
namespace {

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return GetConsoleMode(h, &mode) != 0;
}

std::error_code LastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }

std::error_code WriteToConsole(HANDLE console, std::wstring_view text) {
  while (!text.empty()) {
    // In pieces a console takes whole, never between the two halves of a surrogate pair.
    std::size_t n = text.size() < 8192 ? text.size() : 8192;
    if (n < text.size() && IS_HIGH_SURROGATE(text[n - 1])) --n;
    DWORD written = 0;
    if (!WriteConsoleW(console, text.data(), static_cast<DWORD>(n), &written, nullptr) || written == 0)
      return LastError();
    text.remove_prefix(written);
  }
  return {};
}

std::error_code WriteBytes(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(bytes.size() < 0x10000000 ? bytes.size() : 0x10000000);
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return LastError();
    bytes.remove_prefix(written);
  }
  return {};
}

std::wstring FromUtf8(std::string_view utf8) {
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

std::string ToUtf8(std::wstring_view wide) {
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

}  // namespace

// The text written here (the collection's, the usage) is UTF-8 already.
std::error_code WriteStandardOutput(const void* data, size_t size) {
  const std::string_view text(static_cast<const char*>(data), size);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return {EBADF, std::generic_category()};
  return IsConsole(out) ? WriteToConsole(out, FromUtf8(text)) : WriteBytes(out, text);
}

void WriteStandardError(std::string_view text) {
  std::wstring lines;
  for (const wchar_t c : win::Wide(text)) {
    if (c == L'\n') lines += L'\r';  // Windows text
    lines += c;
  }
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (IsConsole(err)) {
    WriteToConsole(err, lines);
  } else {
    WriteBytes(err, ToUtf8(lines));
  }
}

}  // namespace platform
