// Standard input read whole, with the system's read on descriptor 0, as --import - takes it.
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"

namespace platform {

std::error_code ReadStandardInput(std::string& text, size_t limit) {
  char buffer[1 << 16];
  while (text.size() <= limit) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) return {};
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {errno, std::generic_category()};
    text.append(buffer, static_cast<size_t>(n));
  }
  return {};
}

}  // namespace platform
