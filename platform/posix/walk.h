// The walk a save takes to the file it replaces. The kernel has rules for links and files in
// shared folders (fs.protected_symlinks, fs.protected_regular), but an administrator may turn them
// off, and a container may run on a kernel that has them off: the walk keeps them itself, one name
// at a time, each folder held by its descriptor so that nothing swapped in after a check is used.
#pragma once

#include <errno.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/posix/fd.h"

namespace platform {

// A save that did not start or failed, in the words of SaveResult.
inline SaveResult SaveFailed(const char* why, int error = errno) {
  return {SaveResult::kNotSaved, std::error_code(error, std::generic_category()), why};
}
inline SaveResult SaveRefused(const char* why) { return {SaveResult::kNotSaved, {}, why}; }

// A sticky folder that others may write (/tmp), where names may be planted by anyone.
bool SharedSticky(const struct stat& folder, mode_t othersMay);

// Where a walk ended: the folder that holds the path's last name, as the walk checked it
// (whatever is put at that folder's name since), and that name. `held` is what is at the name,
// held without opening it (O_PATH), with `st` what it is; invalid where nothing is there yet.
struct WalkedPath {
  Fd folder;  // O_PATH
  std::string leaf;
  Fd held;
  struct stat st = {};
};

// Walks `path` a name at a time, following each link itself, and only where the kernel's rule
// for links in shared folders lets it (a link in a sticky folder everyone may write is followed
// only when this user or the folder's owner owns it). A path whose last name is missing gives a
// new file's place, unless a link led there or the path ends in "/" (EISDIR, as the system
// refuses to create "name/"); a path that names a folder is refused, and one ending in "/" whose
// last name is no folder fails with ENOTDIR.
std::optional<SaveResult> WalkToLastName(const std::string& path, WalkedPath& out);

// The kernel's rule for files in shared folders (fs.protected_regular=2): another user's file in
// a sticky folder that others or a group may write may have been planted for this user to write
// into, unless the folder's owner owns it. `folder` holds the file `st` describes.
std::optional<SaveResult> MayWriteInto(int folder, const struct stat& st);

}  // namespace platform
