// Files read as the user's own word (platform/posix/trust.h says why the rule is ours).
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/posix/private_group.h"
#include "platform/posix/trust.h"

namespace platform {

namespace {

// The folder of a path as it is named, and its last name: "a/b" gives "a" and "b", "b" gives "."
// and "b".
std::pair<std::string, std::string> FolderAndName(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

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

bool TrustedAsOpened(int fd, const struct stat& st, const struct stat& named) {
  // Another user's file at the name, judged above, may have been swapped for a link since; and
  // another name of the file may be one another user made (where the kernel lets anyone link
  // anyone's file): the user's words, but put there by someone else.
  const bool swapped = !S_ISLNK(named.st_mode) && (st.st_dev != named.st_dev || st.st_ino != named.st_ino);
  return !swapped && OnlyOwnersMayWrite(fd, st) && st.st_nlink == 1;
}

}  // namespace platform
