// "path.txt": one line, the full path of the programming system to start.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"

inline constexpr const char* kPathFileName = "path.txt";
// Longer than any path the systems allow (4 KiB on Linux, 32 Ki characters on Windows).
inline constexpr std::size_t kMaxPathLine = 64 * 1024;

// The first line of a text: CR LF or a lone LF ends it, a CR not followed by LF is dropped, and
// a byte 26 (Ctrl+Z) ends the text as if the file ended there.
std::string FirstLine(std::string_view text);

// The first line of the file at `path`. When it cannot be opened (or is no regular file) an empty
// file is created there if nothing is in the way, and the result is empty. A first line longer
// than kMaxPathLine reads as empty, and no more of the file than that is read. Nothing (and no
// file created) when someone but this user and root may have put the file there or written it
// (platform::InputFile::Trust::kOwnOnly): its line is no command of this user's.
std::optional<std::string> ReadPathFile(const char* path);

// Writes `programPath` followed by CR LF, replacing the file atomically. False on any failure.
bool WritePathFile(const char* path, const std::string& programPath);
// WritePathFile, saying what it came to and why: for messages that name the cause.
platform::SaveResult ReplacePathFile(const char* path, const std::string& programPath);

// The folder of an executable, with its trailing separator: characters are removed from the end
// until the last one is a separator.
std::string FolderWithSeparator(std::string executablePath);
