// Whether a group's write permission lets anyone but this user in: systems that set umask 002
// give each user a group of their own, and a file or folder writable by that group is still the
// user's alone. One rule for every check that asks who may write (path.txt, the user's folder,
// the locks).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// A group of this user's alone: the user's primary group, named after the user; no other user
// has it as primary group, and no group entry with its id (another name made for the same id
// counts) lists anyone else. A shared primary group ("users") is none, and neither is a group the
// user or group database cannot answer for (or list to its end). Directory services that do not
// list all their users (sssd without enumeration) can hide another user from the second rule.
bool PrivateGroupOfThisUser(gid_t gid);

// Whether only this user and root may write what `fd` holds (`st` its status): it is theirs,
// others may not write it, and its group may only where that is a private group of this user's.
// With an ACL the group's bits are its mask: some named user or group may write. A descriptor
// that cannot tell (O_PATH) counts as one with an ACL.
bool OnlyOwnersMayWrite(int fd, const struct stat& st);

// This user or root.
bool OwnersOnly(uid_t owner);

}  // namespace platform
