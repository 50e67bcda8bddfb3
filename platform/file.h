// Files: reading an existing regular file without ever blocking, creating an empty one, and
// saving one (atomically where the folder lets a new file take its place). Paths are in the system's narrow
// form: the bytes of the name on POSIX, the ANSI code page on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

extern const char kPathSeparator;

// An existing regular file opened for reading only. Anything else at the path (nothing, a FIFO,
// a directory, a device) leaves it closed; opening never waits for a writer.
class InputFile {
 public:
  // Whose word the contents may be. kOwnOnly, for a file whose contents this user's program acts
  // on as the user's own (a command line it runs): the file is opened only where no one but this
  // user and root can have put it at its name or written it (see Refused()).
  enum class Trust { kAny, kOwnOnly };

  explicit InputFile(const char* path, Trust trust = Trust::kAny);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool IsOpen() const { return handle_ != kClosed; }
  // Something is at the path but could not be read: it could not be opened (no read
  // permission, an I/O error), or a read failed. Nothing there, or no regular file, is no failure.
  bool Failed() const { return static_cast<bool>(error_); }
  // The system's error behind Failed().
  std::error_code Error() const { return error_; }
  // What is at the path when it is no regular file ("a folder", "a FIFO", "a device", "a
  // socket"); empty when it is one, or nothing is there, or it could not be opened.
  std::string_view NoRegularFile() const { return noRegularFile_; }
  // With kOwnOnly, a file is there but left closed, as someone but this user and root may have
  // put it there or written it. On POSIX, judged on what was opened, whatever the names lead to
  // by now: the folder that holds the name is another user's, or others may change its names (it
  // is writable by others or by a group that is no private group of this user's, and not sticky);
  // the name is another user's link; or the file is another user's, has other names (hard
  // links), or others may write it (the same rule, an ACL counting as others), or it is on a
  // pseudo file system (/proc, /sys), whose owners say nothing of who chose the text. A group
  // counts as this user's private one only where no one else holds it (platform/posix/
  // private_group.h). Never on Windows,
  // where the file's ACL decides and the program has no rule of its own.
  bool Refused() const { return refused_; }
  // Reads until `size` bytes, the end of the file or an error; returns how many bytes were read.
  size_t Read(void* buffer, size_t size);

 private:
  static constexpr intptr_t kClosed = -1;
  intptr_t handle_ = kClosed;
  std::error_code error_;
  std::string_view noRegularFile_;
  bool refused_ = false;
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

// What a save came to, and why, in words a message can carry.
struct SaveResult {
  enum Outcome {
    kSaved,          // the new contents are whole and on disk
    kSavedUnsynced,  // the new contents are whole and in place, but the system did not confirm them on disk
    kNotSaved,       // nothing changed: the old contents are as they were
    // The file is not whole: a write into the file itself failed part-way, and putting back the old
    // bytes failed too; or (Windows) the system's replace removed the old file and the new one could
    // not take its name, and is kept under its own, which `why` names.
    kDamaged,
  };
  // How the save went about it. kNewFile: a new file put in the old one's place (also a save
  // refused before it began). kInPlace: the file itself written, as no new file could take its
  // place (POSIX only): a kill or a crash during that write leaves it part old, part new.
  enum Route { kNewFile, kInPlace };
  Outcome outcome = kSaved;
  std::error_code error;  // the system's error; none where one of the program's own rules refused
  std::string why;        // what failed or refused ("writing the new file"), empty when saved
  Route route = kNewFile;
  bool Landed() const { return outcome == kSaved || outcome == kSavedUnsynced; }
  // What a kDamaged save left at the file's name, for a message: after a write into the file
  // itself, a mix of old and new; after a replace that removed the old file, nothing (the new
  // contents are where `why` says).
  const char* Damage() const { return route == kInPlace ? "is part old, part new" : "is missing"; }
  explicit operator bool() const { return Landed(); }
  // `why` with the system's error: "writing the new file: No space left on device".
  std::string Cause() const { return error ? why + ": " + error.message() : why; }
};

// Saves `data` as the file at `path`, replacing it or creating it. Where the folder lets it, a
// new file in the same folder is written, flushed to disk and put in the old one's place, so the
// old contents survive any failure or crash byte for byte. A symlink is followed (its target is
// replaced, the link kept), except where the system's rule for shared folders forbids it,
// whatever the system sets: a link in a sticky folder that everyone may write, owned neither by
// this user nor by the folder's owner. Refuses a path that is not a regular file, a file without
// write permission (for root too), and another user's file in a sticky folder that others may
// write, unless the folder is that user's. The file keeps what decides who may use it: on POSIX
// its group (where the user belongs to it), mode, ACL and extended attributes, on Windows its
// attributes and ACL; another user's save makes it that user's. Where the folder takes no new
// file or refuses to replace the file (no write permission on the folder, a file mounted over the
// name), or the group or the mode cannot be kept, the POSIX save writes into the file itself
// (route kInPlace): never into a file with other names (hard links), and a write that fails
// part-way puts the old bytes back and the old size. Steps some file systems do not offer
// (permission bits, syncing a folder) are best effort. A write past the file-size limit fails like
// any other. New files that earlier saves left behind (killed before their rename) are removed
// once their writer is gone: only files named as a save names them, of the size the name says,
// that nobody holds, and on POSIX owned by this user. A failed save leaves no file of its own
// behind.
SaveResult SaveFile(const char* path, const void* data, size_t size);

// Writes all of `data` to standard output; a write past the file-size limit fails (EFBIG) instead
// of ending the program. The system's error when it failed.
std::error_code WriteStandardOutput(const void* data, size_t size);

// Appends standard input to `text` to its end, byte for byte (on Windows no text mode: a Ctrl-Z or
// a CR is a byte like any other), or until `text` is longer than `limit`. The system's error when
// a read failed, or there is no standard input at all.
std::error_code ReadStandardInput(std::string& text, size_t limit);

// Appends the whole of the file at `path` to `text`, or until `text` is longer than `limit`, as
// ReadStandardInput does. The system's error, in its words, when nothing is there, it cannot be
// opened, or a read failed.
std::error_code ReadWholeFile(const char* path, std::string& text, size_t limit);

// `path` as a full path, for messages that say where a file was looked for: a relative one put
// after the working folder, as the system would take it ("." is that folder itself). Unchanged
// when that cannot be told. In
// a message's text (platform/messages.h): on Windows UTF-8, every character of the path.
std::string FullPath(const std::string& path);

// A path as the windows hold it (UTF-16) in the system's narrow form; empty when that form cannot
// hold it (on Windows, a character outside the ANSI code page).
std::string SystemPathFromUtf16(std::u16string_view path);

}  // namespace platform
