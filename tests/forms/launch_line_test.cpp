// How the arguments of a path.txt command line are split, by either system's rules.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "forms/LaunchLine.h"

namespace {

using forms::ArgumentRules;
using Words = std::vector<std::string>;

struct SplitCase {
  const char* label;
  ArgumentRules rules;
  std::string text;
  std::optional<Words> words;  // nullopt: no command line (an unclosed quote)
};

class SplitArguments : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitArguments, SplitsAsTheSystemsProgramsDo) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(forms::SplitArguments(c.text, c.rules), c.words);
}

constexpr ArgumentRules kShell = ArgumentRules::Shell;
constexpr ArgumentRules kWindows = ArgumentRules::Windows;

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

}  // namespace
