// The save: a new file renamed over the old one where the folder lets it, else the file itself
// written, its overwritten bytes put back when the write fails part-way. The target is found by
// the held walk (platform/posix/walk.h), which keeps the kernel's shared-folder rules itself.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/posix/fd.h"
#include "platform/posix/walk.h"

namespace platform {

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

// Writes until all is written or a write fails; `done` says how much was written either way.
bool WriteAll(int fd, const char* data, size_t size, size_t& done) {
  done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const char* data, size_t size) {
  size_t done;
  return WriteAll(fd, data, size, done);
}

SaveResult Unsynced(const char* why, int error = errno) {
  return {SaveResult::kSavedUnsynced, std::error_code(error, std::generic_category()), why};
}

// Errors of file systems that do not offer a step at all (permission bits, syncing a folder).
bool Unsupported(int error) {
  return error == ENOSYS || error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP;
}

// The file a save replaces, open for writing (and reading, where it may be read, for the bytes a
// write in place overwrites), found by the held walk: `folder` is the one that holds it as the
// walk checked it, whatever is put at that folder's name since.
struct Target {
  Fd folder;  // O_PATH
  std::string leaf;
  Fd fd;                  // invalid when nothing is there yet
  bool readable = false;  // fd may be read: the bytes a write in place overwrites can be kept
  struct stat st = {};

  bool exists() const { return fd.valid(); }
  // New files are named "." + leaf + ".new-" + the writer's pid + "-" + the size it writes + "-"
  // + six letters or digits.
  std::string TempPrefix() const { return "." + leaf + ".new-"; }
  std::string OwnTempPrefix(size_t size) const {
    return TempPrefix() + std::to_string(::getpid()) + "-" + std::to_string(size) + "-";
  }
};

std::optional<SaveResult> OpenTarget(const char* path, Target& t) {
  WalkedPath walked;
  if (auto refused = WalkToLastName(path, walked)) return refused;
  t.folder = std::move(walked.folder);
  t.leaf = std::move(walked.leaf);
  if (!walked.held.valid()) return std::nullopt;  // nothing there: a new file
  const struct stat& st = walked.st;
  // No open at all of what is no regular file (a device, a FIFO): opening may have effects.
  if (!S_ISREG(st.st_mode)) return SaveRefused("it is no regular file");
  // O_NOFOLLOW: a link put in its place since is not followed unchecked.
  const int flags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
  t.fd = Fd(::openat(t.folder.get(), t.leaf.c_str(), O_RDWR | flags));
  t.readable = t.fd.valid();
  if (!t.fd.valid() && errno == EACCES) t.fd = Fd(::openat(t.folder.get(), t.leaf.c_str(), O_WRONLY | flags));
  // A file that may not be written (read-only, immutable, append-only) is refused.
  if (!t.fd.valid()) return SaveFailed("opening it for writing");
  if (::fstat(t.fd.get(), &t.st) != 0) return SaveFailed("looking at it");
  if (!S_ISREG(t.st.st_mode) || t.st.st_dev != st.st_dev || t.st.st_ino != st.st_ino)
    return SaveRefused("it changed while it was opened");
  // Root may open anything: a file without any write permission is still left alone.
  if ((t.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return SaveRefused("it is read-only");
  return MayWriteInto(t.folder.get(), t.st);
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
  Fd listed(::openat(t.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Dir dir(listed.valid() ? ::fdopendir(listed.get()) : nullptr);
  if (!dir) return;  // a folder that may not be listed keeps them
  listed.release();  // the listing owns it now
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
  int folder;  // the target's, held while it lives
  Fd fd;
  std::string name;  // empty while unnamed
  ~NewFile() {
    if (!name.empty()) ::unlinkat(folder, name.c_str(), 0);
  }
  explicit NewFile(int folder) : folder(folder) {}
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  // After the rename the name is the target's: nothing to remove any more.
  void Landed() { name.clear(); }
};

// What a save by rename came to. kNotHere: the folder takes no new file, refuses the rename over
// this file, or the new file cannot have the old one's group or mode, so the save can only be
// written into the file itself.
struct RenameResult {
  enum { kDone, kFailed, kNotHere } route;
  SaveResult result;
};

RenameResult NotHere() { return {RenameResult::kNotHere, {}}; }
RenameResult Done(SaveResult r = {}) { return {RenameResult::kDone, std::move(r)}; }
RenameResult Fail(SaveResult r) { return {RenameResult::kFailed, std::move(r)}; }

// The mode a new file is made with: any file's (the umask applies), or the old one's, which the
// caller then sets exactly.
mode_t NewFileMode(const Target& t) { return t.exists() ? t.st.st_mode & 07777 : 0666; }

std::optional<RenameResult> OpenNewFile(NewFile& f, const Target& t, size_t size) {
  const mode_t mode = NewFileMode(t) & 0777;
#ifdef O_TMPFILE
  f.fd = Fd(::openat(t.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (f.fd.valid()) {
    struct stat st;
    const std::string self = "/proc/self/fd/" + std::to_string(f.fd.get());
    if (::lstat(self.c_str(), &st) != 0) f.fd = Fd();
  }
#endif
  for (int attempt = 0; !f.fd.valid() && attempt < 100; ++attempt) {
    std::string name = t.OwnTempPrefix(size) + UniqueSuffix();
    f.fd = Fd(
        ::openat(t.folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (f.fd.valid()) {
      f.name = name;
    } else if (errno != EEXIST) {
      if (errno == EACCES && t.exists()) return NotHere();
      return Fail(SaveFailed("creating the new file"));
    }
  }
  if (!f.fd.valid()) return Fail(SaveFailed("creating the new file", EEXIST));
  if (::flock(f.fd.get(), LOCK_EX | LOCK_NB) != 0) return Fail(SaveFailed("locking the new file"));
  if (!f.name.empty() && ::ftruncate(f.fd.get(), static_cast<off_t>(size)) != 0)
    return Fail(SaveFailed("giving the new file its size"));
  return std::nullopt;
}

// Gives an unnamed file a fresh name in its folder.
bool NameNewFile(NewFile& f, const Target& t, size_t size) {
  const std::string self = "/proc/self/fd/" + std::to_string(f.fd.get());
  const std::string prefix = t.OwnTempPrefix(size);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + UniqueSuffix();
    if (::linkat(AT_FDCWD, self.c_str(), t.folder.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      f.name = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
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

// Gives the new file the old one's mode where the umask changed it. A file system that keeps no
// permission bits (vfat, some FUSE) refuses: the file itself is then written, which keeps its mode.
std::optional<RenameResult> KeepMode(int fd, mode_t mode) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return Fail(SaveFailed("looking at the new file"));
  if ((st.st_mode & 07777) == mode || ::fchmod(fd, mode) == 0) return std::nullopt;
  if (Unsupported(errno) || errno == EPERM) return NotHere();
  return Fail(SaveFailed("giving the new file the old one's mode"));
}

// Writes, syncs, names and renames a new file over the target, then syncs the folder.
RenameResult ReplaceByRename(const Target& t, const void* data, size_t size) {
  NewFile f(t.folder.get());
  if (auto r = OpenNewFile(f, t, size)) return *r;
  if (t.exists() && !CopyOwnership(f.fd.get(), t)) return NotHere();
  if (t.exists())
    if (auto r = KeepMode(f.fd.get(), NewFileMode(t))) return *r;
  if (!WriteAll(f.fd.get(), static_cast<const char*>(data), size))
    return Fail(SaveFailed("writing the new file"));
  if (::fdatasync(f.fd.get()) != 0) return Fail(SaveFailed("syncing the new file"));
  if (f.name.empty() && !NameNewFile(f, t, size)) return Fail(SaveFailed("naming the new file"));
  if (::renameat(t.folder.get(), f.name.c_str(), t.folder.get(), t.leaf.c_str()) != 0) {
    // A file mounted over the name (EBUSY), or another's file in a sticky folder (EPERM).
    if (t.exists() && (errno == EBUSY || errno == EPERM || errno == EACCES)) return NotHere();
    return Fail(SaveFailed("putting the new file in the old one's place"));
  }
  f.Landed();
  // From here on the new contents are in place: a failure only means the system did not confirm
  // them on disk.
  if (!f.fd.Close()) return Done(Unsynced("closing the new file"));
  // The rename is durable once the folder is synced. A folder that may be written but not read
  // cannot be opened for that, and some file systems cannot sync a folder: best effort.
  Fd dir(::openat(t.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid() || ::fsync(dir.get()) == 0 || Unsupported(errno)) return Done();
  return Done(Unsynced("syncing its folder after the replace"));
}

// Reads `size` bytes from the start of the file.
bool ReadStart(int fd, char* into, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, into + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Overwrites the file itself, where no new file can take its place. A write that fails part-way
// puts back the bytes it overwrote (read before) and the old size; only a kill or a crash
// meanwhile leaves a mix of old and new contents.
SaveResult WriteIntoTheFile(const Target& t, const void* data, size_t size) {
  // Its other names would all see the new contents: one of them may be another user's file.
  if (t.st.st_nlink > 1)
    return SaveRefused("it has other names (hard links), and its folder takes no new file in its place");
  const size_t oldSize = static_cast<size_t>(t.st.st_size);
  std::string old(std::min(size, oldSize), '\0');
  // Without read permission the bytes to put back cannot be had: said as such, not as the
  // descriptor's EBADF.
  if (!old.empty() && !t.readable)
    return SaveFailed("reading the old contents, kept until the new ones are whole", EACCES);
  if (!ReadStart(t.fd.get(), old.data(), old.size()))
    return SaveFailed("reading the old contents, kept until the new ones are whole");
  size_t written = 0;
  if (::lseek(t.fd.get(), 0, SEEK_SET) == 0 &&
      WriteAll(t.fd.get(), static_cast<const char*>(data), size, written) &&
      ::ftruncate(t.fd.get(), static_cast<off_t>(size)) == 0) {
    if (::fdatasync(t.fd.get()) != 0 && !Unsupported(errno))
      return Unsynced("syncing it after writing into it");
    return {};
  }
  const int error = errno;
  const bool restored = ::lseek(t.fd.get(), 0, SEEK_SET) == 0 &&
                        WriteAll(t.fd.get(), old.data(), std::min(written, old.size())) &&
                        ::ftruncate(t.fd.get(), static_cast<off_t>(oldSize)) == 0 &&
                        (::fdatasync(t.fd.get()) == 0 || Unsupported(errno));
  if (restored) return SaveFailed("writing into it (its old contents were put back)", error);
  return {SaveResult::kDamaged, std::error_code(error, std::generic_category()),
          "writing into it failed part-way, and so did putting back its old contents"};
}

// The save's second route, named as such in its result.
SaveResult WriteInPlace(const Target& t, const void* data, size_t size) {
  SaveResult r = WriteIntoTheFile(t, data, size);
  r.route = SaveResult::kInPlace;
  return r;
}

}  // namespace

SaveResult SaveFile(const char* path, const void* data, size_t size) {
  Target target;
  if (auto refused = OpenTarget(path, target)) return *refused;
  RemoveLeftovers(target);
  FileSizeSignalHeld held;
  RenameResult r = ReplaceByRename(target, data, size);
  return r.route == RenameResult::kNotHere ? WriteInPlace(target, data, size) : std::move(r.result);
}

std::error_code WriteStandardOutput(const void* data, size_t size) {
  FileSizeSignalHeld held;
  if (WriteAll(STDOUT_FILENO, static_cast<const char*>(data), size)) return {};
  return {errno, std::generic_category()};
}

}  // namespace platform
