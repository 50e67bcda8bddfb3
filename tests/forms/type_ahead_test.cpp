// The strip's name box and view: what a user's keys do to the text, the selection, the chosen
// entry and the lines shown.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../support/Slots.h"
#include "../support/WorkFolder.h"
#include "forms/Strip.h"
#include "forms/TypeAhead.h"
#include "store/ScriptTable.h"

namespace {

using forms::NameInput;

// One row is a whole play of the name box. The records fill the slots, the keys go one at a time
// through forms::TypeAhead with each resulting box fed into the next call, and the last four
// fields are compared once, after the last key. What happens between two keys shows only through
// the count of changes and through a view left over from an earlier key.
struct TypeCase {
  // Becomes the test's name in GoogleTest, so it must be unique within its suite and hold only
  // letters, digits and underscores.
  const char* label;
  std::vector<std::string> records;  // slots 1.. as "name=line|line" (code page bytes)
  std::u16string keys;  // '\b' Backspace, '\x7f' Delete, '<' caret home, 'v' (after '^') the first entry
                        // picked; '\x18' cut, '\x16' paste "ab"; '\x05' some other edit (the text
                        // emptied by the control); anything else a typed character
  std::u16string text;
  // The part of the text from selectionStart on, selectionLength long. After a completion it is
  // the tail the user did not type: "p" gives the text "print" with "rint" selected.
  std::u16string selected;
  // The lines built at the last step that reported a change, joined by "\n". It stays empty if no
  // step reported one.
  std::u16string view;
  // Counts steps that report a change, not keys. "pr" gives 1, because the "r" only shortens the
  // selection in "print", while a Backspace in an empty box still counts as 1.
  int changes;
};

class TypeAhead : public ::testing::TestWithParam<TypeCase> {
  // GoogleTest builds a new fixture for each row, so this object exists before the body fills any
  // slot and lives until the checks are done.
  testfiles::FreshTable table_;
};

TEST_P(TypeAhead, TextSelectionAndView) {
  const TypeCase& c = GetParam();
  // Slots are numbered from 1, so record 0 goes to slot 1. The order of the records is therefore
  // the order in which names compete for a completion.
  for (std::size_t i = 0; i < c.records.size(); ++i)
    testslots::PutSlot(static_cast<int>(i) + 1, c.records[i]);
  // Taken after the slots are filled, since the list is read from them once and the same list
  // serves every key of the row.
  const std::vector<std::u16string> entries = forms::NameList();
  forms::NameBox box;
  std::u16string view;
  int changes = 0;
  for (std::size_t i = 0; i < c.keys.size(); ++i) {
    const char16_t k = c.keys[i];
    // Starts as a typed character, and the tests below turn it into another kind. Backspace,
    // Delete and Cut change only the kind, while Paste, Edited and Picked replace the whole input.
    NameInput input{NameInput::Character};
    input.character = k;
    // A caret move is not an input to TypeAhead. It is written straight into the box, drops the
    // selection, keeps the text and counts as no change.
    if (k == u'<') {
      box.caret = box.selectionStart = box.selectionLength = 0;
      continue;
    }
    if (k == u'\b') input.kind = NameInput::Backspace;
    if (k == u'\x7f') input.kind = NameInput::Delete;
    if (k == u'\x18') input.kind = NameInput::Cut;
    if (k == u'\x16') input = {NameInput::Paste, 0, u"ab"};
    if (k == u'\x05') input = {NameInput::Edited, 0, u"", 0};
    // Looks one key ahead, so "^v" is one pick and the extra step over "v" keeps it from being
    // typed as well. A "^" without "v" after it, or a "v" on its own, is an ordinary character.
    if (k == u'^' && i + 1 < c.keys.size() && c.keys[i + 1] == u'v') {
      input = {NameInput::Picked};
      input.index = 0;
      ++i;
    }
    const forms::NameBoxStep step = forms::TypeAhead(entries, box, input);
    // The box must be carried over, because the next key acts on this text, caret and selection.
    // In "pr" the "r" replaces the selected "rint" and is completed again to "int".
    box = step.box;
    // The view is rebuilt only on a reported change. A step that altered the text without
    // reporting it would leave the old lines here and fail the comparison of the view.
    if (step.change) {
      ++changes;
      view = forms::ScriptView(box.text, u"\n").Text();
    }
  }
  EXPECT_EQ(box.text, c.text);
  // The selection must start within the text: substr throws std::out_of_range if selectionStart is
  // past its end.
  EXPECT_EQ(box.text.substr(box.selectionStart, box.selectionLength), c.selected);
  EXPECT_EQ(view, c.view);
  EXPECT_EQ(changes, c.changes);
}

// The order matters: "print" comes before "pascal", so "p" completes to "print" and only "pa"
// leads to "pascal". "Hello" has a capital so that typing "hello" can complete and yet show no
// lines, as lines are shown for a name equal in case too.
const std::vector<std::string> kScripts = {"print=print(1)|print(2)", "pascal=begin|end", "Hello=hi"};
const std::string kPrivet = "\xcf\xf0\xe8\xe2\xe5\xf2";  // "Привет" in Windows-1251

// To trace "prx": "p" completes to "print" (change 1), "r" leaves that text as it is, and "x" fits
// no name, so the text becomes "prx" with an empty view (change 2). In "z\b" the emptied text
// equals the empty name of slot 2, so that slot's lines appear.
INSTANTIATE_TEST_SUITE_P(
    Keys, TypeAhead,
    ::testing::Values(
        TypeCase{"no_base_file_typing_shows_nothing", {}, u"abc", u"abc", u"", u"", 3},
        TypeCase{"first_letter_completes_first_in_list_wins", kScripts, u"p", u"print", u"rint",
                 u"print(1)\nprint(2)", 1},
        TypeCase{"more_letters_of_the_same_entry_change_nothing", kScripts, u"pr", u"print", u"int",
                 u"print(1)\nprint(2)", 1},
        TypeCase{"a_letter_leading_to_another_entry", kScripts, u"pa", u"pascal", u"scal", u"begin\nend", 2},
        TypeCase{"other_case_completes_but_keeps_the_typed_letter", kScripts, u"P", u"Print", u"rint", u"",
                 1},
        TypeCase{"case_differs_only_no_match", kScripts, u"hello", u"hello", u"", u"", 1},
        TypeCase{"typed_past_every_entry", kScripts, u"prx", u"prx", u"", u"", 2},
        TypeCase{"nothing_begins_so", kScripts, u"z", u"z", u"", u"", 1},
        TypeCase{"backspace_removes_the_completion", kScripts, u"p\b", u"p", u"", u"", 2},
        TypeCase{"backspace_with_nothing_selected", kScripts, u"zq\b", u"z", u"", u"", 3},
        TypeCase{"backspace_at_the_start_keeps_the_caret_there", kScripts, u"zq<\bx", u"xzq", u"", u"", 4},
        TypeCase{"backspace_in_an_empty_box", kScripts, u"\b", u"", u"", u"", 1},
        TypeCase{"backspace_then_retyping_shows_the_lines_again", kScripts, u"p\br", u"print", u"int",
                 u"print(1)\nprint(2)", 3},
        TypeCase{"delete_is_a_change_too", kScripts, u"zq<\x7f", u"q", u"", u"", 3},
        TypeCase{"delete_then_retyping_shows_the_lines_again", kScripts, u"p\x7fr", u"print", u"int",
                 u"print(1)\nprint(2)", 3},
        TypeCase{"cut_then_retyping_shows_the_lines_again", kScripts, u"p\x18r", u"print", u"int",
                 u"print(1)\nprint(2)", 3},
        TypeCase{"other_edit_then_retyping_shows_the_lines_again", kScripts, u"p\x05p", u"print", u"rint",
                 u"print(1)\nprint(2)", 3},
        TypeCase{"paste_replaces_the_selection", kScripts, u"p\x16", u"pab", u"", u"", 2},
        TypeCase{"delete_at_the_end_changes_nothing", kScripts, u"zq\x7f", u"zq", u"", u"", 2},
        TypeCase{"picking_the_first_entry", kScripts, u"^v", u"print", u"", u"print(1)\nprint(2)", 1},
        TypeCase{"erased_text_shows_lines_kept_under_an_empty_name",
                 {"a=x", "=orphan 1|orphan 2", "b=y"},
                 u"z\b",
                 u"",
                 u"",
                 u"orphan 1\norphan 2",
                 2},
        TypeCase{"same_name_twice_first_slots_lines_then_the_seconds",
                 {"dup=one|two", "other=x", "dup=three"},
                 u"dup",
                 u"dup",
                 u"",
                 u"one\ntwo\nthree",
                 1},
        TypeCase{"blank_lines_are_not_shown", {"gap=a||||b|"}, u"g", u"gap", u"ap", u"a\nb", 1},
        TypeCase{"a_script_of_one_character", {"one=|z"}, u"o", u"one", u"ne", u"z", 1},
        TypeCase{"a_script_of_empty_lines_shows_an_empty_view",
                 {"void=" + std::string(99, '|')},
                 u"v",
                 u"void",
                 u"oid",
                 u"",
                 1},
        TypeCase{
            "a_name_with_a_line_break_byte", {"a\nb=broken"}, u"a\u240a", u"a\u240ab", u"b", u"broken", 1}),
    [](const auto& info) { return std::string(info.param.label); });

// Names in Windows-1251: cases for the Russian code page only.
INSTANTIATE_TEST_SUITE_P(
    Cp1251, TypeAhead,
    ::testing::Values(
        TypeCase{"cyrillic_name_completes_and_matches",
                 {kPrivet + "=\xf1\xf2\xf0\xee\xea\xe0"},
                 u"П",
                 u"Привет",
                 u"ривет",
                 u"строка",
                 1},
        TypeCase{"cyrillic_in_the_other_case", {kPrivet + "=x"}, u"п", u"привет", u"ривет", u"", 1},
        TypeCase{"cyrillic_yo_beyond_the_basic_32", {"\xa8\xeb\xea\xe0=yo"}, u"ё", u"ёлка", u"лка", u"", 1},
        TypeCase{"a_name_with_a_byte_the_code_page_leaves_undefined",
                 {"a\x98"
                  "b=undefined"},
                 u"a\u0098",
                 u"a\u0098b",
                 u"b",
                 u"undefined",
                 1}),
    [](const auto& info) { return std::string(info.param.label); });

// Each alphabet's capitals against its small letters, position by position: a letter matches its
// own pair and no neighbour's. Latin and Cyrillic are what Windows-1251 holds (the Cyrillic
// letters beyond the basic 32 included); Latin-1's, Latin Extended-A's and Greek letters come in
// with other code pages.
struct CaseCase {
  const char* label;
  // Position i here pairs with position i in the small letters, so a letter added to one string
  // needs its partner at the same place in the other. Neighbouring positions must hold different
  // letters, or the neighbour checks fail.
  std::u16string capitals;
  std::u16string smalls;
};

class LetterCase : public ::testing::TestWithParam<CaseCase> {};

TEST_P(LetterCase, EachCapitalMatchesItsSmallLetterOnly) {
  const CaseCase& c = GetParam();
  // Stops the test at once on unequal lengths, because the loop below indexes both strings by the
  // size of the first.
  ASSERT_EQ(c.capitals.size(), c.smalls.size());
  // With equal lengths, beginning with the other string means matching all of it. Both argument
  // orders are tried, so folding may not depend on which side holds the capitals.
  EXPECT_TRUE(forms::BeginsWithIgnoringCase(c.capitals, c.smalls));
  EXPECT_TRUE(forms::BeginsWithIgnoringCase(c.smalls, c.capitals));
  for (std::size_t i = 0; i < c.capitals.size(); ++i) {
    const std::u16string_view capital(&c.capitals[i], 1), small(&c.smalls[i], 1);
    EXPECT_TRUE(forms::BeginsWithIgnoringCase(small, capital)) << "letter " << i;
    // The last letter has no right neighbour. The two checks set "A" against "b" and "a" against
    // "B", so over the whole loop each capital meets the small letters on both sides of its own.
    if (i + 1 < c.capitals.size()) {
      EXPECT_FALSE(forms::BeginsWithIgnoringCase(std::u16string_view(&c.smalls[i + 1], 1), capital)) << i;
      EXPECT_FALSE(forms::BeginsWithIgnoringCase(small, std::u16string_view(&c.capitals[i + 1], 1))) << i;
    }
  }
}

// Each string lists only letters that have a pair by position: × and ÷ are left out of the middle
// of Latin-1, and ς out of Greek, where Σ pairs with σ. İ and ı count as a pair here. The row with
// Ÿ has one letter, so it runs no neighbour checks.
INSTANTIATE_TEST_SUITE_P(
    Alphabets, LetterCase,
    ::testing::Values(
        CaseCase{"latin", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", u"abcdefghijklmnopqrstuvwxyz"},
        CaseCase{"cyrillic", u"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", u"абвгдежзийклмнопрстуфхцчшщъыьэюя"},
        CaseCase{"cyrillic_beyond_the_basic_32", u"ЀЁЂЃЄЅІЇЈЉЊЋЌЍЎЏҐ", u"ѐёђѓєѕіїјљњћќѝўџґ"},
        // The first and last pair of each run of the other Cyrillic letters, and the one apart.
        CaseCase{"cyrillic_extended", u"ѠѢҀҊҌҾӀӁӃӍӐӒԬԮ", u"ѡѣҁҋҍҿӏӂӄӎӑӓԭԯ"},
        CaseCase{"latin_1", u"ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞ", u"àáâãäåæçèéêëìíîïðñòóôõöøùúûüýþ"},
        CaseCase{"latin_1_small_y_diaeresis_has_its_capital_elsewhere", u"Ÿ", u"ÿ"},
        CaseCase{"latin_extended_a", u"ĀĂĄĆĈĊČĎĐĒĔĖĘĚĜĞĠĢĤĦĨĪĬĮİĲĴĶĹĻĽĿŁŃŅŇŊŌŎŐŒŔŖŘŚŜŞŠŢŤŦŨŪŬŮŰŲŴŶŹŻŽ",
                 u"āăąćĉċčďđēĕėęěĝğġģĥħĩīĭįıĳĵķĺļľŀłńņňŋōŏőœŕŗřśŝşšţťŧũūŭůűųŵŷźżž"},
        CaseCase{"greek", u"ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩΪΫ", u"αβγδεζηθικλμνξοπρστυφχψωϊϋ"}),
    [](const auto& info) { return std::string(info.param.label); });

// The characters just outside each run of letters, apart as the run's pairs are (32, 80 or 1),
// are no pairs.
TEST(LetterPairs, CharactersBesideTheLettersAreNoPairs) {
  // Each pair would match if a range of letters reached one character too far: "@" is 0x40 and "`"
  // is 0x60, 32 apart just like "A" and "a". × and ÷ are also 32 apart, but lie inside the Latin-1
  // runs and need an exception.
  for (const auto& [a, b] : std::vector<std::pair<char16_t, char16_t>>{{u'@', u'`'},
                                                                       {u'[', u'{'},
                                                                       {u'\\', u'|'},
                                                                       {u']', u'}'},
                                                                       {u'^', u'~'},
                                                                       {u'_', u'\x7f'},
                                                                       {u'¿', u'ß'},
                                                                       {u'×', u'÷'},
                                                                       {u'ß', u'ÿ'},
                                                                       {u'ΐ', u'ΰ'},
                                                                       {u'ά', u'ό'},
                                                                       {u'Ͽ', u'я'},
                                                                       {u'ſ', u'ƀ'},
                                                                       {u'҂', u'\x483'}})
    EXPECT_FALSE(forms::BeginsWithIgnoringCase(std::u16string_view(&a, 1), std::u16string_view(&b, 1)))
        << int(a);
}

TEST(NameList, HoldsTheNamesInUseInSlotOrderOncePerSlot) {
  const testfiles::FreshTable table;
  testslots::PutSlot(5, "five");
  testslots::PutSlot(2, "two");
  testslots::PutSlot(9, "two");
  testslots::PutSlot(7, "=lines but no name");
  // The slots were filled as 5, 2, 9, 7, yet the names come by slot number, with "two" kept twice
  // and the nameless slot 7 skipped. A position in the list is thus not a slot number: entry 1 is
  // slot 5.
  EXPECT_EQ(forms::NameList(), (std::vector<std::u16string>{u"two", u"five", u"two"}));
}

// The first and the last slot, and their first and last lines, count like any other.
TEST(ScriptView, TheFirstAndLastSlotsAndLinesAreListedAndShown) {
  const testfiles::FreshTable table;
  testslots::PutSlot(1, "edge=first slot" + std::string(99, '|') + "line 100 of 1");
  testslots::PutSlot(150, "middle=m");
  testslots::PutSlot(300, "edge=first of 300" + std::string(99, '|') + "line 100 of 300");
  EXPECT_EQ(forms::NameList(), (std::vector<std::u16string>{u"edge", u"middle", u"edge"}));
  const forms::ScriptView view(u"edge", u"\n");
  // The empty lines and slot 150, which has another name, add nothing, not even a line break, so
  // four lines from two slots remain.
  EXPECT_EQ(view.Text(), u"first slot\nline 100 of 1\nfirst of 300\nline 100 of 300");
  // Size must agree with the text actually built: 50 characters and 3 line breaks make 53 here.
  EXPECT_EQ(view.Size(), view.Text().size());
}

TEST(ScriptView, HoldsTheWorstCaseInFullSizedExactly) {
  const testfiles::FreshTable table;
  // 300 slots of one name, 100 lines of 128 characters each: 30,000 lines.
  const std::string line(128, 'w');
  // Both loops run from 1 up to and including the limit, as slots and lines are numbered from 1.
  for (int k = 1; k <= kSlotCount; ++k) {
    StoreText(ScriptTable[k].Name, "same");
    for (int j = 1; j <= kLinesPerScript; ++j) StoreText(ScriptTable[k].Lines[j], line);
  }
  for (std::u16string_view newline : {u"\n", u"\r\n"}) {
    const forms::ScriptView view(u"same", newline);
    // Line breaks stand only between lines, hence 29,999 for 30,000 lines. That makes 3,869,999
    // characters with "\n" and 3,899,998 with "\r\n".
    EXPECT_EQ(view.Size(), 30000 * 128 + 29999 * newline.size());
    const std::u16string text = view.Text();
    EXPECT_EQ(text.size(), view.Size());
    // The text must end in a whole last line: a trailing line break or a cut at the end would show
    // up in these 128 characters.
    EXPECT_EQ(text.substr(text.size() - 128), std::u16string(128, u'w'));
  }
}

}  // namespace
