#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <string.h>
#include <sys/stat.h>

#include <vector>

#include "platform/posix/private_group.h"
#include "platform/posix/user_folder.h"

namespace platform {

namespace {

std::string Because(const std::string& path, int error) { return path + ": " + ::strerror(error); }

// Why `st` (of `path`) may not hold this user's folder, or "" where it may; `others` is the mode
// bits nobody else may have. A group's write bit is allowed where the group is the user's private
// one (umask 002), judged by the rule path.txt is judged by, on `fd`, what `st` was taken from;
// without one (-1, before the folder is opened) that is left to the check on what was opened.
std::string Refusal(const std::string& path, const struct stat& st, mode_t others, int fd) {
  if (S_ISLNK(st.st_mode)) return path + " is a link";
  if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
  if (st.st_uid != ::geteuid()) return path + " is not this user's own";
  mode_t forbidden = st.st_mode & others;
  if (forbidden == S_IWGRP && (fd < 0 || OnlyOwnersMayWrite(fd, st))) forbidden = 0;
  if (forbidden != 0)
    return path + (others == 077 ? " may be used by other users" : " may be written by other users");
  return "";
}

// `name` in `parent`, made with 0700 where missing, opened without following a link, and checked.
Fd OpenChecked(int parent, const std::string& name, const std::string& path, mode_t others,
               std::string& problem) {
  if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
    problem = Because(path, errno);
    return Fd();
  }
  struct stat st;
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    problem = Because(path, errno);
    return Fd();
  }
  if (problem = Refusal(path, st, others, -1); !problem.empty()) return Fd();
  Fd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // Checked again on what was opened: the name may have been swapped in between.
  if (!folder.valid() || ::fstat(folder.get(), &st) != 0) {
    problem = Because(path, errno);
    return Fd();
  }
  if (problem = Refusal(path, st, others, folder.get()); !problem.empty()) return Fd();
  return folder;
}

}  // namespace

UserFolder OpenUserFolder() {
  UserFolder result;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  const int error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    result.problem = "user " + std::to_string(::geteuid()) + " has no home folder in the user database" +
                     (error != 0 ? std::string(" (") + ::strerror(error) + ")" : "");
    return result;
  }
  // The home's own path is the administrator's (it may pass through links); what it names is checked.
  std::string path = found->pw_dir;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  Fd home(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st;
  if (!home.valid() || ::fstat(home.get(), &st) != 0) {
    result.problem = Because(path, errno);
    return result;
  }
  if (result.problem = Refusal(path, st, 022, home.get()); !result.problem.empty()) return result;
  const std::string base = path == "/" ? "" : path;
  Fd cache = OpenChecked(home.get(), ".cache", base + "/.cache", 022, result.problem);
  if (!cache.valid()) return result;
  result.path = base + "/.cache/favscripts";
  result.fd = OpenChecked(cache.get(), "favscripts", result.path, 077, result.problem);
  return result;
}

}  // namespace platform
