// The new files a save writes before it puts them in place, and the sweep of those that earlier
// saves left behind (killed before their replace). The sweep deletes files in a folder others may
// use too, so what it trusts as its own is stated here, in one place: the name a save gives, the
// size that name says, a writer that is gone, nobody holding it, one name only, and the owner this
// program's new files get.
#pragma once

#include <cstddef>
#include <string>

namespace platform::win {

// A new file's name: the target + ".new-" + the writer's pid + "-" + the size it writes, and
// where that name is taken (attempt > 0), + "-" + a random number.
std::wstring NewFileName(const std::wstring& target, size_t size, unsigned attempt);

// Removes the new files of earlier saves of `target` (a final path) that never reached their
// replace: only those named as NewFileName names them, of the size the name says (or still empty,
// as just created), whose writer is gone, that nobody holds open, as every writer does while it
// writes, and that are this program's own (owned as its new files are, one name only, reached in
// this folder by that name). Files named as earlier versions named them ("<name>.new-<pid>") go
// when they have the size this save writes (`writing`).
void RemoveLeftovers(const std::wstring& target, size_t writing);

}  // namespace platform::win
