// Who may write a file or folder, its group counted as this user's only where it is the user's
// private group (platform/posix/private_group.h).
#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/posix/private_group.h"

namespace platform {

namespace {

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

// The user and group databases are listed through one position the C library keeps for the
// whole process: one listing at a time.
std::mutex listing;

// Whether `matches` holds for any entry of a database listed with `rewind`, `next` (a
// getpwent_r or getgrent_r) and `close`; also true where it could not be listed to its end, so
// that an unread entry never makes a group private.
template <typename Entry, typename Next, typename Matches>
bool AnyEntry(void (*rewind)(), Next next, void (*close)(), Matches matches) {
  const std::lock_guard<std::mutex> lock(listing);
  rewind();
  bool found = false;
  std::vector<char> text(4096);
  for (;;) {
    Entry entry;
    Entry* got = nullptr;
    const int error = next(&entry, text.data(), text.size(), &got);
    if (error == ERANGE && text.size() < (1u << 20)) {
      text.resize(text.size() * 4);  // the same entry again, with room for it
      continue;
    }
    if (error != 0 || got == nullptr) {
      found = found || error != ENOENT;
      break;
    }
    found = found || matches(entry);
  }
  close();
  return found;
}

// Whether some user other than `self` (a uid) has `gid` as primary group.
bool OthersHavePrimaryGroup(gid_t gid, uid_t self) {
  return AnyEntry<passwd>(::setpwent, ::getpwent_r, ::endpwent,
                          [&](const passwd& e) { return e.pw_gid == gid && e.pw_uid != self; });
}

// Whether any entry of the group database with the id `gid` (a second name for the group made
// with the same id counts too) lists a member other than `self` (a user name).
bool OthersListedInGroup(gid_t gid, const char* self) {
  return AnyEntry<group>(::setgrent, ::getgrent_r, ::endgrent, [&](const group& e) {
    if (e.gr_gid != gid) return false;
    for (char** member = e.gr_mem; *member != nullptr; ++member)
      if (std::strcmp(*member, self) != 0) return true;
    return false;
  });
}

}  // namespace

// Invariant: a group is this user's alone only where no one else can hold it, as primary group
// (the user database) or as a listed member of any entry with its id (the group database): a
// file the group may write is then written by no one but this user.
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
  return !OthersHavePrimaryGroup(gid, user.pw_uid) && !OthersListedInGroup(gid, user.pw_name);
}

bool OwnersOnly(uid_t owner) { return owner == ::geteuid() || owner == 0; }

bool OnlyOwnersMayWrite(int fd, const struct stat& st) {
  if (!OwnersOnly(st.st_uid) || (st.st_mode & S_IWOTH) != 0) return false;
  if ((st.st_mode & S_IWGRP) == 0) return true;
  if (::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0) return false;
  if (errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP) return false;
  return PrivateGroupOfThisUser(st.st_gid);
}

}  // namespace platform
