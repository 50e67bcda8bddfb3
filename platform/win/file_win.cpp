// Reading files and standard input, telling files apart and naming them in messages: what every
// part of the program that only looks at files needs. What is read whole (an import's text) is
// read from the system's handle, never through the C runtime's streams, whose text mode would end
// the text at a Ctrl-Z and take CR CR LF for a line end, and whose standard input a window program
// may start with on no descriptor at all. The save is in save_win.cpp, with the new files' names and the
// sweep of leftovers in leftovers_win.cpp and where a file really is in real_path_win.cpp.
#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/file.h"
#include "platform/win/handle.h"
#include "platform/win/real_path.h"
#include "platform/win/system_error.h"
#include "platform/win/wide.h"

namespace platform {

using win::Handle;
using win::Wide;

const char kPathSeparator = '\\';

InputFile::InputFile(const char* path, Trust) {
  Handle h(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME)
      error_ = win::SystemError(error);
    return;
  }
  if (GetFileType(h.get()) == FILE_TYPE_DISK) {
    handle_ = reinterpret_cast<intptr_t>(h.release());
  } else {
    noRegularFile_ = "a device";
  }
}

InputFile::~InputFile() {
  if (IsOpen()) Handle owned(reinterpret_cast<HANDLE>(handle_));  // closes it
}

size_t InputFile::Read(void* buffer, size_t size) {
  if (!IsOpen()) return 0;
  char* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    DWORD chunk = static_cast<DWORD>(size - done > 0x10000000 ? 0x10000000 : size - done);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), p + done, chunk, &got, nullptr)) {
      error_ = win::SystemError(GetLastError());
      break;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

namespace {

std::error_code ReadToEnd(HANDLE h, std::string& text, size_t limit) {
  char buffer[1 << 16];
  while (text.size() <= limit) {
    DWORD got = 0;
    if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
      const DWORD error = GetLastError();
      return error == ERROR_BROKEN_PIPE ? std::error_code()
                                        : win::SystemError(error);  // a pipe's writer is done
    }
    if (got == 0) return {};
    text.append(buffer, got);
  }
  return {};
}

}  // namespace

std::error_code ReadStandardInput(std::string& text, size_t limit) {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return {EBADF, std::generic_category()};
  return ReadToEnd(in, text, limit);
}

std::error_code ReadWholeFile(const char* path, std::string& text, size_t limit) {
  const Handle h(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return win::SystemError(GetLastError());
  return ReadToEnd(h.get(), text, limit);
}

std::optional<FileId> IdentifyFile(const char* path) {
  Handle h(CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!h.valid() || !GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool CreateEmptyFile(const char* path) {
  Handle h(
      CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  return h.valid() && h.Close();
}

// Message text: every character of the path, those the code page lacks too.
std::string FullPath(const std::string& path) { return win::Utf8(win::FullPathOf(win::Wide(path))); }

std::string SystemPathFromUtf16(std::u16string_view path) {
  return win::Narrow({reinterpret_cast<const wchar_t*>(path.data()), path.size()});
}

}  // namespace platform
