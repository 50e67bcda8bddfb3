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

// The command a line stands for, in this order:
// - the whole line names an existing file (`isFile`): that file, no arguments;
// - a line of blanks only: nothing;
// - the line starts with a quote: the quoted program, the rest its arguments;
// - else the longest leading part, cut at blanks, that `findProgram` finds: that program, the
//   rest its arguments. An unquoted path with blanks so never starts a shorter program first.
// `findProgram` gives the program a name stands for (empty: none). nullopt: nothing to start.
std::optional<Command> ParseLaunchLine(std::string_view line, ArgumentRules rules,
                                       const std::function<bool(const std::string&)>& isFile,
                                       const std::function<std::string(const std::string&)>& findProgram);

// ParseLaunchLine with this system's rules and files.
std::optional<Command> ParseLaunchLine(std::string_view line);

}  // namespace forms
