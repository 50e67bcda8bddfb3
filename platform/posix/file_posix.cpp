#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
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

SaveResult Failed(const char* why, int error = errno) {
  return {SaveResult::kNotSaved, std::error_code(error, std::generic_category()), why};
}
SaveResult Refused(const char* why) { return {SaveResult::kNotSaved, {}, why}; }
SaveResult Unsynced(const char* why, int error = errno) {
  return {SaveResult::kSavedUnsynced, std::error_code(error, std::generic_category()), why};
}

// Errors of file systems that do not offer a step at all (permission bits, syncing a folder).
bool Unsupported(int error) {
  return error == ENOSYS || error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP;
}

// A sticky folder that others may write (/tmp), where names may be planted by anyone.
bool SharedSticky(const struct stat& folder, mode_t othersMay) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & othersMay) != 0;
}

// A name, or a folder to start from, held without following it and without opening what it
// names (a device, a FIFO): every later step goes by the descriptor, never by the name again.
Fd HoldName(int folder, const char* name) {
  return Fd(::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
}
Fd HoldFolder(const char* path) { return Fd(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC)); }

// The file a save replaces, open for writing (and reading, where it may be read, for the bytes a
// write in place overwrites), found by a walk that holds each folder on the way: `folder` is the
// one that holds it as the walk checked it, whatever is put at that folder's name since.
struct Target {
  Fd folder;  // O_PATH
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

// The names of a path, in order ("a//b/" gives a, b).
std::deque<std::string> Names(const std::string& path) {
  std::deque<std::string> names;
  for (size_t from = 0; from <= path.size();) {
    const size_t slash = std::min(path.find('/', from), path.size());
    if (slash > from) names.push_back(path.substr(from, slash - from));
    from = slash + 1;
  }
  return names;
}

// The kernel's rule for links in shared folders (fs.protected_symlinks), whatever the system
// sets: a link in a sticky folder everyone may write is followed only when this user or the
// folder's owner owns it.
std::optional<SaveResult> MayFollow(int folderFd, const struct stat& link) {
  struct stat folder;
  if (::fstat(folderFd, &folder) != 0) return Failed("looking up its folder");
  if (SharedSticky(folder, S_IWOTH) && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid)
    return Refused("a link on its way is another user's, in a shared folder: it is not followed for writing");
  return std::nullopt;
}

std::optional<SaveResult> ReadLink(int link, std::string& target) {
  target.assign(PATH_MAX, '\0');
  const ssize_t n = ::readlinkat(link, "", target.data(), target.size());
  if (n <= 0 || static_cast<size_t>(n) >= target.size())
    return Failed("reading its link", n < 0 ? errno : ENAMETOOLONG);
  target.resize(static_cast<size_t>(n));
  return std::nullopt;
}

// Where a walk is: the folder it holds, the names left, and what the path's last name was.
struct Walked {
  Fd folder;
  std::deque<std::string> todo;
  int links = 0;
  bool lastNameIsALinks = false;  // the names left are a link's target, the link the path's last name
  mode_t lastLinkLeadsTo = 0;     // what that link leads to, as the system follows it (0: nothing)
};

// A name the walk did not find: the last name of the path is a new file, unless a link led
// there (a dangling link, or one to what no name leads to); any other is a failure.
std::optional<SaveResult> Missing(const Walked& w) {
  if (errno != ENOENT || !w.todo.empty()) return Failed("looking it up");
  if (!w.lastNameIsALinks) return std::nullopt;
  // A pipe or a socket, as /proc shows them (/dev/stdout into a pipe): the link names no file.
  if (w.lastLinkLeadsTo != 0 && !S_ISREG(w.lastLinkLeadsTo)) return Refused("it is no regular file");
  return Refused("the link there leads to nothing");
}

// Puts the names of the link's target before the names left, where the rule for links in shared
// folders lets the walk follow it.
std::optional<SaveResult> FollowLink(Walked& w, const std::string& name, const Fd& link,
                                     const struct stat& st) {
  if (++w.links > 40) return Failed("following its links", ELOOP);
  if (w.todo.empty()) {
    w.lastNameIsALinks = true;
    struct stat leadsTo;
    w.lastLinkLeadsTo = ::fstatat(w.folder.get(), name.c_str(), &leadsTo, 0) == 0 ? leadsTo.st_mode : 0;
  }
  if (auto refused = MayFollow(w.folder.get(), st)) return refused;
  std::string target;
  if (auto failed = ReadLink(link.get(), target)) return failed;
  if (target[0] == '/') {
    w.folder = HoldFolder("/");
    if (!w.folder.valid()) return Failed("looking it up");
  }
  const std::deque<std::string> names = Names(target);
  w.todo.insert(w.todo.begin(), names.begin(), names.end());
  return std::nullopt;
}

// Walks `path` a name at a time, holding each folder and following each link itself, so that the
// rule for links in shared folders holds for every link on the way, whatever the system sets,
// and a folder swapped for a link once it was checked changes nothing. Gives the folder that
// holds the last name and that name, and `leaf` that name held (invalid: nothing there, a new
// file) with `st` what it is.
std::optional<SaveResult> Walk(const std::string& path, Target& t, Fd& leaf, struct stat& st) {
  if (path.empty()) return Failed("looking it up", ENOENT);
  Walked w{HoldFolder(path[0] == '/' ? "/" : "."), Names(path)};
  if (!w.folder.valid()) return Failed("looking it up");
  while (!w.todo.empty()) {
    const std::string name = w.todo.front();
    w.todo.pop_front();
    if (name == ".") continue;
    Fd next = HoldName(w.folder.get(), name.c_str());
    if (!next.valid() || ::fstat(next.get(), &st) != 0) {
      if (next.valid()) return Failed("looking it up");
      if (auto missing = Missing(w)) return missing;
      t.leaf = name;  // a new file
      break;
    }
    if (S_ISLNK(st.st_mode)) {
      if (auto refused = FollowLink(w, name, next, st)) return refused;
      continue;
    }
    if (w.todo.empty()) {
      leaf = std::move(next);
      t.leaf = name;
      break;
    }
    if (!S_ISDIR(st.st_mode)) return Failed("looking it up", ENOTDIR);
    w.folder = std::move(next);
  }
  if (t.leaf.empty()) return Refused("it is no regular file");  // the path names a folder ("/", "a/.")
  t.folder = std::move(w.folder);
  return std::nullopt;
}

std::optional<SaveResult> OpenTarget(const char* path, Target& t) {
  Fd leaf;
  struct stat st;
  if (auto refused = Walk(path, t, leaf, st)) return refused;
  if (!leaf.valid()) return std::nullopt;  // nothing there: a new file
  // No open at all of what is no regular file (a device, a FIFO): opening may have effects.
  if (!S_ISREG(st.st_mode)) return Refused("it is no regular file");
  // O_NOFOLLOW: a link put in its place since is not followed unchecked.
  const int flags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
  t.fd = Fd(::openat(t.folder.get(), t.leaf.c_str(), O_RDWR | flags));
  if (!t.fd.valid() && errno == EACCES) t.fd = Fd(::openat(t.folder.get(), t.leaf.c_str(), O_WRONLY | flags));
  // A file that may not be written (read-only, immutable, append-only) is refused.
  if (!t.fd.valid()) return Failed("opening it for writing");
  if (::fstat(t.fd.get(), &t.st) != 0) return Failed("looking at it");
  if (!S_ISREG(t.st.st_mode) || t.st.st_dev != st.st_dev || t.st.st_ino != st.st_ino)
    return Refused("it changed while it was opened");
  // Root may open anything: a file without any write permission is still left alone.
  if ((t.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Refused("it is read-only");
  // The kernel's rule for files in shared folders (fs.protected_regular=2), whatever the system
  // sets: another user's file there may have been planted for this user to write into.
  struct stat folder;
  if (::fstat(t.folder.get(), &folder) != 0) return Failed("looking up its folder");
  if (SharedSticky(folder, S_IWOTH | S_IWGRP) && t.st.st_uid != ::geteuid() && t.st.st_uid != folder.st_uid)
    return Refused("it is another user's file, in a shared folder: it is not written");
  return std::nullopt;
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
      return Fail(Failed("creating the new file"));
    }
  }
  if (!f.fd.valid()) return Fail(Failed("creating the new file", EEXIST));
  if (::flock(f.fd.get(), LOCK_EX | LOCK_NB) != 0) return Fail(Failed("locking the new file"));
  if (!f.name.empty() && ::ftruncate(f.fd.get(), static_cast<off_t>(size)) != 0)
    return Fail(Failed("giving the new file its size"));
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
  if (::fstat(fd, &st) != 0) return Fail(Failed("looking at the new file"));
  if ((st.st_mode & 07777) == mode || ::fchmod(fd, mode) == 0) return std::nullopt;
  if (Unsupported(errno) || errno == EPERM) return NotHere();
  return Fail(Failed("giving the new file the old one's mode"));
}

// Writes, syncs, names and renames a new file over the target, then syncs the folder.
RenameResult ReplaceByRename(const Target& t, const void* data, size_t size) {
  NewFile f(t.folder.get());
  if (auto r = OpenNewFile(f, t, size)) return *r;
  if (t.exists() && !CopyOwnership(f.fd.get(), t)) return NotHere();
  if (t.exists())
    if (auto r = KeepMode(f.fd.get(), NewFileMode(t))) return *r;
  if (!WriteAll(f.fd.get(), static_cast<const char*>(data), size))
    return Fail(Failed("writing the new file"));
  if (::fdatasync(f.fd.get()) != 0) return Fail(Failed("syncing the new file"));
  if (f.name.empty() && !NameNewFile(f, t, size)) return Fail(Failed("naming the new file"));
  if (::renameat(t.folder.get(), f.name.c_str(), t.folder.get(), t.leaf.c_str()) != 0) {
    // A file mounted over the name (EBUSY), or another's file in a sticky folder (EPERM).
    if (t.exists() && (errno == EBUSY || errno == EPERM || errno == EACCES)) return NotHere();
    return Fail(Failed("putting the new file in the old one's place"));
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
SaveResult WriteInPlace(const Target& t, const void* data, size_t size) {
  // Its other names would all see the new contents: one of them may be another user's file.
  if (t.st.st_nlink > 1)
    return Refused("it has other names (hard links), and its folder takes no new file in its place");
  const size_t oldSize = static_cast<size_t>(t.st.st_size);
  std::string old(std::min(size, oldSize), '\0');
  if (!ReadStart(t.fd.get(), old.data(), old.size()))
    return Failed("reading the old contents, kept until the new ones are whole");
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
  if (restored) return Failed("writing into it (its old contents were put back)", error);
  return {SaveResult::kDamaged, std::error_code(error, std::generic_category()),
          "writing into it failed part-way, and so did putting back its old contents"};
}

// What a file that is no regular file is, for messages.
std::string_view KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

// Calls `lookUp(buffer, size)` (a getpwuid_r or getgrgid_r) with a buffer grown until the entry
// fits; false when there is no entry or it could not be read.
template <typename LookUp>
bool WithEntryBuffer(std::vector<char>& buffer, LookUp lookUp) {
  for (buffer.resize(4096); buffer.size() <= (1u << 20); buffer.resize(buffer.size() * 4)) {
    const int error = lookUp(buffer.data(), buffer.size());
    if (error != ERANGE) return error == 0;
  }
  return false;
}

// A group of this user's alone, as systems that set umask 002 give each user: the user's primary
// group, named after the user, with no one else listed in it. A shared primary group ("users")
// is none, and neither is a group the user database cannot answer for.
bool PrivateGroupOfThisUser(gid_t gid) {
  passwd user;
  passwd* foundUser = nullptr;
  std::vector<char> userText;
  if (!WithEntryBuffer(
          userText, [&](char* b, size_t n) { return ::getpwuid_r(::geteuid(), &user, b, n, &foundUser); }) ||
      foundUser == nullptr || user.pw_gid != gid)
    return false;
  group grp;
  group* foundGroup = nullptr;
  std::vector<char> groupText;
  if (!WithEntryBuffer(groupText,
                       [&](char* b, size_t n) { return ::getgrgid_r(gid, &grp, b, n, &foundGroup); }) ||
      foundGroup == nullptr || std::strcmp(grp.gr_name, user.pw_name) != 0)
    return false;
  for (char** member = grp.gr_mem; *member != nullptr; ++member)
    if (std::strcmp(*member, user.pw_name) != 0) return false;
  return true;
}

}  // namespace

namespace {

bool OwnersOnly(uid_t owner) { return owner == ::geteuid() || owner == 0; }

// Whether only this user and root may write what `fd` holds: it is theirs, others may not write
// it, and its group may only where that is a private group of this user's. With an ACL the group's
// bits are its mask: some named user or group may write. A descriptor that cannot tell (O_PATH)
// counts as one with an ACL.
bool OnlyOwnersMayWrite(int fd, const struct stat& st) {
  if (!OwnersOnly(st.st_uid) || (st.st_mode & S_IWOTH) != 0) return false;
  if ((st.st_mode & S_IWGRP) == 0) return true;
  if (::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0) return false;
  if (errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP) return false;
  return PrivateGroupOfThisUser(st.st_gid);
}

// The folder of a path as it is named, and its last name: "a/b" gives "a" and "b", "b" gives "."
// and "b".
std::pair<std::string, std::string> FolderAndName(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Trust::kOwnOnly: the path's last name opened in its folder (a link followed), once the folder
// and the name show that only this user and root can have put it there, else `refused`; `named`
// is what was at the name. Invalid, `error` set, where nothing is there or a look-up failed.
Fd OpenOwnName(const char* path, int flags, struct stat& named, bool& refused, int& error) {
  const auto [folderPath, name] = FolderAndName(path);
  // The name is looked up in the folder as it was judged, whatever is put at the folder's name.
  Fd folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid() && errno == EACCES)
    folder = Fd(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const Fd held(folder.valid() ? ::openat(folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1);
  struct stat folderSt;
  if (!held.valid() || ::fstat(held.get(), &named) != 0 || ::fstat(folder.get(), &folderSt) != 0) {
    error = errno;
    return Fd();
  }
  // Others may put any file of this user's at the name, or a link to one.
  refused = !OwnersOnly(folderSt.st_uid) ||
            !(OnlyOwnersMayWrite(folder.get(), folderSt) || (folderSt.st_mode & S_ISVTX) != 0) ||
            (S_ISLNK(named.st_mode) && !OwnersOnly(named.st_uid));
  if (refused) return Fd();
  // Only this user and root can change the name now: its link, if it is one, is followed.
  Fd fd(::openat(folder.get(), name.c_str(), flags));
  error = errno;
  return fd;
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
  if (trust == Trust::kOwnOnly) {
    // Another user's file at the name, judged above, may have been swapped for a link since; and
    // another name of the file may be one another user made (where the kernel lets anyone link
    // anyone's file): the user's words, but put there by someone else.
    const bool swapped = !S_ISLNK(named.st_mode) && (st.st_dev != named.st_dev || st.st_ino != named.st_ino);
    if (swapped || !OnlyOwnersMayWrite(fd.get(), st) || st.st_nlink != 1) {
      refused_ = true;
      return;
    }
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

SaveResult ReplaceFileAtomically(const char* path, const void* data, size_t size) {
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
