// What the program writes to standard output and standard error, all of it UTF-8 text (the
// collection's, the usage, the messages); what it reads from standard input is in file_win.cpp. A console is
// given UTF-16, which it shows as the characters it is whatever its code page; anything else (a file, a pipe)
// is given the UTF-8 as it is, which holds every character, so that no name turns into a look-alike the code
// page has: as --export writes it, and as the Linux program writes.
#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file.h"
#include "platform/messages.h"
#include "platform/win/system_error.h"
#include "platform/win/wide.h"
#include "platform/win/write_calls.h"

namespace platform {
namespace {

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return win::writeCalls.getConsoleMode(h, &mode) != 0;
}

std::error_code WriteToConsole(HANDLE console, std::wstring_view text) {
  while (!text.empty()) {
    // In pieces a console takes whole, never between the two halves of a surrogate pair.
    std::size_t n = text.size() < 8192 ? text.size() : 8192;
    if (n < text.size() && IS_HIGH_SURROGATE(text[n - 1])) --n;
    DWORD written = 0;
    if (!win::writeCalls.writeConsole(console, text.data(), static_cast<DWORD>(n), &written, nullptr))
      return win::SystemError(GetLastError());
    if (written == 0) return win::SystemError(ERROR_WRITE_FAULT);  // never the end: the rest would be lost
    text.remove_prefix(written);
  }
  return {};
}

// A write that takes nothing while it says it succeeded is a failure, never the end: the rest of
// the text would be lost unsaid.
std::error_code WriteBytes(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(bytes.size() < 0x10000000 ? bytes.size() : 0x10000000);
    DWORD written = 0;
    if (!win::writeCalls.writeFile(h, bytes.data(), chunk, &written, nullptr))
      return win::SystemError(GetLastError());
    if (written == 0)
      return win::SystemError(GetFileType(h) == FILE_TYPE_DISK ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
    bytes.remove_prefix(written);
  }
  return {};
}

}  // namespace

std::error_code WriteStandardOutput(const void* data, size_t size) {
  const std::string_view text(static_cast<const char*>(data), size);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return {EBADF, std::generic_category()};
  return IsConsole(out) ? WriteToConsole(out, win::FromUtf8(text)) : WriteBytes(out, text);
}

std::string MessageText(std::string_view systemText) { return win::Utf8(win::Wide(systemText)); }

void WriteStandardError(std::string_view text) {
  std::string lines;
  for (const char c : text) {
    if (c == '\n') lines += '\r';  // Windows text
    lines += c;
  }
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (IsConsole(err)) {
    WriteToConsole(err, win::FromUtf8(lines));
  } else {
    WriteBytes(err, lines);
  }
}

}  // namespace platform
