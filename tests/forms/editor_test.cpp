// The editor's rules: the slot number box, go to, accept, and the table text as its controls
// hold it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "forms/Editor.h"
#include "forms/TableText.h"
#include "store/ScriptTable.h"
#include "../support/Slots.h"

namespace {

using testslots::PutSlot;

class Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&ScriptTable, 0, sizeof ScriptTable);
    forms::CreateEditor();
  }
  void TearDown() override { std::memset(&ScriptTable, 0, sizeof ScriptTable); }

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
};

struct NumberCase {
  const char* label;
  std::u16string text;
  int slot;                     // what "Перейти" opens
  std::u16string afterFocusOut;  // the box's text once it lost the focus
};

class SlotNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(SlotNumber, ReadsAsTheSlotAndIsBroughtIntoRangeOnFocusOut) {
  const NumberCase& c = GetParam();
  forms::CreateEditor();
  forms::GoToSlot(c.text, u"\n");
  EXPECT_EQ(forms::CurrentSlot, c.slot);
  EXPECT_EQ(forms::SpinTextOnFocusOut(c.text, forms::kFirstSlot, forms::kLastSlot).value_or(c.text), c.afterFocusOut);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SlotNumber,
    ::testing::Values(NumberCase{"decimal", u"5", 5, u"5"}, NumberCase{"blanks_and_plus_sign", u" +7", 7, u" +7"},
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
                      NumberCase{"hex_past_32_bits", u"$80000000", 1, u"$80000000"},
                      NumberCase{"empty", u"", 1, u""}, NumberCase{"prefix_without_digits", u"0x", 1, u"0x"},
                      NumberCase{"trailing_garbage", u"12z", 1, u"12z"}, NumberCase{"blank_after_number", u"12 ", 1, u"12 "},
                      NumberCase{"negative_hex", u"-$10", 1, u"1"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SpinValue, StepsStayWithinTheRange) {
  EXPECT_EQ(forms::SpinValue(u"305", 1, 300), 300);
  EXPECT_EQ(forms::SpinValue(u"-3", 1, 300), 1);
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

TEST_F(Editor, CyrillicNameAndLinesGoThroughTheCodePage) {
  forms::GoToSlot(u"6", u"\n");
  Accept(u"Привет", u"строка ☃");
  EXPECT_EQ(ReadText(ScriptTable[6].Name), "\xcf\xf0\xe8\xe2\xe5\xf2");
  EXPECT_EQ(ReadText(ScriptTable[6].Lines[1]), "\xf1\xf2\xf0\xee\xea\xe0 ?");
  EXPECT_EQ(forms::GoToSlot(u"6", u"\n").name, u"Привет");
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
  EXPECT_EQ(forms::FieldBytes(u"a\u2603\U0001F600b\u240d"), "a??b\r");
}

}  // namespace
