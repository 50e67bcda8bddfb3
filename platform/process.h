// Processes: where our own executable lives, finding and starting another program.
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

// The full path of the running executable, in the system's narrow form; empty if unknown. Where
// the system cannot say (no /proc), the name the program was started by, as resolved at
// start-up (against PATH when it holds no folder).
std::string ExecutablePath();

// Something that is no folder is at `path` (a relative one from the working directory).
bool NamesFile(const std::string& path);
// A folder is at `path` (a relative one from the working directory).
bool NamesFolder(const std::string& path);

// The program `name` stands for, as the system's own start of a command finds it; empty for
// none. A name with a folder in it is that file; a bare name is looked for as the system's shell
// looks for it: along PATH on POSIX (never in the working directory, which may be a folder others
// write to), where CreateProcess looks on Windows (our folder, the working folder, the system
// folders, PATH), ".exe" added to a name without an extension. On POSIX only files we may
// execute count.
std::string FindProgram(const std::string& name);

// Whether someone but this user and root (on Windows: the administrators and the system) may
// have put the file at `path` there, or changed it: it is another user's or others may write it
// (an ACL counting as others), or a folder that holds it (its name's, and the file's own where
// the name is a link) is another user's or others may add files to it, sticky or not; a link at
// the name must be this user's or root's. True also where that cannot be told (nothing there).
bool OthersMayHavePut(const std::string& path);

// Starts the executable at `path` with `arguments`, with no shell, detached from us: we neither
// wait for it nor leave a zombie behind; it has our environment, and of our descriptors (handles)
// only the standard three on POSIX, none on Windows; on POSIX it starts with no signal blocked.
// A relative path is taken from the working directory. A console program gets a console of its
// own on Windows. Returns false when nothing was started: an empty path, a path or an argument
// holding a NUL byte (the system would cut it there), no such file, a folder, no permission to
// run it, a file the system cannot start (a script without "#!").
bool LaunchDetached(const std::string& path, const std::vector<std::string>& arguments = {});
// The same for arguments also given as written: a Windows program reads its own command line,
// so there `argumentText` follows the program's quoted name as it is (a "cmd /c" line keeps its
// own quoting); POSIX programs get `arguments`.
bool LaunchDetached(const std::string& path, const std::vector<std::string>& arguments,
                    std::string_view argumentText);
// The same, with why nothing was started in `why` when it returns false: the system's error (the
// exec's own on POSIX, CreateProcess's on Windows), or for a path that names no file the error
// the system gives for one (no such file, a folder, an invalid name).
bool LaunchDetached(const std::string& path, const std::vector<std::string>& arguments,
                    std::string_view argumentText, std::error_code& why);

}  // namespace platform
