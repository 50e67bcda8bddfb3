// The editor's rules: the slot number box, go to, accept, and the table text as its controls
// hold it.
#include "forms/Editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/Slots.h"
#include "../support/WorkFolder.h"
#include "forms/Strip.h"
#include "forms/TableText.h"
#include "store/ScriptTable.h"

namespace {

using testslots::PutSlot;

class Editor : public ::testing::Test {
 protected:
  void SetUp() override { forms::CreateEditor(); }

  static void Accept(std::u16string_view name, std::u16string_view memo) {
    forms::AcceptSlot(name, forms::SplitLines(memo));
  }
  static std::u16string Lines(int count) {
    std::u16string text;
    for (int i = 1; i <= count; ++i) {
      const std::string n = std::to_string(i);
      text += (i > 1 ? u"\nline " : u"line ") + std::u16string(n.begin(), n.end());
    }
    return text;
  }

  testfiles::FreshTable table_;
};

struct NumberCase {
  const char* label;
  std::u16string text;
  int slot;                      // what "Перейти" opens
  std::u16string afterFocusOut;  // the box's text once it lost the focus
};

class SlotNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(SlotNumber, ReadsAsTheSlotAndIsBroughtIntoRangeOnFocusOut) {
  const NumberCase& c = GetParam();
  forms::CreateEditor();
  forms::GoToSlot(c.text, u"\n");
  EXPECT_EQ(forms::CurrentSlot, c.slot);
  EXPECT_EQ(forms::SpinTextOnFocusOut(c.text, forms::kFirstSlot, forms::kLastSlot).value_or(c.text),
            c.afterFocusOut);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SlotNumber,
    ::testing::Values(
        NumberCase{"decimal", u"5", 5, u"5"}, NumberCase{"blanks_and_plus_sign", u" +7", 7, u" +7"},
        NumberCase{"dollar_hex", u"$A", 10, u"$A"}, NumberCase{"0x_hex", u"0x1F", 31, u"0x1F"},
        NumberCase{"capital_X_hex", u"X1f", 31, u"X1f"}, NumberCase{"negative_is_limited", u"-3", 1, u"1"},
        NumberCase{"too_large_is_limited", u"999", 300, u"300"},
        NumberCase{"letters_read_as_the_minimum", u"abc", 1, u"abc"},
        NumberCase{"outside_32_bits", u"99999999999", 1, u"99999999999"},
        NumberCase{"largest_32_bit_number", u"2147483647", 300, u"300"},
        NumberCase{"first_past_32_bits", u"2147483648", 1, u"2147483648"},
        NumberCase{"two_to_the_32", u"4294967296", 1, u"4294967296"},
        NumberCase{"smallest_32_bit_number", u"-2147483648", 1, u"1"},
        NumberCase{"first_below_32_bits", u"-2147483649", 1, u"-2147483649"},
        NumberCase{"hex_past_32_bits", u"$80000000", 1, u"$80000000"}, NumberCase{"empty", u"", 1, u""},
        NumberCase{"prefix_without_digits", u"0x", 1, u"0x"},
        NumberCase{"trailing_garbage", u"12z", 1, u"12z"},
        NumberCase{"blank_after_number", u"12 ", 1, u"12 "}, NumberCase{"negative_hex", u"-$10", 1, u"1"},
        NumberCase{"first_slot", u"1", 1, u"1"}, NumberCase{"last_slot", u"300", 300, u"300"},
        NumberCase{"zero_is_limited", u"0", 1, u"1"}, NumberCase{"past_the_last", u"301", 300, u"300"},
        NumberCase{"minus_zero", u"-0", 1, u"1"}, NumberCase{"plus_hex", u"+$1F", 31, u"+$1F"},
        NumberCase{"minus_then_blanks", u"-  5", 1, u"-  5"},
        NumberCase{"blank_between_sign_and_digits", u"+ 5", 1, u"+ 5"},
        NumberCase{"many_leading_blanks", u"     12", 12, u"     12"},
        NumberCase{"only_blanks", u"   ", 1, u"   "}, NumberCase{"sign_alone", u"-", 1, u"-"},
        NumberCase{"two_signs", u"+-5", 1, u"+-5"}, NumberCase{"dollar_alone", u"$", 1, u"$"},
        NumberCase{"blanks_then_minus", u"  -12", 1, u"1"}, NumberCase{"tab_is_no_blank", u"\t5", 1, u"\t5"},
        NumberCase{"blank_inside_the_digits", u"1 2", 1, u"1 2"},
        NumberCase{"sign_after_the_prefix", u"$-5", 1, u"$-5"},
        NumberCase{"hex_digits_a_to_f", u"$af", 175, u"$af"},
        NumberCase{"hex_digits_A_to_F", u"0XAF", 175, u"0XAF"},
        NumberCase{"hex_digit_past_f", u"$fg", 1, u"$fg"},
        NumberCase{"hex_digits_in_decimal", u"1a", 1, u"1a"},
        NumberCase{"leading_zeros_beyond_32_bits", u"000000000000000009", 9, u"000000000000000009"},
        NumberCase{"largest_hex_in_32_bits", u"$7FFFFFFF", 300, u"300"},
        NumberCase{"smallest_hex_in_32_bits", u"-$80000000", 1, u"1"},
        NumberCase{"all_32_bits_set", u"$FFFFFFFF", 1, u"$FFFFFFFF"}),
    [](const auto& info) { return std::string(info.param.label); });

// The box's arrows: a step from what the box holds, as read and brought into the range, never
// past its ends.
TEST(SpinStep, StepsStayWithinTheRange) {
  const struct {
    std::u16string text;
    int steps;
    std::u16string after;
  } cases[] = {
      {u"5", 1, u"6"},     {u"5", -1, u"4"}, {u"300", 1, u"300"},        {u"1", -1, u"1"},
      {u"305", 0, u"300"}, {u"-3", 0, u"1"}, {u"305", -1, u"299"},       {u"-3", 1, u"2"},
      {u"abc", 1, u"2"},   {u"", -1, u"1"},  {u"$A", 1, u"11"},          {u"1", 1000, u"300"},
      {u"299", 2, u"300"}, {u"2", -5, u"1"}, {u"2147483647", 1, u"300"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(forms::SpinStep(c.text, c.steps, 1, 300), c.after)
        << std::string(c.text.begin(), c.text.end()) << " " << c.steps;
}

TEST_F(Editor, CurrentSlotIsOneOnceTheEditorExists) { EXPECT_EQ(forms::CurrentSlot, 1); }

TEST_F(Editor, AcceptBeforeAnyGoToWritesSlotOne) {
  Accept(u"first script", u"echo 1");
  EXPECT_EQ(ReadText(ScriptTable[1].Name), "first script");
  EXPECT_EQ(ReadText(ScriptTable[1].Lines[1]), "echo 1");
}

TEST_F(Editor, AcceptWritesTheSlotLastOpenedNotTheNumberShowing) {
  PutSlot(9, "nine=keep me");
  forms::GoToSlot(u"5", u"\n");
  Accept(u"five", u"a\nb");  // the box shows 9 by now: it does not matter
  EXPECT_EQ(ReadText(ScriptTable[5].Name), "five");
  EXPECT_EQ(ReadText(ScriptTable[5].Lines[2]), "b");
  EXPECT_EQ(ReadText(ScriptTable[9].Name), "nine");
  EXPECT_EQ(ReadText(ScriptTable[9].Lines[1]), "keep me");
}

TEST_F(Editor, AcceptKeepsTheFirst100LinesOf128Characters) {
  forms::GoToSlot(u"3", u"\n");
  Accept(std::u16string(300, u'n'), std::u16string(300, u'x') + u"\n" + Lines(149));  // 150 lines
  EXPECT_EQ(ReadText(ScriptTable[3].Name), std::string(128, 'n'));
  EXPECT_EQ(ReadText(ScriptTable[3].Lines[1]), std::string(128, 'x'));
  EXPECT_EQ(ReadText(ScriptTable[3].Lines[100]), "line 99");
  EXPECT_EQ(ScriptTable[4].Name.Len, 0);  // line 101 went nowhere
}

TEST_F(Editor, FewerLinesOverwriteTheRestWithEmptyTexts) {
  PutSlot(2, "old=1|2|3|4|5");
  const forms::SlotFields opened = forms::GoToSlot(u"2", u"\n");
  Accept(opened.name, u"only");
  EXPECT_EQ(ReadText(ScriptTable[2].Lines[1]), "only");
  for (int j = 2; j <= 100; ++j) EXPECT_EQ(ScriptTable[2].Lines[j].Len, 0) << j;
  EXPECT_EQ(ReadText(ScriptTable[2].Name), "old");
}

TEST_F(Editor, EmptyNameAndNoLinesEmptyAllFields) {
  PutSlot(1, "one=x|y");
  Accept(u"", u"");
  EXPECT_EQ(ScriptTable[1].Name.Len, 0);
  for (int j = 1; j <= 100; ++j) EXPECT_EQ(ScriptTable[1].Lines[j].Len, 0) << j;
}

TEST_F(Editor, BlankLinesAreKeptButGoToCompactsThem) {
  forms::GoToSlot(u"4", u"\n");
  Accept(u"gaps", u"a\n\nb\n\n\nc");
  EXPECT_EQ(ScriptTable[4].Lines[2].Len, 0);
  EXPECT_EQ(ReadText(ScriptTable[4].Lines[3]), "b");
  const forms::SlotFields opened = forms::GoToSlot(u"4", u"\r\n");
  EXPECT_EQ(opened.lines, u"a\r\nb\r\nc");
  Accept(opened.name, opened.lines);
  EXPECT_EQ(ReadText(ScriptTable[4].Lines[2]), "b");
  EXPECT_EQ(ReadText(ScriptTable[4].Lines[3]), "c");
}

// Cases whose suite ends in Cp1251 hold Windows-1251 text: the Windows tests run them in a Russian
// code page only.
using EditorCp1251 = Editor;

TEST_F(EditorCp1251, CyrillicNameAndLinesGoThroughTheCodePage) {
  forms::GoToSlot(u"6", u"\n");
  Accept(u"Привет", u"строка ☃");
  EXPECT_EQ(ReadText(ScriptTable[6].Name), "\xcf\xf0\xe8\xe2\xe5\xf2");
  EXPECT_EQ(ReadText(ScriptTable[6].Lines[1]), "\xf1\xf2\xf0\xee\xea\xe0 ?");
  EXPECT_EQ(forms::GoToSlot(u"6", u"\n").name, u"Привет");
}

// What an accept stores less than the fields show, field by field: what the code page cannot hold
// (stored as '?') and what is cut after 128 characters; what it does store stays as it was.
struct LossCase {
  const char* label;
  std::u16string name;
  std::u16string memo;
  std::vector<forms::FieldLoss> losses;
  int droppedLines;
};

class AcceptLossCp1251 : public Editor, public ::testing::WithParamInterface<LossCase> {};

TEST_P(AcceptLossCp1251, SaysWhatTheSlotDoesNotHold) {
  const LossCase& c = GetParam();
  const forms::AcceptReport report = forms::AcceptSlot(c.name, forms::SplitLines(c.memo));
  EXPECT_EQ(report.losses, c.losses);
  EXPECT_EQ(report.droppedLines, c.droppedLines);
  EXPECT_EQ(report.StoredAll(), report.Notice().empty());
}

const std::u16string k200 = std::u16string(128, u'a') + std::u16string(72, u'z');

INSTANTIATE_TEST_SUITE_P(
    Fields, AcceptLossCp1251,
    ::testing::Values(
        LossCase{"all_held", u"Привет €", u"строка\n?\u240d\tx", {}, 0},
        LossCase{"outside_the_code_page", u"café 日本 €", u"ok", {{0, u"é日本", u""}}, 0},
        LossCase{"beyond_the_bmp_is_one_character", u"n", u"a\U0001F600b", {{1, u"\U0001F600", u""}}, 0},
        LossCase{"a_line_of_200_characters", u"n", u"x\n" + k200, {{2, u"", std::u16string(72, u'z')}}, 0},
        LossCase{"exactly_128_characters", std::u16string(128, u'n'), std::u16string(128, u'x'), {}, 0},
        LossCase{"replaced_only_within_what_is_kept",
                 u"n",
                 std::u16string(127, u'a') + u"日本",
                 {{1, u"日", u"本"}},
                 0},
        LossCase{"lines_after_the_100th", u"n", std::u16string(100, u'\n') + u"lost\n\nlost too\n", {}, 2}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(EditorCp1251, TheNoticeNamesEachFieldAndWhatItLost) {
  const forms::AcceptReport report = forms::AcceptSlot(
      u"café", forms::SplitLines(u"ok\n" + std::u16string(128, u'a') + u"0123456789abcdef"));
  EXPECT_EQ(report.Notice(), u"Принято не всё: имя: «?» вместо «é»; строка 2: обрезано «0123456789ab…»");
  // What is stored is what the table always stored.
  EXPECT_EQ(ReadText(ScriptTable[1].Name), "caf?");
  EXPECT_EQ(ReadText(ScriptTable[1].Lines[2]), std::string(128, 'a'));
  EXPECT_EQ(forms::AcceptSlot(u"x", {}).Notice(), u"");
  std::u16string many(100, u'\n');
  many += u"a\nb";
  EXPECT_EQ(forms::AcceptSlot(u"日", forms::SplitLines(many)).Notice(),
            u"Принято не всё: имя: «?» вместо «日»; строки после 100-й не приняты (2)");
}

// The first and the last slot, with their first and last lines, as any other: accept writes only
// the slot opened, go to reads all of it back.
class EdgeSlot : public Editor, public ::testing::WithParamInterface<int> {};

TEST_P(EdgeSlot, AcceptAndGoToReachTheFirstAndLastLines) {
  const int slot = GetParam();
  const int neighbour = slot == 1 ? 2 : 299;
  PutSlot(neighbour, "neighbour=keep");
  EXPECT_EQ(forms::GoToSlot(std::u16string(u"0") + (slot == 1 ? u"1" : u"300"), u"\n").name, u"");
  EXPECT_EQ(forms::CurrentSlot, slot);
  Accept(u"edge", Lines(100));
  EXPECT_EQ(ReadText(ScriptTable[slot].Lines[1]), "line 1");
  EXPECT_EQ(ReadText(ScriptTable[slot].Lines[100]), "line 100");
  EXPECT_EQ(ReadText(ScriptTable[neighbour].Name), "neighbour");
  EXPECT_EQ(ReadText(ScriptTable[neighbour].Lines[1]), "keep");
  const forms::SlotFields opened = forms::GoToSlot(slot == 1 ? u"1" : u"300", u"\n");
  EXPECT_EQ(opened.name, u"edge");
  EXPECT_EQ(opened.lines, Lines(100));
}

INSTANTIATE_TEST_SUITE_P(Slots, EdgeSlot, ::testing::Values(1, 300),
                         [](const auto& info) { return "slot_" + std::to_string(info.param); });

// What the editor's fields and the strip's view show for the bytes the round trip lets through
// unchecked: the editor pictures control bytes but the tab, the view copies them as they are, but
// a NUL, which it pictures too (a Win32 control ends its text at a NUL).
struct ShownCase {
  const char* label;
  char byte;
  char16_t field;  // in the editor's name box and memo
  char16_t view;   // in the strip's view
};

class ShownByte : public Editor, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(ShownByte, InTheEditorAndInTheView) {
  const ShownCase& c = GetParam();
  const std::string text = {'<', c.byte, '>'};
  const std::u16string field = {u'<', c.field, u'>'}, view = {u'<', c.view, u'>'};
  PutSlot(5, "n" + text + "=" + text + "|" + text);
  const forms::SlotFields opened = forms::GoToSlot(u"5", u"\n");
  EXPECT_EQ(opened.name, u"n" + field);
  EXPECT_EQ(opened.lines, field + u"\n" + field);
  EXPECT_EQ(forms::ScriptView(u"n" + field, u"\n").Text(), view + u"\n" + view);
}

INSTANTIATE_TEST_SUITE_P(Bytes, ShownByte,
                         ::testing::Values(ShownCase{"nul", '\0', u'\u2400', u'\u2400'},
                                           ShownCase{"first_control_byte", '\x01', u'\u2401', u'\x01'},
                                           ShownCase{"tab", '\t', u'\t', u'\t'},
                                           ShownCase{"line_feed", '\n', u'\u240a', u'\n'},
                                           ShownCase{"carriage_return", '\r', u'\u240d', u'\r'},
                                           ShownCase{"ctrl_z", '\x1a', u'\u241a', u'\x1a'},
                                           ShownCase{"escape", '\x1b', u'\u241b', u'\x1b'},
                                           ShownCase{"last_control_byte", '\x1f', u'\u241f', u'\x1f'},
                                           ShownCase{"blank", ' ', u' ', u' '},
                                           ShownCase{"delete", '\x7f', u'\x7f', u'\x7f'},
                                           ShownCase{"no_break_space", '\xa0', u'\xa0', u'\xa0'}),
                         [](const auto& info) { return std::string(info.param.label); });
// A byte Windows-1251 leaves undefined: a case for the Russian code page only.
INSTANTIATE_TEST_SUITE_P(Cp1251, ShownByte,
                         ::testing::Values(ShownCase{"undefined_in_the_code_page", '\x98', u'\x98', u'\x98'}),
                         [](const auto& info) { return std::string(info.param.label); });

// A failure's words under the hint: UTF-8 as the characters it writes; a Linux file name's bytes
// that are no UTF-8 as U+FFFD each, without taking the characters after them along.
TEST(HintWithCause, TheCauseIsTheSecondLineAsItsCharacters) {
  const std::u16string hint = std::u16string(forms::kHint) + u"\n";
  const std::pair<std::string, std::u16string> cases[] = {
      {"could not write /w/file.base (x)", u"could not write /w/file.base (x)"},
      {"/д/\xf0\x9f\x98\x80/é", u"/д/\U0001F600/é"},
      {"/a\xff"
       "b",
       u"/a\uFFFDb"},
      {"/a\xe6\x97"
       "b",
       u"/a\uFFFDb"},  // a character cut short
      {"/a\xd0", u"/a\uFFFD"},
  };
  for (const auto& [cause, shown] : cases) EXPECT_EQ(forms::HintWithCause(cause), hint + shown) << cause;
}

TEST(SplitLines, AnyLineEndEndsALine) {
  using V = std::vector<std::u16string_view>;
  EXPECT_EQ(forms::SplitLines(u""), V{u""});
  EXPECT_EQ(forms::SplitLines(u"a\r\nb\nc\rd"), (V{u"a", u"b", u"c", u"d"}));
  EXPECT_EQ(forms::SplitLines(u"a\n"), (V{u"a", u""}));
}

// Every byte value comes back as itself from a field shown in a control: the code page's
// undefined bytes as C1 controls, control bytes but the tab as their pictures.
TEST(FieldText, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    const std::string bytes = {'<', static_cast<char>(b), '>'};
    const std::u16string text = forms::FieldText(bytes);
    ASSERT_EQ(text.size(), 3u) << b;
    EXPECT_EQ(forms::FieldBytes(text), bytes) << "byte " << b;
    if (b < 0x20 && b != '\t') {
      EXPECT_EQ(text[1], 0x2400 + b) << b;
    }
    EXPECT_NE(text[1], u'\r');
    EXPECT_NE(text[1], u'\n');
  }
  // A control byte as a field's first or last one is pictured like any other.
  EXPECT_EQ(forms::FieldText("\rx\n"), u"\u240dx\u240a");
  EXPECT_EQ(forms::FieldBytes(u"\u240dx\u240a"), "\rx\n");
  EXPECT_EQ(forms::FieldBytes(u"a\u2603\U0001F600b\u240d"), "a??b\r");
  // The first and the last character beyond the BMP: one byte each, the pictures after them in place.
  EXPECT_EQ(forms::FieldBytes(u"\U00010000\u240d\U0010FFFF\u240a"), "?\r?\n");
}

}  // namespace
