// What a line of "path.txt" starts: the program and its arguments. The dialog writes one file's
// full path; a user may write a command line, as the system's own "run" boxes take it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

// How arguments are written: as a POSIX shell splits words (blanks, '…', "…" and backslashes;
// nothing is expanded), or as Windows programs split their command line (blanks, "…", and
// backslashes only before a quote).
enum class ArgumentRules { Shell, Windows };

// The words of `text` by `rules`; nullopt for a shell text with an unclosed quote.
std::optional<std::vector<std::string>> SplitArguments(std::string_view text, ArgumentRules rules);

struct Command {
  std::string program;  // as the system names files, found by `findProgram`
  std::vector<std::string> arguments;
  std::string argumentText;  // the arguments as the line writes them, what Windows hands on
  bool operator==(const Command&) const = default;
};

// What ParseLaunchLine asks of the system about the line's names.
struct LaunchFiles {
  std::function<bool(const std::string&)> isFile;    // something that is no folder is there
  std::function<bool(const std::string&)> isFolder;  // a folder is there
  // The program a name stands for (empty: none): a name with a folder in it is a path; what a
  // bare name stands for is the system's own search (PATH only on POSIX).
  std::function<std::string(const std::string&)> findProgram;
  // Someone but the user (and root, or the administrators) may have put the program there.
  std::function<bool(const std::string&)> othersMayHavePut;
};

// The command a line stands for, in this order:
// - the whole line names an existing file (`isFile`) and has a folder in it: that file, no
//   arguments (a bare name is a program to look for, as with arguments);
// - a line of blanks only: nothing;
// - the line starts with a quote: the quoted program, the rest its arguments;
// - else the longest leading part, cut at blanks, that `findProgram` finds: that program, the
//   rest its arguments. An unquoted path with blanks so never starts a shorter program first,
//   and a line that goes through a folder past a blank (`/opt/my tools/ide -x` with the folder
//   `/opt/my tools`) names a program in that folder or none: a shorter part (`/opt/my`) is
//   never taken. A program shorter than the whole line that others may have put there
//   (`othersMayHavePut`: `/tmp/team` for `/tmp/team ide/bin/ide -x` once `/tmp/team ide` is
//   gone) starts nothing, and neither does any shorter one: the user named some other file.
// nullopt: nothing to start.
std::optional<Command> ParseLaunchLine(std::string_view line, ArgumentRules rules, const LaunchFiles& files);

// ParseLaunchLine with this system's rules and files.
std::optional<Command> ParseLaunchLine(std::string_view line);

// For a line ParseLaunchLine(line) starts nothing for: the program it would have started but that
// others may have put there, for the message that says why; empty where there is none.
std::string ProgramOthersMayHavePut(std::string_view line);

}  // namespace forms
