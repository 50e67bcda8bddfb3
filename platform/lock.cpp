#include "platform/lock.h"

#include <cstdio>

#include "platform/file.h"

namespace platform {

// The one rule for both systems: the file layer's identity of the folder, which follows every
// link and alias to the folder itself.
std::optional<std::string> FolderKey(const char* folder) {
  const std::optional<FileId> id = IdentifyFile(folder);
  if (!id) return std::nullopt;
  char key[40];
  std::snprintf(key, sizeof key, "%llx-%llx", static_cast<unsigned long long>(id->volume),
                static_cast<unsigned long long>(id->index));
  return std::string(key);
}

}  // namespace platform
