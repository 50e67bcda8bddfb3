#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/file.h"

namespace platform {

const char kPathSeparator = '/';

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Gives an unnamed (O_TMPFILE) file a fresh name beginning with `prefix` in its folder.
bool NameUnnamedFile(int fd, const std::string& prefix, std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    name = prefix + std::to_string(::getpid()) + "-" + std::to_string(ts.tv_nsec) + "-" + std::to_string(++counter);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

mode_t CurrentUmask() {
  mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace

InputFile::InputFile(const char* path) {
  // O_NONBLOCK so that a FIFO opens at once instead of waiting for a writer; it is refused below.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  handle_ = fd;
}

InputFile::~InputFile() {
  if (IsOpen()) ::close(static_cast<int>(handle_));
}

size_t InputFile::Read(void* buffer, size_t size) {
  if (!IsOpen()) return 0;
  char* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(static_cast<int>(handle_), p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool CreateEmptyFile(const char* path) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

bool ReplaceFileAtomically(const char* path, const void* data, size_t size) {
  std::string target = path;
  struct stat st;
  bool exists = false;
  if (::lstat(path, &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      char resolved[PATH_MAX];
      if (::realpath(path, resolved) == nullptr) return false;  // dangling or looping link
      target = resolved;
      if (::stat(resolved, &st) != 0) return false;
    }
    exists = true;
  } else if (errno != ENOENT) {
    return false;
  }

  if (exists) {
    if (!S_ISREG(st.st_mode)) return false;
    // A rename would replace a read-only file whenever the folder is writable, and root ignores
    // the bits anyway: a file without write permission, or one the system will not open for
    // writing (immutable, append-only), is left alone.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (probe < 0) return false;
    ::close(probe);
  }

  const std::string folder = FolderOf(target);
  const std::string leaf = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
  const std::string prefix = folder + "/." + leaf + ".new-";
  const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());

  // The new file has no name while it is written, so a save killed part way leaves nothing
  // behind; it is named only just before the rename. Where the file system has no unnamed
  // files, it is a named one from the start.
  std::string temp;
  bool named = false;
  int fd = -1;
#ifdef O_TMPFILE
  fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#endif
  if (fd < 0) {
    temp = prefix + "XXXXXX";
    fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    named = true;
  }

  bool ok = ::fchmod(fd, mode) == 0;
  if (ok && exists && ::geteuid() == 0) {
    // Root saving someone's file keeps it theirs.
    (void)!::fchown(fd, st.st_uid, st.st_gid);
  }
  ok = ok && WriteAll(fd, static_cast<const char*>(data), size);
  ok = ok && ::fdatasync(fd) == 0;
  if (ok && !named) ok = named = NameUnnamedFile(fd, prefix, temp);
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    if (named) ::unlink(temp.c_str());
    return false;
  }

  // The rename itself is durable only once the folder is synced.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  bool synced = ::fsync(dir) == 0;
  ::close(dir);
  return synced;
}

std::string SystemPathFromUtf16(std::u16string_view path) {
  // File names here are bytes, in practice UTF-8.
  std::string out;
  out.reserve(path.size() * 3);
  for (size_t i = 0; i < path.size(); ++i) {
    char32_t c = path[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < path.size() && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (path[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace platform
