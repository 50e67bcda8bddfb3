// What an import reads whole: standard input or a file, with the system's read, its errors in the
// system's words, as the Windows program gives them.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"
#include "platform/posix/fd.h"

namespace platform {
namespace {

std::error_code ReadToEnd(int fd, std::string& text, size_t limit) {
  char buffer[1 << 16];
  while (text.size() <= limit) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return {};
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {errno, std::generic_category()};
    text.append(buffer, static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

std::error_code ReadStandardInput(std::string& text, size_t limit) {
  return ReadToEnd(STDIN_FILENO, text, limit);
}

std::error_code ReadWholeFile(const char* path, std::string& text, size_t limit) {
  const Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return {errno, std::generic_category()};
  return ReadToEnd(fd.get(), text, limit);
}

}  // namespace platform
