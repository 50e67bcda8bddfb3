// Files: reading an existing regular file without ever blocking, creating an empty one, and
// replacing one atomically. Paths are in the system's narrow form: the bytes of the name on
// POSIX, the ANSI code page on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

extern const char kPathSeparator;

// An existing regular file opened for reading only. Anything else at the path (nothing, a FIFO,
// a directory, a device) leaves it closed; opening never waits for a writer.
class InputFile {
 public:
  explicit InputFile(const char* path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool IsOpen() const { return handle_ != kClosed; }
  // Something is at the path but could not be read: it could not be opened (no read
  // permission, an I/O error), or a read failed. Nothing there, or no regular file, is no failure.
  bool Failed() const { return failed_; }
  // Reads until `size` bytes, the end of the file or an error; returns how many bytes were read.
  size_t Read(void* buffer, size_t size);

 private:
  static constexpr intptr_t kClosed = -1;
  intptr_t handle_ = kClosed;
  bool failed_ = false;
};

// What tells one file from another while both are there: the device and inode on POSIX, the
// volume and file index on Windows.
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

// The file at the path, a symlink followed; nothing when nothing is there or it cannot be told.
std::optional<FileId> IdentifyFile(const char* path);

// Creates an empty file when nothing at all is at the path; never truncates or opens what is there.
bool CreateEmptyFile(const char* path);

// Replaces the file at `path` with `data`, or creates it: a new file in the same folder is
// written, flushed to disk and put in the old one's place, so the old contents survive any
// failure or crash byte for byte. A symlink is followed only where the system follows it for
// this user (its target is replaced, the link kept). Refuses, returning false, a path that is not
// a regular file and a file without write permission (for root too). The file keeps what decides
// who may use it: on POSIX its group (where the user belongs to it), mode, ACL and extended
// attributes, on Windows its attributes and ACL; another user's save makes it that user's. Where
// the folder takes no new file or refuses to replace the file (no write permission on the folder,
// a file mounted over the name, another's file in a sticky folder) or the group cannot be kept,
// the POSIX save writes into the file itself, which an interruption can leave part old, part new.
// Returns true only when the new contents are whole and on disk; steps some file systems do
// not offer (permission bits, syncing a folder) are best effort. A write past the file-size limit
// fails like any other. New files that earlier saves left behind (killed before their rename) are
// removed once their writer is gone: only files named as a save names them, of the size the name
// says, that nobody holds, and on POSIX owned by this user.
bool ReplaceFileAtomically(const char* path, const void* data, size_t size);

// `path` as a full path, for messages that say where a file was looked for: a relative one put
// after the working folder, as the system would take it. Unchanged when that cannot be told.
std::string FullPath(const std::string& path);

// A path as the windows hold it (UTF-16) in the system's narrow form; empty when that form cannot
// hold it (on Windows, a character outside the ANSI code page).
std::string SystemPathFromUtf16(std::u16string_view path);

}  // namespace platform
