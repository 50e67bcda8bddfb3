/*
 * Turns a shown UTF-16 path into the UTF-8 name of an existing file, or an empty string where a
 * folder entry on the way could be mistaken for another.
 */
#include <filesystem>
#include <system_error>

#include "platform/filename.h"
#include "platform/utf8.h"

namespace platform {

std::string SystemFileName(std::u16string_view shown) {
  namespace fs = std::filesystem;
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string name;
  AppendUtf8(name, shown);
  std::error_code error;
  const fs::path path(name);
  if (!path.is_absolute() || !fs::exists(path, error)) return {};
  for (fs::path part = path; part != part.root_path(); part = part.parent_path()) {
    const std::string own = part.filename().native();
    if (own.find(kReplacement) == std::string::npos) continue;  // UTF-8 without U+FFFD: one name only
    int alike = 0;
    for (fs::directory_iterator it(part.parent_path(), error), end; !error && it != end; it.increment(error))
      alike += ShownAsUtf8(it->path().filename().native()) == own;
    // Two entries shown alike make the count 2, and a folder that cannot be listed leaves it
    // unproven.
    if (error || alike != 1) return {};
  }
  return name;
}

}  // namespace platform
