#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/posix/fd.h"
#include "platform/utf8.h"

namespace platform {

const char kPathSeparator = '/';

namespace {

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

// The file a save replaces, open for writing: the kernel followed any symlink at the path (and
// applied its rules for links in shared folders), and `path` names what it opened.
struct Target {
  std::string path;
  std::string folder;
  std::string leaf;
  Fd fd;  // invalid when nothing is there yet
  struct stat st = {};

  bool exists() const { return fd.valid(); }
  // New files are named "." + leaf + ".new-" + the writer's pid + "-" + the size it writes + "-"
  // + six letters or digits.
  std::string TempPrefix() const { return "." + leaf + ".new-"; }
  std::string OwnTempPrefix(size_t size) const {
    return TempPrefix() + std::to_string(::getpid()) + "-" + std::to_string(size) + "-";
  }
};

std::optional<Target> OpenTarget(const char* path) {
  Target t;
  t.path = path;
  struct stat st;
  // No open at all of what is no regular file (a device, a FIFO): opening may have effects.
  if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return std::nullopt;
  t.fd = Fd(::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!t.fd.valid()) {
    // Nothing at all there is a new file; a dangling link, a link the kernel will not follow,
    // a file that may not be written (read-only, immutable, append-only) are refused.
    if (errno != ENOENT || ::lstat(path, &st) == 0 || errno != ENOENT) return std::nullopt;
  } else {
    if (::fstat(t.fd.get(), &t.st) != 0 || !S_ISREG(t.st.st_mode)) return std::nullopt;
    // Root may open anything: a file without any write permission is still left alone.
    if ((t.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return std::nullopt;
    if (::lstat(path, &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) {
      // The file opened is the one replaced: its name, checked to be the same file still.
      char resolved[PATH_MAX];
      if (::realpath(path, resolved) == nullptr || ::stat(resolved, &st) != 0 || st.st_dev != t.st.st_dev ||
          st.st_ino != t.st.st_ino)
        return std::nullopt;
      t.path = resolved;
    }
  }
  const size_t slash = t.path.rfind('/');
  t.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : t.path.substr(0, slash);
  t.leaf = t.path.substr(slash == std::string::npos ? 0 : slash + 1);
  return t;
}

// The part of a leftover's name after the prefix: "<pid>-<size>-" and six letters or digits.
struct LeftoverName {
  long pid;
  unsigned long long size;
};

std::optional<LeftoverName> ParseLeftoverName(const char* rest) {
  auto digits = [](const char*& p, unsigned long long& value) {
    if (*p < '0' || *p > '9') return false;
    value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      if (value > (ULLONG_MAX - 9) / 10) return false;
      value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    return true;
  };
  unsigned long long pid = 0, size = 0;
  const char* p = rest;
  if (!digits(p, pid) || *p++ != '-' || !digits(p, size) || *p++ != '-') return std::nullopt;
  for (int i = 0; i < 6; ++i, ++p)
    if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
      return std::nullopt;
  if (*p != '\0' || pid == 0 || pid > LONG_MAX) return std::nullopt;
  return LeftoverName{static_cast<long>(pid), size};
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// Removes the new files of earlier saves that never reached their rename. Only what a save of
// this user made and left: its name exactly, this user's own, the size the name says (or still
// empty, as just created), its writer gone (no such process) and nobody holding it locked, as
// every writer does.
void RemoveLeftovers(const Target& t) {
  Dir dir(::opendir(t.folder.c_str()));
  if (!dir) return;  // a folder that may not be listed keeps them
  const int dirFd = ::dirfd(dir.get());
  const std::string prefix = t.TempPrefix();
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::optional<LeftoverName> parsed = ParseLeftoverName(name.c_str() + prefix.size());
    if (!parsed) continue;
    if (parsed->pid != ::getpid() && !(::kill(static_cast<pid_t>(parsed->pid), 0) != 0 && errno == ESRCH))
      continue;
    Fd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_uid != ::geteuid()) continue;
    if (st.st_size != 0 && static_cast<unsigned long long>(st.st_size) != parsed->size) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // being written
    // Still the file checked under that name.
    struct stat now;
    if (::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != st.st_dev ||
        now.st_ino != st.st_ino)
      continue;
    ::unlinkat(dirFd, name.c_str(), 0);
  }
}

// Six letters or digits, different for each call in this process.
std::string UniqueSuffix() {
  static const char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static unsigned counter = 0;
  timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  unsigned long long v = static_cast<unsigned long long>(ts.tv_nsec) * 7919u + ++counter;
  std::string s;
  for (int i = 0; i < 6; ++i, v /= 62) s += kChars[v % 62];
  return s;
}

// The new file, locked for as long as it is written. It has no name while it is written, so a
// save killed part way leaves nothing behind; it is named just before the rename. Where the file
// system has no unnamed files, or /proc (through which one is named) is missing, it is named
// from the start, at once given the size its name says.
struct NewFile {
  Fd fd;
  std::string name;  // empty while unnamed
  ~NewFile() {
    if (!name.empty()) ::unlink(name.c_str());
  }
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  // After the rename the name is the target's: nothing to remove any more.
  void Landed() { name.clear(); }
};

// What a save by rename came to. kNotHere: the folder takes no new file or refuses the rename
// over this file, so the save can only be written into the file itself.
enum class RenameResult { kDone, kFailed, kNotHere };

bool OpenNewFile(NewFile& f, const Target& t, size_t size, RenameResult& whyNot) {
#ifdef O_TMPFILE
  f.fd = Fd(::open(t.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (f.fd.valid()) {
    struct stat st;
    const std::string self = "/proc/self/fd/" + std::to_string(f.fd.get());
    if (::lstat(self.c_str(), &st) != 0) f.fd = Fd();
  }
#endif
  if (!f.fd.valid()) {
    std::string name = t.folder + "/" + t.OwnTempPrefix(size) + "XXXXXX";
    f.fd = Fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!f.fd.valid()) {
      whyNot = errno == EACCES ? RenameResult::kNotHere : RenameResult::kFailed;
      return false;
    }
    f.name = name;
  }
  whyNot = RenameResult::kFailed;
  if (::flock(f.fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
  return f.name.empty() || ::ftruncate(f.fd.get(), static_cast<off_t>(size)) == 0;
}

// Gives an unnamed file a fresh name in its folder.
bool NameNewFile(NewFile& f, const Target& t, size_t size) {
  const std::string self = "/proc/self/fd/" + std::to_string(f.fd.get());
  const std::string prefix = t.folder + "/" + t.OwnTempPrefix(size);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + UniqueSuffix();
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      f.name = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Systems that keep no permission bits (vfat, some FUSE) refuse to set them: no failure.
bool ChmodBestEffort(int fd, mode_t mode) {
  return ::fchmod(fd, mode) == 0 || errno == ENOSYS || errno == EPERM || errno == ENOTSUP ||
         errno == EOPNOTSUPP;
}

// Gives the new file what the old one has that decides who may use it: its group, its extended
// attributes (among them the ACL, system.posix_acl_access) and its mode. False when the group
// cannot be kept: the new file would serve another group than the old one did.
bool CopyOwnership(int to, const Target& t) {
  struct stat st;
  if (::fstat(to, &st) != 0) return false;
  // Root saving someone's file keeps it theirs; others keep its group where they belong to it.
  const uid_t uid = ::geteuid() == 0 ? t.st.st_uid : static_cast<uid_t>(-1);
  const bool groupDiffers = st.st_gid != t.st.st_gid;
  if ((groupDiffers || uid != static_cast<uid_t>(-1)) && ::fchown(to, uid, t.st.st_gid) != 0 && groupDiffers)
    return false;
  const ssize_t listSize = ::flistxattr(t.fd.get(), nullptr, 0);
  if (listSize > 0) {
    std::vector<char> names(static_cast<size_t>(listSize));
    const ssize_t got = ::flistxattr(t.fd.get(), names.data(), names.size());
    for (size_t i = 0; got > 0 && i < static_cast<size_t>(got); i += std::strlen(names.data() + i) + 1) {
      const char* name = names.data() + i;
      const ssize_t valueSize = ::fgetxattr(t.fd.get(), name, nullptr, 0);
      if (valueSize < 0) continue;
      std::vector<char> value(static_cast<size_t>(valueSize));
      const ssize_t n = ::fgetxattr(t.fd.get(), name, value.data(), value.size());
      // Attributes this process may not read or set (security.*, trusted.*) are left as the system puts them.
      if (n >= 0) (void)::fsetxattr(to, name, value.data(), static_cast<size_t>(n), 0);
    }
  }
  return true;
}

// Writes, syncs, names and renames a new file over the target, then syncs the folder.
RenameResult ReplaceByRename(const Target& t, const void* data, size_t size) {
  NewFile f;
  RenameResult whyNot;
  if (!OpenNewFile(f, t, size, whyNot)) return t.exists() ? whyNot : RenameResult::kFailed;
  if (t.exists() && !CopyOwnership(f.fd.get(), t)) return RenameResult::kNotHere;
  if (!ChmodBestEffort(f.fd.get(), t.exists() ? (t.st.st_mode & 07777) : (0666 & ~CurrentUmask())))
    return RenameResult::kFailed;
  if (!WriteAll(f.fd.get(), static_cast<const char*>(data), size) || ::fdatasync(f.fd.get()) != 0)
    return RenameResult::kFailed;
  if (f.name.empty() && !NameNewFile(f, t, size)) return RenameResult::kFailed;
  if (::rename(f.name.c_str(), t.path.c_str()) != 0) {
    // A file mounted over the name (EBUSY), or another's file in a sticky folder (EPERM).
    return t.exists() && (errno == EBUSY || errno == EPERM || errno == EACCES) ? RenameResult::kNotHere
                                                                               : RenameResult::kFailed;
  }
  f.Landed();
  if (!f.fd.Close()) return RenameResult::kFailed;
  // The rename is durable once the folder is synced. A folder that may be written but not read
  // cannot be opened for that, and some file systems cannot sync a folder: the new file is in
  // place and synced, so that is best effort.
  Fd dir(::open(t.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid() || ::fsync(dir.get()) == 0) return RenameResult::kDone;
  return errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP ? RenameResult::kDone
                                                                    : RenameResult::kFailed;
}

// Overwrites the file itself, where no new file can take its place: an interruption can leave a
// mix of old and new contents.
bool WriteInPlace(const Target& t, const void* data, size_t size) {
  return ::lseek(t.fd.get(), 0, SEEK_SET) == 0 &&
         WriteAll(t.fd.get(), static_cast<const char*>(data), size) &&
         ::ftruncate(t.fd.get(), static_cast<off_t>(size)) == 0 && ::fdatasync(t.fd.get()) == 0;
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
  Fd owned(static_cast<int>(handle_));  // closes it (none when kClosed)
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

std::optional<FileId> IdentifyFile(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0) return std::nullopt;
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool CreateEmptyFile(const char* path) {
  Fd fd(::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
  return fd.valid() && fd.Close();
}

bool ReplaceFileAtomically(const char* path, const void* data, size_t size) {
  std::optional<Target> target = OpenTarget(path);
  if (!target) return false;
  RemoveLeftovers(*target);
  FileSizeSignalHeld held;
  switch (ReplaceByRename(*target, data, size)) {
    case RenameResult::kDone: return true;
    case RenameResult::kNotHere: return WriteInPlace(*target, data, size);
    case RenameResult::kFailed: break;
  }
  return false;
}

std::string SystemPathFromUtf16(std::u16string_view path) {
  // File names here are bytes, in practice UTF-8.
  std::string out;
  AppendUtf8(out, path);
  return out;
}

}  // namespace platform
