// Reading files (an ordinary one, or one read as the user's own word: platform/posix/trust.h),
// creating an empty one, and what names and paths are on POSIX. The save is in save_posix.cpp.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/posix/fd.h"
#include "platform/posix/trust.h"
#include "platform/utf8.h"

namespace platform {

const char kPathSeparator = '/';

namespace {

// What a file that is no regular file is, for messages.
std::string_view KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

}  // namespace

InputFile::InputFile(const char* path, Trust trust) {
  // O_NONBLOCK so that a FIFO opens at once instead of waiting for a writer; it is refused below.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  struct stat named = {};  // with kOwnOnly, what was at the name as it was judged
  int openError = 0;
  Fd fd;
  if (trust == Trust::kOwnOnly) {
    fd = OpenOwnName(path, flags, named, refused_, openError);
  } else {
    fd = Fd(::open(path, flags));
    openError = errno;
  }
  if (refused_) return;
  if (!fd.valid()) {
    if (openError != ENOENT && openError != ENOTDIR && openError != ELOOP)
      error_ = std::error_code(openError, std::generic_category());
    return;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    error_ = std::error_code(errno, std::generic_category());
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    noRegularFile_ = KindOf(st.st_mode);  // read as no file, but said for messages
    return;
  }
  if (trust == Trust::kOwnOnly && !TrustedAsOpened(fd.get(), st, named)) {
    refused_ = true;
    return;
  }
  handle_ = fd.release();
}

InputFile::~InputFile() {
  Fd owned(static_cast<int>(handle_));  // closes it (none when kClosed)
}

size_t InputFile::Read(void* buffer, size_t size) {
  if (!IsOpen()) return 0;
  char* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(static_cast<int>(handle_), p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = std::error_code(errno, std::generic_category());
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

std::optional<FileId> IdentifyFile(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0) return std::nullopt;
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool CreateEmptyFile(const char* path) {
  Fd fd(::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
  return fd.valid() && fd.Close();
}

std::string FullPath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  const std::unique_ptr<char, void (*)(void*)> folder(::getcwd(nullptr, 0), ::free);
  if (!folder) return path;
  if (path == ".") return folder.get();  // the folder itself, as messages name it
  return std::string(folder.get()) + (std::strcmp(folder.get(), "/") == 0 ? "" : "/") + path;
}

std::string SystemPathFromUtf16(std::u16string_view path) {
  // File names here are bytes, in practice UTF-8.
  std::string out;
  AppendUtf8(out, path);
  return out;
}

}  // namespace platform
