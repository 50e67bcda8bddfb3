// What a path.txt line starts, and how its arguments are split, by either system's rules.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "forms/LaunchLine.h"

namespace {

using forms::ArgumentRules;
using Words = std::vector<std::string>;

// One row of the splitting table: a text, the rules to split it by and the words expected. The
// rows fill it by position, so a new field belongs at the end or every row needs changing.
struct SplitCase {
  // Becomes the last part of the test's name through the lambda at the end of the table.
  // GoogleTest accepts letters, digits and underscores there, and two rows with one label clash.
  const char* label;
  ArgumentRules rules;
  std::string text;
  // An empty list and nullopt are different results: blanks alone split into no words, which is a
  // valid outcome. A list holding an empty string is a third one, as `"" ''` gives two empty
  // arguments under the shell's rules.
  std::optional<Words> words;  // nullopt: no command line (an unclosed quote)
};

// Shares its name with the function under test. Inside the test body the plain name means this
// class, so the call there has to be written forms::SplitArguments.
class SplitArguments : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitArguments, SplitsAsTheSystemsProgramsDo) {
  const SplitCase& c = GetParam();
  // Compares the optionals as a whole: whether there is a result at all, then the number, order
  // and text of the words.
  EXPECT_EQ(forms::SplitArguments(c.text, c.rules), c.words);
}

// The rules are passed in as a value, so both systems' rows run on whichever system the tests are
// built for.
constexpr ArgumentRules kShell = ArgumentRules::Shell;
constexpr ArgumentRules kWindows = ArgumentRules::Windows;

// Backslash runs are the hard part of the Windows rows. Before a quote, each pair gives one
// backslash, and an odd one left over makes the quote a plain character. So `d\\\\"e f"` has four:
// two stay, the quote opens a group, and the word is `d\\e f`. In `\\\"e` there are three: one
// stays and the quote is kept, giving `\"e`. With no quote after them, as in `\\server\c\`, they
// all stay. An unclosed quote is nullopt in the shell rows, but under the Windows rules the last
// word simply runs to the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitArguments,
    ::testing::Values(
        SplitCase{"shell_nothing", kShell, " \t ", Words{}},
        SplitCase{"shell_blanks_separate", kShell, " -Mobjfpc\t-O2\n x ", Words{"-Mobjfpc", "-O2", "x"}},
        SplitCase{"shell_single_quotes_keep_everything", kShell, R"('a b' 'c\d' '"')",
                  Words{"a b", R"(c\d)", "\""}},
        SplitCase{"shell_double_quotes_unescape_only_their_specials", kShell, R"("a b" "\"\\\$\`" "\n\x")",
                  Words{"a b", R"("\$`)", R"(\n\x)"}},
        SplitCase{"shell_backslash_quotes_one_character", kShell, R"(a\ b \'c \\)", Words{"a b", "'c", "\\"}},
        SplitCase{"shell_backslash_line_break_joins", kShell, "ab\\\ncd \\\n", Words{"abcd"}},
        SplitCase{"shell_trailing_backslash_stays", kShell, "a\\", Words{"a\\"}},
        SplitCase{"shell_quotes_join_within_a_word", kShell, R"(a"b c"'d'e)", Words{"ab cde"}},
        SplitCase{"shell_empty_quotes_are_an_argument", kShell, R"("" '')", Words{"", ""}},
        SplitCase{"shell_nothing_is_expanded_or_run", kShell, R"($HOME `id` $(id) * ~ ; | & > x)",
                  Words{"$HOME", "`id`", "$(id)", "*", "~", ";", "|", "&", ">", "x"}},
        SplitCase{"shell_unclosed_single_quote", kShell, "a 'b", std::nullopt},
        SplitCase{"shell_unclosed_double_quote", kShell, R"(a "b\")", std::nullopt},
        SplitCase{"windows_nothing", kWindows, "  ", Words{}},
        SplitCase{"windows_blanks_separate", kWindows, " -Mobjfpc\t-O2  x ", Words{"-Mobjfpc", "-O2", "x"}},
        SplitCase{"windows_quotes_group", kWindows, R"("a b" c"d e"f)", Words{"a b", "cd ef"}},
        SplitCase{"windows_backslashes_are_literal_before_no_quote", kWindows, R"(C:\a\b \\server\c\)",
                  Words{R"(C:\a\b)", R"(\\server\c\)"}},
        SplitCase{"windows_even_backslashes_before_a_quote_halve", kWindows, R"("C:\b c\\" d\\\\"e f")",
                  Words{R"(C:\b c\)", R"(d\\e f)"}},
        SplitCase{"windows_odd_backslashes_quote_the_quote", kWindows, R"(a\"b "c\"d" \\\"e)",
                  Words{"a\"b", "c\"d", R"(\"e)"}},
        SplitCase{"windows_doubled_quote_inside_quotes", kWindows, R"("a""b" "")", Words{"a\"b", ""}},
        SplitCase{"windows_single_quotes_are_characters", kWindows, "'a b'", Words{"'a", "b'"}},
        SplitCase{"windows_unclosed_quote_runs_to_the_end", kWindows, R"(a "b c)", Words{"a", "b c"}},
        SplitCase{"windows_line_break_is_no_blank", kWindows, "a\nb", Words{"a\nb"}}),
    [](const auto& info) { return std::string(info.param.label); });

// A system's files as ParseLaunchLine asks about them.
struct Files {
  // Names are matched as exact strings, with no tidying of paths: "./fpc" and "fpc" are two
  // different entries. A name that is not listed does not exist for the test, and nothing on the
  // real disk is consulted.
  std::set<std::string> files;
  std::set<std::string> folders;
  // The key is the name as asked for, and the value may be spelled differently: `C:\Program` leads
  // to `C:\Program.exe`, and "ide" to "/usr/bin/ide". It is independent of the set of files, so a
  // row has to fill both where both matter.
  std::map<std::string, std::string> programs;  // a name, and the program it stands for
  // Holds the found program's path, not the name typed in the line: for "ide -x" the entry is
  // "/tmp/bin/ide".
  std::set<std::string> planted;                // programs others may have put there
};

struct LineCase {
  const char* label;
  ArgumentRules rules;
  std::string line;
  Files system;
  // The command's last part is the text after the program's name exactly as written, blanks
  // included: " -x" after an unquoted name, "-x y" where the argument touches the closing quote,
  // and empty when nothing follows.
  std::optional<forms::Command> command;  // nullopt: nothing to start
  // GoogleTest finds this by argument-dependent lookup and prints the label when it describes a
  // case, instead of dumping the struct's bytes.
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.label; }
};

class ParseLaunchLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseLaunchLine, StartsTheProgramTheLineNames) {
  const LineCase& c = GetParam();
  // The four callbacks go in by position: is it a file, is it a folder, which program does the
  // name stand for, may others have put it there. Three of them have the same shape, so swapping
  // those would still compile. They capture the case by reference, which holds because they are
  // used only within this test body.
  const forms::LaunchFiles files{[&](const std::string& name) { return c.system.files.count(name) > 0; },
                                 [&](const std::string& name) { return c.system.folders.count(name) > 0; },
                                 [&](const std::string& name) {
                                   // The case is const, so the map's operator[] is not available;
                                   // find also leaves the table as it is.
                                   const auto found = c.system.programs.find(name);
                                   // An empty string reports that no program was found for the
                                   // name. Both branches must be std::string for the conditional
                                   // to have one type.
                                   return found == c.system.programs.end() ? std::string() : found->second;
                                 },
                                 [&](const std::string& name) { return c.system.planted.count(name) > 0; }};
  // Checks the program, the split arguments and the raw rest of the line together, so a right
  // program with wrongly cut arguments still fails.
  EXPECT_EQ(forms::ParseLaunchLine(c.line, c.rules, files), c.command);
}

using forms::Command;

// Many rows that expect nullopt also hold a shorter program that would work, so that a wrong
// fallback shows up. For "/d/my tools/missing -x", "/d/my" is a program, and cutting at the first
// blank would start it with "tools/missing" and "-x". For "/d/a b c", "/d/a b" is the longer match
// but others may have put it there; the search must end at it and not go on to "/d/a", which is
// not marked. By contrast, "/d/tools/the idea" does fall back to "/d/tools/the", since no folder
// name there contains a blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseLaunchLine,
    ::testing::Values(
        // A bare name is looked for (along PATH only, on Linux), alone as with arguments, even
        // where the working folder holds a file of that name.
        LineCase{"shell_bare_name_alone_is_looked_for", kShell, "fpc",
                 Files{{"fpc"}, {}, {{"fpc", "/usr/bin/fpc"}}, {}}, Command{"/usr/bin/fpc", {}, ""}},
        LineCase{"shell_bare_name_with_arguments_is_looked_for", kShell, "fpc -Mobjfpc",
                 Files{{"fpc"}, {}, {{"fpc", "/usr/bin/fpc"}}, {}},
                 Command{"/usr/bin/fpc", {"-Mobjfpc"}, " -Mobjfpc"}},
        LineCase{"shell_bare_name_found_nowhere", kShell, "fpc", Files{{"fpc"}, {}, {}, {}}, std::nullopt},
        LineCase{"shell_name_with_a_folder_is_that_file", kShell, "./fpc", Files{{"./fpc"}, {}, {}, {}},
                 Command{"./fpc", {}, ""}},
        // A folder named as the whole line, in the working folder, is no path: the bare name is
        // looked for.
        LineCase{"shell_bare_name_beside_a_folder_named_as_the_line", kShell, "ide -x",
                 Files{{}, {"ide -x"}, {{"ide", "/usr/bin/ide"}}, {}},
                 Command{"/usr/bin/ide", {"-x"}, " -x"}},
        // A line that goes through a folder past a blank names a program in it, or none.
        LineCase{"shell_missing_program_in_a_folder_with_a_blank", kShell, "/d/my tools/missing -x",
                 Files{{"/d/my"}, {"/d", "/d/my tools"}, {{"/d/my", "/d/my"}}, {}}, std::nullopt},
        LineCase{"shell_folder_with_a_blank_named_whole", kShell, "/d/my tools -x",
                 Files{{"/d/my"}, {"/d", "/d/my tools"}, {{"/d/my", "/d/my"}}, {}}, std::nullopt},
        LineCase{"shell_relative_missing_program_in_a_folder_with_a_blank", kShell, "my tools/missing -x",
                 Files{{"my"}, {"my tools"}, {{"my", "/usr/bin/my"}}, {}}, std::nullopt},
        LineCase{"shell_program_in_a_folder_with_a_blank", kShell, "/d/my tools/ide -x",
                 Files{{"/d/my", "/d/my tools/ide"},
                       {"/d", "/d/my tools"},
                       {{"/d/my", "/d/my"}, {"/d/my tools/ide", "/d/my tools/ide"}},
                       {}},
                 Command{"/d/my tools/ide", {"-x"}, " -x"}},
        LineCase{"shell_shorter_program_in_a_folder_without_a_blank", kShell, "/d/tools/the idea",
                 Files{{"/d/tools/the"}, {"/d", "/d/tools"}, {{"/d/tools/the", "/d/tools/the"}}, {}},
                 Command{"/d/tools/the", {"idea"}, " idea"}},
        LineCase{"windows_missing_program_in_a_folder_with_a_blank", kWindows,
                 R"(C:\Program Files\My Tool\gone.exe -x)",
                 Files{{R"(C:\Program.exe)"},
                       {R"(C:\Program Files)", R"(C:\Program Files\My Tool)"},
                       {{R"(C:\Program)", R"(C:\Program.exe)"}},
                       {}},
                 std::nullopt},
        LineCase{"windows_missing_program_in_a_folder_with_a_blank_alone", kWindows,
                 R"(C:\Program Files\My Tool\gone.exe)",
                 Files{{R"(C:\Program.exe)"},
                       {R"(C:\Program Files)", R"(C:\Program Files\My Tool)"},
                       {{R"(C:\Program)", R"(C:\Program.exe)"}},
                       {}},
                 std::nullopt},
        LineCase{"windows_program_in_a_folder_with_a_blank", kWindows,
                 R"(C:\Program Files\My Tool\ide.exe -x)",
                 Files{{R"(C:\Program.exe)", R"(C:\Program Files\My Tool\ide.exe)"},
                       {R"(C:\Program Files)", R"(C:\Program Files\My Tool)"},
                       {{R"(C:\Program)", R"(C:\Program.exe)"},
                        {R"(C:\Program Files\My Tool\ide.exe)", R"(C:\Program Files\My Tool\ide.exe)"}},
                       {}},
                 Command{R"(C:\Program Files\My Tool\ide.exe)", {"-x"}, " -x"}},
        // A program shorter than the line, where others may have put it, is none (the folder the
        // line goes through is gone, and another user made its first part); the whole line
        // naming such a file is what the user chose.
        LineCase{"shell_shorter_program_others_may_have_put", kShell, "/tmp/team ide/bin/ide --project x",
                 Files{{"/tmp/team"}, {"/tmp"}, {{"/tmp/team", "/tmp/team"}}, {"/tmp/team"}}, std::nullopt},
        LineCase{"shell_longer_program_others_may_have_put_hides_a_shorter", kShell, "/d/a b c",
                 Files{{"/d/a", "/d/a b"}, {"/d"}, {{"/d/a", "/d/a"}, {"/d/a b", "/d/a b"}}, {"/d/a b"}},
                 std::nullopt},
        LineCase{"shell_bare_name_others_may_have_put", kShell, "ide -x",
                 Files{{}, {}, {{"ide", "/tmp/bin/ide"}}, {"/tmp/bin/ide"}}, std::nullopt},
        LineCase{"shell_whole_line_others_may_have_put", kShell, "/tmp/team ide",
                 Files{{"/tmp/team ide"}, {"/tmp"}, {{"/tmp/team ide", "/tmp/team ide"}}, {"/tmp/team ide"}},
                 Command{"/tmp/team ide", {}, ""}},
        LineCase{
            "windows_shorter_program_others_may_have_put", kWindows, R"(C:\Program Files\Tool\ide.exe -x)",
            Files{{R"(C:\Program.exe)"}, {}, {{R"(C:\Program)", R"(C:\Program.exe)"}}, {R"(C:\Program.exe)"}},
            std::nullopt},
        // Windows keeps its own search for a bare name, the working folder among its places.
        LineCase{"windows_bare_name_is_looked_for", kWindows, "ide -x",
                 Files{{"ide.exe"}, {}, {{"ide", R"(C:\work\ide.exe)"}}, {}},
                 Command{R"(C:\work\ide.exe)", {"-x"}, " -x"}},
        // The argument follows the quoted name at once: it is an argument, as written.
        LineCase{"windows_quoted_name_followed_at_once_by_an_argument", kWindows,
                 R"("C:\My Tools\ide.exe"-x y)",
                 Files{{R"(C:\My Tools\ide.exe)"},
                       {R"(C:\My Tools)"},
                       {{R"(C:\My Tools\ide.exe)", R"(C:\My Tools\ide.exe)"}},
                       {}},
                 Command{R"(C:\My Tools\ide.exe)", {"-x", "y"}, "-x y"}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
