// Files read as the user's own word (platform/posix/trust.h says why the rule is ours).
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/posix/private_group.h"
#include "platform/posix/trust.h"
#include "platform/process.h"

namespace platform {

namespace {

// The folder of a path as it is named, and its last name: "a/b" gives "a" and "b", "b" gives "."
// and "b".
std::pair<std::string, std::string> FolderAndName(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Whether `fd` is on a file system whose files the kernel writes from the state of processes and
// of the system (/proc, /sys and their kin). Their owner and mode say nothing of who chose their
// text: a process's command line in /proc is root's and 0444 when the process is not dumpable,
// and reads as whatever its starter gave it. A file system that cannot be told counts as one.
bool OnPseudoFileSystem(int fd) {
  // Those the kernel's headers may lack, by their values.
  constexpr uint64_t kConfigFs = 0x62656570, kFuseControl = 0x65735543, kMessageQueues = 0x19800202;
  constexpr uint64_t kPseudo[] = {
      PROC_SUPER_MAGIC,   SYSFS_MAGIC,          DEBUGFS_MAGIC,         TRACEFS_MAGIC,
      SECURITYFS_MAGIC,   SELINUX_MAGIC,        SMACK_MAGIC,           AAFS_MAGIC,
      CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,  BPF_FS_MAGIC,          PSTOREFS_MAGIC,
      EFIVARFS_MAGIC,     DEVPTS_SUPER_MAGIC,   BINFMTFS_MAGIC,        NSFS_MAGIC,
      PIPEFS_MAGIC,       SOCKFS_MAGIC,         ANON_INODE_FS_MAGIC,   BINDERFS_SUPER_MAGIC,
      XENFS_SUPER_MAGIC,  OPENPROM_SUPER_MAGIC, USBDEVICE_SUPER_MAGIC, kConfigFs,
      kFuseControl,       kMessageQueues};
  struct statfs fs;
  if (::fstatfs(fd, &fs) != 0) return true;
  const uint64_t type = static_cast<uint64_t>(fs.f_type) & 0xffffffffu;
  return std::find(std::begin(kPseudo), std::end(kPseudo), type) != std::end(kPseudo);
}

// Opened for a look at who may write it: for reading where that is allowed (so that an ACL can
// be seen), else only held (O_PATH, which counts as having an ACL).
Fd OpenToJudge(const std::string& path, int kind) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | kind));
  if (!fd.valid() && errno == EACCES) fd = Fd(::open(path.c_str(), O_PATH | O_CLOEXEC | kind));
  return fd;
}

// The folder at `path` is this user's or root's and no one else may add or remove names in it:
// a sticky bit is no help here, since a name that is missing (a folder cleaned away) may be
// taken by anyone.
bool OnlyOwnersChangeFolder(const std::string& path) {
  const Fd folder = OpenToJudge(path, O_DIRECTORY);
  struct stat st;
  return folder.valid() && ::fstat(folder.get(), &st) == 0 && OnlyOwnersMayWrite(folder.get(), st);
}

}  // namespace

Fd OpenOwnName(const char* path, int flags, struct stat& named, bool& refused, int& error) {
  const auto [folderPath, name] = FolderAndName(path);
  // The name is looked up in the folder as it was judged, whatever is put at the folder's name.
  const Fd folder = OpenToJudge(folderPath, O_DIRECTORY);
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

bool TrustedAsOpened(int fd, const struct stat& st, const struct stat& named) {
  // Another user's file at the name, judged above, may have been swapped for a link since; and
  // another name of the file may be one another user made (where the kernel lets anyone link
  // anyone's file): the user's words, but put there by someone else.
  const bool swapped = !S_ISLNK(named.st_mode) && (st.st_dev != named.st_dev || st.st_ino != named.st_ino);
  return !swapped && OnlyOwnersMayWrite(fd, st) && st.st_nlink == 1 && !OnPseudoFileSystem(fd);
}

bool OthersMayHavePut(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return true;
  if (!OnlyOwnersChangeFolder(FolderAndName(path).first)) return true;
  struct stat named;
  if (::lstat(path.c_str(), &named) != 0) return true;
  if (S_ISLNK(named.st_mode)) {
    if (!OwnersOnly(named.st_uid)) return true;
    const std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), ::free);
    if (!real || !OnlyOwnersChangeFolder(FolderAndName(real.get()).first)) return true;
  }
  const Fd file = OpenToJudge(path, 0);
  struct stat st;
  return !file.valid() || ::fstat(file.get(), &st) != 0 || !OnlyOwnersMayWrite(file.get(), st);
}

}  // namespace platform
