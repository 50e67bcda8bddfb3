// The walk through held folders and the kernel's rules for shared folders, kept whatever the
// system sets (platform/posix/walk.h says why).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <deque>

#include "platform/posix/walk.h"

namespace platform {

bool SharedSticky(const struct stat& folder, mode_t othersMay) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & othersMay) != 0;
}

namespace {

// A name, or a folder to start from, held without following it and without opening what it
// names (a device, a FIFO): every later step goes by the descriptor, never by the name again.
Fd HoldName(int folder, const char* name) {
  return Fd(::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
}
Fd HoldFolder(const char* path) { return Fd(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC)); }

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

// The kernel's rule for links in shared folders (fs.protected_symlinks): a link in a sticky
// folder everyone may write is followed only when this user or the folder's owner owns it.
std::optional<SaveResult> MayFollow(int folderFd, const struct stat& link) {
  struct stat folder;
  if (::fstat(folderFd, &folder) != 0) return SaveFailed("looking up its folder");
  if (SharedSticky(folder, S_IWOTH) && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid)
    return SaveRefused(
        "a link on its way is another user's, in a shared folder: it is not followed for writing");
  return std::nullopt;
}

std::optional<SaveResult> ReadLink(int link, std::string& target) {
  target.assign(PATH_MAX, '\0');
  const ssize_t n = ::readlinkat(link, "", target.data(), target.size());
  if (n <= 0 || static_cast<size_t>(n) >= target.size())
    return SaveFailed("reading its link", n < 0 ? errno : ENAMETOOLONG);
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
  bool namesAFolder = false;      // the path ends in "/": as the system takes it, a folder or nothing
};

// A name the walk did not find (`held`: it was held, but could not be looked at): the last name
// of the path is a new file, unless a link led there (a dangling link, or one to what no name
// leads to); any other is a failure.
std::optional<SaveResult> Missing(const Walked& w, bool held) {
  if (held || errno != ENOENT || !w.todo.empty()) return SaveFailed("looking it up");
  // "name/" never makes a file at "name".
  if (!w.lastNameIsALinks)
    return w.namesAFolder ? std::optional(SaveFailed("creating it", EISDIR)) : std::nullopt;
  // A pipe or a socket, as /proc shows them (/dev/stdout into a pipe): the link names no file.
  if (w.lastLinkLeadsTo != 0 && !S_ISREG(w.lastLinkLeadsTo)) return SaveRefused("it is no regular file");
  return SaveRefused("the link there leads to nothing");
}

// Puts the names of the link's target before the names left, where the rule for links in shared
// folders lets the walk follow it.
std::optional<SaveResult> FollowLink(Walked& w, const std::string& name, const Fd& link,
                                     const struct stat& st) {
  if (++w.links > 40) return SaveFailed("following its links", ELOOP);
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
    if (!w.folder.valid()) return SaveFailed("looking it up");
  }
  const std::deque<std::string> names = Names(target);
  w.todo.insert(w.todo.begin(), names.begin(), names.end());
  return std::nullopt;
}

}  // namespace

// Invariant: `w.folder` is always a folder this walk checked and holds; a name is looked up only
// in it, so a folder swapped for a link once it was checked changes nothing.
std::optional<SaveResult> WalkToLastName(const std::string& path, WalkedPath& out) {
  if (path.empty()) return SaveFailed("looking it up", ENOENT);
  Walked w{HoldFolder(path[0] == '/' ? "/" : "."), Names(path)};
  w.namesAFolder = path.back() == '/';
  if (!w.folder.valid()) return SaveFailed("looking it up");
  while (!w.todo.empty()) {
    const std::string name = w.todo.front();
    w.todo.pop_front();
    if (name == ".") continue;
    Fd next = HoldName(w.folder.get(), name.c_str());
    if (!next.valid() || ::fstat(next.get(), &out.st) != 0) {
      if (auto missing = Missing(w, next.valid())) return missing;
      out.leaf = name;  // a new file
      break;
    }
    if (S_ISLNK(out.st.st_mode)) {
      if (auto refused = FollowLink(w, name, next, out.st)) return refused;
      continue;
    }
    // A name that must be a folder: one with names after it, or the last before a "/".
    if ((!w.todo.empty() || w.namesAFolder) && !S_ISDIR(out.st.st_mode))
      return SaveFailed("looking it up", ENOTDIR);
    if (w.todo.empty()) {
      out.held = std::move(next);
      out.leaf = name;
      break;
    }
    w.folder = std::move(next);
  }
  if (out.leaf.empty()) return SaveRefused("it is no regular file");  // the path names a folder ("/", "a/.")
  out.folder = std::move(w.folder);
  return std::nullopt;
}

std::optional<SaveResult> MayWriteInto(int folderFd, const struct stat& st) {
  struct stat folder;
  if (::fstat(folderFd, &folder) != 0) return SaveFailed("looking up its folder");
  if (SharedSticky(folder, S_IWOTH | S_IWGRP) && st.st_uid != ::geteuid() && st.st_uid != folder.st_uid)
    return SaveRefused("it is another user's file, in a shared folder: it is not written");
  return std::nullopt;
}

}  // namespace platform
