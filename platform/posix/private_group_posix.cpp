// Who may write a file or folder, its group counted as this user's only where it is the user's
// private group (platform/posix/private_group.h).
#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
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

}  // namespace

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

bool OwnersOnly(uid_t owner) { return owner == ::geteuid() || owner == 0; }

bool OnlyOwnersMayWrite(int fd, const struct stat& st) {
  if (!OwnersOnly(st.st_uid) || (st.st_mode & S_IWOTH) != 0) return false;
  if ((st.st_mode & S_IWGRP) == 0) return true;
  if (::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0) return false;
  if (errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP) return false;
  return PrivateGroupOfThisUser(st.st_gid);
}

}  // namespace platform
