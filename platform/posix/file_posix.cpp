#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <string>

#include "platform/file.h"

namespace platform {

const char kPathSeparator = '/';

namespace {

// A file descriptor that closes itself.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now and says whether the close succeeded (for a written file, part of the result).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// While alive, a write past the file-size limit fails with EFBIG instead of killing the program
// with SIGXFSZ; a signal raised meanwhile is taken off this thread, and the mask is restored.
class FileSizeSignalHeld {
 public:
  FileSizeSignalHeld() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGXFSZ);
    ::pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  ~FileSizeSignalHeld() {
    const timespec now{0, 0};
    while (::sigtimedwait(&set_, nullptr, &now) == SIGXFSZ) {
    }
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t set_, old_;
};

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

mode_t CurrentUmask() {
  mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// The file a save replaces: the path with a symlink followed, and what is there now.
struct Target {
  std::string path;
  std::string folder;
  std::string leaf;
  bool exists = false;
  struct stat st = {};

  // New files are named "." + leaf + ".new-" + the writer's pid + "-" + something unique.
  std::string TempPrefix() const { return "." + leaf + ".new-"; }
};

std::optional<Target> ResolveTarget(const char* path) {
  Target t;
  t.path = path;
  if (::lstat(path, &t.st) == 0) {
    if (S_ISLNK(t.st.st_mode)) {
      char resolved[PATH_MAX];
      if (::realpath(path, resolved) == nullptr) return std::nullopt;  // dangling or looping link
      t.path = resolved;
      if (::stat(resolved, &t.st) != 0) return std::nullopt;
    }
    t.exists = true;
  } else if (errno != ENOENT) {
    return std::nullopt;
  }
  if (t.exists) {
    if (!S_ISREG(t.st.st_mode)) return std::nullopt;
    // A rename would replace a read-only file whenever the folder is writable, and root ignores
    // the bits anyway: a file without write permission, or one the system will not open for
    // writing (immutable, append-only), is left alone.
    if ((t.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return std::nullopt;
    Fd probe(::open(t.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!probe.valid()) return std::nullopt;
  }
  const size_t slash = t.path.rfind('/');
  t.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : t.path.substr(0, slash);
  t.leaf = t.path.substr(slash == std::string::npos ? 0 : slash + 1);
  return t;
}

// Removes the new files of earlier saves that never reached their rename: only those whose
// writer is gone (no such process) and that nobody holds locked, as every writer does.
void RemoveLeftovers(const Target& t) {
  DIR* dir = ::opendir(t.folder.c_str());
  if (dir == nullptr) return;  // a folder that may not be listed keeps them
  const std::string prefix = t.TempPrefix();
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    if (pid <= 0 || *end != '-') continue;
    if (pid != ::getpid() && !(::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) continue;
    Fd fd(::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // being written
    ::unlinkat(::dirfd(dir), name.c_str(), 0);
  }
  ::closedir(dir);
}

// The new file, locked for as long as it is written. It has no name while it is written, so a
// save killed part way leaves nothing behind; it is named just before the rename. Where the file
// system has no unnamed files, or /proc (through which one is named) is missing, it is named
// from the start.
struct NewFile {
  Fd fd;
  std::string name;  // empty while unnamed
};

std::optional<NewFile> OpenNewFile(const Target& t) {
  NewFile f;
#ifdef O_TMPFILE
  f.fd = Fd(::open(t.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (f.fd.valid()) {
    struct stat st;
    const std::string self = "/proc/self/fd/" + std::to_string(f.fd.get());
    if (::lstat(self.c_str(), &st) != 0) f.fd = Fd();
  }
#endif
  if (!f.fd.valid()) {
    std::string name = t.folder + "/" + t.TempPrefix() + std::to_string(::getpid()) + "-XXXXXX";
    f.fd = Fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!f.fd.valid()) return std::nullopt;
    f.name = name;
  }
  if (::flock(f.fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (!f.name.empty()) ::unlink(f.name.c_str());
    return std::nullopt;
  }
  return f;
}

// Gives an unnamed file a fresh name in its folder.
bool NameNewFile(NewFile& f, const Target& t) {
  const std::string self = "/proc/self/fd/" + std::to_string(f.fd.get());
  const std::string prefix = t.folder + "/" + t.TempPrefix() + std::to_string(::getpid()) + "-";
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::string name = prefix + std::to_string(ts.tv_nsec) + "-" + std::to_string(++counter);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      f.name = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Writes, syncs, names and renames the new file over the target, then syncs the folder. True
// only when the new contents are whole and in place.
bool Commit(NewFile& f, const Target& t, const void* data, size_t size) {
  const mode_t mode = t.exists ? (t.st.st_mode & 07777) : (0666 & ~CurrentUmask());
  bool ok = ::fchmod(f.fd.get(), mode) == 0;
  if (ok && t.exists && ::geteuid() == 0) {
    // Root saving someone's file keeps it theirs.
    (void)!::fchown(f.fd.get(), t.st.st_uid, t.st.st_gid);
  }
  {
    FileSizeSignalHeld held;
    ok = ok && WriteAll(f.fd.get(), static_cast<const char*>(data), size);
  }
  ok = ok && ::fdatasync(f.fd.get()) == 0;
  if (ok && f.name.empty()) ok = NameNewFile(f, t);
  ok = ok && ::rename(f.name.c_str(), t.path.c_str()) == 0;
  const bool closed = f.fd.Close();
  if (!ok || !closed) {
    if (!f.name.empty()) ::unlink(f.name.c_str());
    return false;
  }
  // The rename is durable once the folder is synced. A folder that may be written but not read
  // cannot be opened for that: the new file is in place and synced, so that is best effort.
  Fd dir(::open(t.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return !dir.valid() || ::fsync(dir.get()) == 0;
}

}  // namespace

InputFile::InputFile(const char* path) {
  // O_NONBLOCK so that a FIFO opens at once instead of waiting for a writer; it is refused below.
  Fd fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) {
    failed_ = errno != ENOENT && errno != ENOTDIR && errno != ELOOP;
    return;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    failed_ = true;
    return;
  }
  if (S_ISREG(st.st_mode)) handle_ = fd.release();  // anything else counts as no file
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
    if (n < 0) failed_ = true;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool CreateEmptyFile(const char* path) {
  Fd fd(::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
  return fd.valid() && fd.Close();
}

bool ReplaceFileAtomically(const char* path, const void* data, size_t size) {
  const std::optional<Target> target = ResolveTarget(path);
  if (!target) return false;
  RemoveLeftovers(*target);
  std::optional<NewFile> file = OpenNewFile(*target);
  return file && Commit(*file, *target, data, size);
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

