// The collection's text: what it looks like, that every byte of every field comes back, and
// that text which does not describe a collection is refused with the line and the reason.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "forms/CollectionText.h"
#include "platform/codepage.h"

namespace {

// Drives forms::CollectionText, which turns a script table into text, and
// forms::ReadCollectionText, which fills a table from text and returns either nothing or an error
// holding a line number and a reason. Round trips fill a Table, write it, read it into a second
// one and compare the raw memory of both. Parameterized rows feed hand-written texts straight to
// the reader, built on a short header and on an opened block for slot 1. The last tests do the
// same with a table that is full or regularly gapped, where line positions are worked out by
// arithmetic. Each test makes its own tables on the heap, so no state passes between them; slots
// and script lines count from 1.
struct Table {
  std::unique_ptr<TScriptTable> t = std::make_unique<TScriptTable>();  // zero: all slots empty
  TScriptRec& operator[](int k) { return (*t)[k]; }
};

// Text with a zero byte inside must come as a std::string of explicit length: a plain literal
// converted to string_view would stop at the first zero.
void Put(TSlotText& field, std::string_view bytes) { StoreText(field, bytes); }

// Both ends are included, so Bytes(128, 255) gives 128 bytes, exactly a full field. The counter is
// an int because a char could not step past 255 to end the loop.
std::string Bytes(int from, int to) {
  std::string s;
  for (int b = from; b <= to; ++b) s += static_cast<char>(b);
  return s;
}

// A row's description as a test name.
std::string TestName(std::string what) {
  // GoogleTest takes only letters, digits and underscores in a parameterized test's name, and the
  // names within a suite must differ. Each other byte becomes one underscore, so "CR LF: the name"
  // turns into "CR_LF__the_name"; two rows that differ only in punctuation would collide.
  for (char& c : what) {
    // The cast keeps bytes over 127 from reaching isalnum as negative values, for which its
    // behaviour is undefined.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return what;
}

// Shorter than the writer's own first line, which goes on with the code page's name. The reader
// takes both forms: the tables below use this one, the round trips the longer one.
const std::string kHeader = "# favscripts collection\n";

TEST(CollectionText, ReadsAsDocumented) {
  Table table;
  Put(table[2].Name, "echo");
  Put(table[2].Lines[1], "echo one");
  Put(table[2].Lines[3], "\techo three\r");  // line 2 empty: kept, to keep line 3 third
  Put(table[2].Lines[4], "=== end");
  Put(table[2].Lines[5], "\\=== 5 x");
  Put(table[2].Lines[6], "\\ no marker");
  Put(table[3].Name, "name alone");
  Put(table[300].Lines[1], std::string("a\0b\n", 4));  // a slot without a name still counts
  // The order is fixed: the header, then for each slot in use a blank line, its opening, its lines
  // up to the last one that is not empty, and its end. Slot 3 has only a name, so its end follows
  // at once; slot 300 has no name, so its opening stops after the number.
  const std::string expected = "# favscripts collection, code page " + platform::CodePageName() +
                               "\n"
                               "\n=== 2 echo\n"
                               "echo one\n"
                               "\n"
                               "\techo three\u240D\n"
                               "\\=== end\n"
                               "\\\\=== 5 x\n"
                               "\\ no marker\n"
                               "=== end\n"
                               "\n=== 3 name alone\n"
                               "=== end\n"
                               "\n=== 300\n"
                               "a\u2400b\u240A\n"
                               "=== end\n";
  EXPECT_EQ(forms::CollectionText(*table.t), expected);
}

TEST(CollectionText, EmptyTableIsTheHeaderAlone) {
  Table table;
  const std::string text = forms::CollectionText(*table.t);
  EXPECT_EQ(text, "# favscripts collection, code page " + platform::CodePageName() + "\n");
  Table back;
  // Filled with a pattern first, so that the comparison with a fresh zeroed table fails if the
  // reader leaves any old byte in place, even when the text names no slot.
  std::memset(back.t.get(), 0x55, sizeof(TScriptTable));
  EXPECT_FALSE(forms::ReadCollectionText(text, *back.t));
  EXPECT_EQ(std::memcmp(back.t.get(), Table().t.get(), sizeof(TScriptTable)), 0);
}

// Every byte value in names and lines, in the first, a middle and the last slot, at the start
// and end of a field; lines that look like the format's own markers; a gap in the lines; a
// length byte over 128; bytes after the counted ones, which are not kept.
TEST(CollectionText, EveryFieldComesBackByteForByte) {
  // 128 bytes, 0 to 127: a name at its full length, with a zero byte first and line feeds and
  // carriage returns inside, none of which may end the field or the line early.
  Table table;
  Put(table[1].Name, Bytes(0, 127));
  Put(table[1].Lines[1], Bytes(128, 255));
  Put(table[1].Lines[2], Bytes(0, 31) + Bytes(224, 255));
  Put(table[1].Lines[100], std::string("\r\n\0\t", 4) + "x" + std::string("\t\0\n\r", 4));
  Put(table[150].Name, Bytes(128, 255));
  Put(table[150].Lines[1], "=== end");
  Put(table[150].Lines[2], "===");
  // Three backslashes before the marker: the writer must add exactly one and the reader take
  // exactly one away, however many were there.
  Put(table[150].Lines[3], "\\\\\\=== 1 x");
  Put(table[150].Lines[5], "\\");
  Put(table[150].Lines[6], "# not a comment");
  Put(table[150].Lines[7], "   ");
  Put(table[300].Name, "=== end");
  Put(table[300].Lines[1], std::string(128, '\xFF'));
  table[300].Lines[2].Len = 200;  // a loaded length byte says more than the field holds
  std::memset(table[300].Lines[2].Chars, 'z', kMaxText);
  Put(table[300].Lines[3], "ab");
  table[300].Lines[3].Chars[5] = 'q';  // after the counted bytes: not kept

  // The table itself cannot be the yardstick, since it holds a length byte of 200 and a stray 'q'
  // that the text does not carry. Passing each field through ReadText and StoreText into a zeroed
  // table gives the form the reader should produce.
  Table expected;
  for (int k = 1; k <= kSlotCount; ++k) {
    StoreText(expected[k].Name, ReadText(table[k].Name));
    for (int j = 1; j <= kLinesPerScript; ++j) StoreText(expected[k].Lines[j], ReadText(table[k].Lines[j]));
  }
  Table back;
  const auto error = forms::ReadCollectionText(forms::CollectionText(*table.t), *back.t);
  ASSERT_FALSE(error) << error->line << ": " << error->what;
  // The slots filled above are compared field by field first, so that a failure names its slot and
  // line.
  for (int k : {1, 150, 300}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(ReadText(back[k].Name), ReadText(expected[k].Name));
    for (int j = 1; j <= kLinesPerScript; ++j)
      EXPECT_EQ(ReadText(back[k].Lines[j]), ReadText(expected[k].Lines[j])) << j;
  }
  // Covers what the loop does not: the other 297 slots, and the bytes after each field's counted
  // ones.
  EXPECT_EQ(std::memcmp(back.t.get(), expected.t.get(), sizeof(TScriptTable)), 0);
}

TEST(CollectionText, CyrillicIsReadableText) {
  // The same bytes stand for other letters in another code page, so the expected Cyrillic holds
  // under CP1251 alone.
  if (platform::CodePageName() != "CP1251")
    GTEST_SKIP() << "Cyrillic in code page " << platform::CodePageName();
  Table table;
  Put(table[7].Name, "\xCF\xF0\xE8\xE2\xE5\xF2");  // Привет
  Put(table[7].Lines[1], "\xB8\xA8 \x98");         // ёЁ, and the byte the code page leaves undefined
  const std::string text = forms::CollectionText(*table.t);
  // Byte 0x98 goes out as the character U+0098 and not as a picture; pictures stand for control
  // bytes such as 0x00 and 0x0D.
  EXPECT_NE(text.find("\n=== 7 Привет\nёЁ \u0098\n=== end\n"), std::string::npos) << text;
}

// A row looks at one field only, but its whole text must be accepted. The description also makes
// the test's name, so it must stay distinct.
struct Accepted {
  const char* what;
  std::string text;
  int slot, line;     // a field to look at: line 0 is the name
  std::string bytes;  // what it holds
};

class CollectionTextAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(CollectionTextAccepts, AndFillsTheField) {
  const Accepted& c = GetParam();
  Table back;
  const auto error = forms::ReadCollectionText(c.text, *back.t);
  // The streamed part is evaluated only when the assertion fails, that is, when there is an error
  // to look into.
  ASSERT_FALSE(error) << error->line << ": " << error->what;
  const TSlotText& field = c.line == 0 ? back[c.slot].Name : back[c.slot].Lines[c.line];
  EXPECT_EQ(ReadText(field), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CollectionTextAccepts,
    testing::Values(
        Accepted{"byte-order mark", "\xEF\xBB\xBF" + kHeader + "=== 1 a\nb\n=== end\n", 1, 1, "b"},
        Accepted{"CR LF line ends", "# favscripts collection\r\n=== 1 a\r\n\r\nb\r\n=== end\r\n", 1, 2, "b"},
        Accepted{"CR LF: the name", "# favscripts collection\r\n=== 1 a\r\nb\r\n=== end\r\n", 1, 0, "a"},
        Accepted{"no newline at the end", kHeader + "=== 3 a\nb\n=== end", 3, 1, "b"},
        Accepted{"slots in any order", kHeader + "=== 9 x\n=== end\n=== 2 y\nz\n=== end\n", 2, 1, "z"},
        Accepted{"comments and blank lines between", kHeader + "# mine\n\n=== 4 a\nb\n=== end\n\n# end\n", 4,
                 1, "b"},
        Accepted{"a slot without a name", kHeader + "=== 5\nb\n=== end\n", 5, 1, "b"},
        Accepted{"a name kept with its spaces", kHeader + "=== 5  a b \n=== end\n", 5, 0, " a b "},
        Accepted{"a number with leading zeros", kHeader + "=== 0300 a\n=== end\n", 300, 0, "a"},
        Accepted{"a line of 128 characters", kHeader + "=== 1 a\n" + std::string(128, 'x') + "\n=== end\n", 1,
                 1, std::string(128, 'x')},
        Accepted{"the 100th line", kHeader + "=== 1 a\n" + std::string(99, '\n') + "last\n=== end\n", 1, 100,
                 "last"},
        Accepted{"empty lines after the 100th",
                 kHeader + "=== 1 a\n" + std::string(99, '\n') + "c\n\n\n\n=== end\n", 1, 100, "c"},
        Accepted{"control pictures are control bytes",
                 kHeader + "=== 1 a\n\u2400\u240D\u240A\u241F\n=== end\n", 1, 1,
                 std::string("\0\r\n\x1F", 4)},
        Accepted{"a tab is itself", kHeader + "=== 1 a\n\tb\n=== end\n", 1, 1, "\tb"}),
    [](const auto& info) { return TestName(info.param.what); });

// The line counts from 1 over the whole text, header included, not within the slot's block.
struct Refused {
  const char* what;
  std::string text;
  int line;
  const char* says;  // a part of the reason
};

class CollectionTextRefuses : public testing::TestWithParam<Refused> {};

TEST_P(CollectionTextRefuses, WithTheLineAndWhy) {
  const Refused& c = GetParam();
  Table back;
  const auto error = forms::ReadCollectionText(c.text, *back.t);
  // Stops here when the text was accepted, since the checks below look into the error.
  ASSERT_TRUE(error) << c.what;
  EXPECT_EQ(error->line, c.line) << c.what << ": " << error->what;
  EXPECT_NE(error->what.find(c.says), std::string::npos) << c.what << ": " << error->what;
}

const std::string kOpen = kHeader + "=== 1 a\n";  // slot 1's block, begun on line 2

// Columns count bytes, not characters: after the two bytes D0 90, a stray BF is at column 3. The
// long rows would pass if a size were cut to 16 bits: 65,541 would become 5 and 65,664 would
// become 128, both of which fit. Some literals are split because a hex escape takes in every hex
// digit after it: "\x80b" would be one escape, not a byte and a letter.
INSTANTIATE_TEST_SUITE_P(
    Table, CollectionTextRefuses,
    testing::Values(
        Refused{"empty text", "", 1, "expected \"# favscripts collection\""},
        Refused{"no header", "=== 1 a\n=== end\n", 1, "no collection's text"},
        Refused{"a byte that is no UTF-8", kOpen + "ab\xFF\n=== end\n", 3,
                "not UTF-8 text (byte 0xFF at column 3)"},
        Refused{"a cut UTF-8 sequence", kOpen + "\xD0\n=== end\n", 3, "not UTF-8"},
        Refused{"a continuation byte after ASCII",
                kOpen + "a\x80"
                        "b\n=== end\n",
                3, "not UTF-8 text (byte 0x80 at column 2)"},
        Refused{"a continuation byte after a character", kOpen + "\xD0\x90\xBF\n=== end\n", 3,
                "not UTF-8 text (byte 0xBF at column 3)"},
        Refused{"a lead byte before ASCII",
                kOpen + "\xD0"
                        "A\n=== end\n",
                3, "not UTF-8 text"},
        Refused{"a lead byte before another", kOpen + "a\xD1\xD0\x90\n=== end\n", 3, "not UTF-8 text"},
        Refused{"an overlong form", kOpen + "\xC0\xAF\n=== end\n", 3, "not UTF-8"},
        Refused{"a surrogate in UTF-8", kOpen + "\xED\xA0\x80\n=== end\n", 3, "not UTF-8"},
        Refused{"not UTF-8 in a name", kHeader + "=== 1 \xE9t\xE9\n=== end\n", 2, "not UTF-8"},
        Refused{"a character the code page lacks", kOpen + "a\u4E2D\n=== end\n", 3,
                "(U+4E2D) has no place in code page"},
        Refused{"a character beyond the BMP", kOpen + "\U0001F600\n=== end\n", 3, "(U+1F600) has no place"},
        Refused{"the first character beyond the BMP", kOpen + "\U00010000\n=== end\n", 3,
                "(U+10000) has no place"},
        Refused{"a byte-order mark inside", kOpen + "\uFEFFa\n=== end\n", 3, "(U+FEFF) has no place"},
        Refused{"a raw control character", kOpen + std::string("a\0b\n", 4) + "=== end\n", 3,
                "control character U+0000 in the text: that byte is written as its picture, U+2400"},
        Refused{"a lone CR", kOpen + "a\rb\n=== end\n", 3, "a carriage return that ends no line"},
        Refused{"CR line ends", "# favscripts collection\r=== 1 a\r=== end\r", 1,
                "a carriage return that ends no line"},
        Refused{"not UTF-8 in the header", "# favscripts collection, \x01\xFF\n=== 1 a\n=== end\n", 1,
                "not UTF-8 text (byte 0xFF at column 27)"},
        Refused{"not UTF-8 in a comment", kHeader + "# \xFF junk\n=== 1 a\n=== end\n", 2, "not UTF-8"},
        Refused{"a name of 129 characters", kHeader + "=== 1 " + std::string(129, 'n') + "\n=== end\n", 2,
                "a name of 129 characters: at most 128 fit"},
        Refused{"a line of 129 characters", kOpen + std::string(129, 'x') + "\n=== end\n", 3,
                "a script line of 129 characters"},
        // A line's size is no field's: past 65,535 bytes it is still counted in full.
        Refused{"a line of 65,535 bytes", kOpen + std::string(65535, 'x') + "\n=== end\n", 3,
                "a script line of 65535 characters"},
        Refused{"a line of 65,536 bytes", kOpen + std::string(65536, 'x') + "\n=== end\n", 3,
                "a script line of 65536 characters"},
        Refused{"a line of 65,541 bytes", kOpen + std::string(65541, 'x') + "\n=== end\n", 3,
                "a script line of 65541 characters"},
        Refused{"a line of 65,664 bytes", kOpen + std::string(65664, 'x') + "\n=== end\n", 3,
                "a script line of 65664 characters"},
        Refused{"a name of 65,537 bytes", kHeader + "=== 1 " + std::string(65537, 'n') + "\n=== end\n", 2,
                "a name of 65537 characters"},
        Refused{"101 lines", kOpen + std::string(100, '\n') + "x\n=== end\n", 103, "more than 100 lines"},
        Refused{"slot 0", kHeader + "=== 0 a\n=== end\n", 2, "slot 0 is outside 1..300"},
        Refused{"slot 301", kHeader + "=== 301 a\n=== end\n", 2, "slot 301 is outside 1..300"},
        Refused{"a huge slot number", kHeader + "=== 99999999999999999999 a\n=== end\n", 2,
                "is outside 1..300"},
        // Numbers that are 1 or 300 modulo 2^32 and 2^64: none wraps into a slot.
        Refused{"slot 2^32 + 1", kHeader + "=== 4294967297 a\n=== end\n", 2,
                "slot 4294967297 is outside 1..300"},
        Refused{"slot 2^32 + 300", kHeader + "=== 4294967596 a\n=== end\n", 2,
                "slot 4294967596 is outside 1..300"},
        Refused{"slot 2^64 + 1", kHeader + "=== 18446744073709551617 a\n=== end\n", 2,
                "slot 18446744073709551617 is outside 1..300"},
        Refused{"slot 2^64 + 300", kHeader + "=== 18446744073709551916\n=== end\n", 2,
                "slot 18446744073709551916 is outside 1..300"},
        Refused{"a slot given twice", kOpen + "=== end\n=== 2 b\n=== end\n=== 1 c\n=== end\n", 6,
                "slot 1 is given twice (first on line 2)"},
        Refused{"a slot line without a number", kHeader + "=== a\n=== end\n", 2,
                "expected \"=== <slot> <name>\""},
        Refused{"a number run into the name", kHeader + "=== 12a\n=== end\n", 2,
                "expected \"=== <slot> <name>\""},
        Refused{"text outside a slot", kHeader + "echo\n", 2, "expected \"=== <slot> <name>\""},
        Refused{"an end outside a slot", kHeader + "=== end\n", 2, "expected \"=== <slot> <name>\""},
        Refused{"a truncated block", kOpen + "echo\n", 3, "the text ends inside slot 1 (begun on line 2)"},
        Refused{"a block cut after its slot line", kOpen, 2, "ends inside slot 1"},
        Refused{"the next slot before the end", kOpen + "=== 2 b\n=== end\n", 3,
                "expected \"=== end\" to close slot 1 (begun on line 2)"},
        Refused{"an end with more after it", kOpen + "=== end.\n", 3, "expected \"=== end\""}),
    [](const auto& info) { return TestName(info.param.what); });

// A full collection, every byte value in many fields (control bytes and all). With `gaps`,
// fields of every length, every tenth slot empty and some slots' last lines too.
std::unique_ptr<TScriptTable> FullTable(bool gaps = false) {
  // Value-initialized to zero, so a skipped slot is truly empty and the whole table can be
  // compared with memcmp.
  auto table = std::make_unique<TScriptTable>();
  for (int k = 1; k <= kSlotCount; ++k) {
    // Skips slots 10, 20 and so on up to 300, so with gaps the very last slot is empty too.
    if (gaps && k % 10 == 0) continue;
    for (int j = 0; j <= kLinesPerScript; ++j) {
      std::string bytes(gaps ? (k + j) % (kMaxText + 1) : kMaxText, '\0');
      // Each field is a run of consecutive byte values with its own start: slot 1's name begins at
      // 7, its first line at 20. Runs that pass 255 go on from 0.
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((k * 7 + j * 13 + i) % 256);
      StoreText(j == 0 ? (*table)[k].Name : (*table)[k].Lines[j], bytes);
    }
  }
  return table;
}

TEST(CollectionText, AFullCollectionComesBackByteForByte) {
  for (const bool gaps : {false, true}) {
    SCOPED_TRACE(gaps);
    const auto table = FullTable(gaps);
    Table back;
    std::memset(back.t.get(), 0x55, sizeof(TScriptTable));  // what was there before is not kept
    const auto error = forms::ReadCollectionText(forms::CollectionText(*table), *back.t);
    ASSERT_FALSE(error) << error->line << ": " << error->what;
    // Compared with the source directly: FullTable stores every field through StoreText, so there
    // are no stray bytes to normalize first.
    EXPECT_EQ(std::memcmp(back.t.get(), table.get(), sizeof(TScriptTable)), 0);
  }
}

// Counted, then written, a full collection's text is each slot's own text in slot order.
TEST(CollectionText, AFullCollectionIsItsSlotsInOrder) {
  for (const bool gaps : {false, true}) {
    SCOPED_TRACE(gaps);
    const auto table = FullTable(gaps);
    // An empty table's text is the header alone, which gives the length to cut from each single
    // slot's text below.
    const std::string header = forms::CollectionText(*Table{}.t);
    std::string joined = header;
    for (int k = 1; k <= kSlotCount; ++k) {
      Table one;
      // Copies the whole slot into the same place of an otherwise empty table, so its opening
      // carries the same number as in the full text.
      one[k] = (*table)[k];
      joined += forms::CollectionText(*one.t).substr(header.size());
    }
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts on failure, and each
    // runs to megabytes.
    EXPECT_TRUE(forms::CollectionText(*table) == joined);
  }
}

// The text of a full collection, a line of it replaced: the error is the one the same line gives
// in a small text, on its line of the full one; a later fault does not hide it.
struct DeepFault {
  const char* what;
  std::string line;   // put in place of slot 283's 57th line
  const char* later;  // put in place of slot 291's opening, or nothing
  const char* says;
};

// A row needs a line, a later fault or both; with neither the text stays valid and the test fails
// for want of an error.
class CollectionTextDeep : public testing::TestWithParam<DeepFault> {};

TEST_P(CollectionTextDeep, IsReportedAsInASmallText) {
  const DeepFault& c = GetParam();
  // Without gaps each slot takes exactly 103 lines of text, which the line arithmetic below
  // depends on. Control bytes are written as pictures, so no field breaks a line.
  std::string text = forms::CollectionText(*FullTable());
  // Line numbers of the full text: the header, then each slot a blank line, its opening, its
  // 100 lines and its end.
  const auto lineStart = [&](int number) {
    std::size_t at = 0;
    for (int n = 1; n < number; ++n) at = text.find('\n', at) + 1;
    return at;
  };
  const auto replace = [&](int number, const std::string& with) {
    // The newline stays, so a replacement that holds none itself leaves all the line numbers as
    // they were, and the two replacements below may come in either order.
    const std::size_t at = lineStart(number);
    text.replace(at, text.find('\n', at) - at, with);
  };
  const int opening291 = 1 + 290 * 103 + 2;
  // 1 + 29046 + 2 + 57 = 29106, ahead of slot 291's opening: with both faults in the text, this
  // one must be reported.
  const int line57 = 1 + 282 * 103 + 2 + 57;
  if (c.later != nullptr) replace(opening291, c.later);
  if (!c.line.empty()) replace(line57, c.line);

  Table back;
  const auto error = forms::ReadCollectionText(text, *back.t);
  ASSERT_TRUE(error) << c.what;
  EXPECT_NE(error->what.find(c.says), std::string::npos) << c.what << ": " << error->what;
  // Only the later fault was put in, so the error belongs to slot 291's opening and there is no
  // script line to try in a small text.
  if (c.line.empty()) {
    EXPECT_EQ(error->line, opening291) << c.what;
    return;
  }
  EXPECT_EQ(error->line, line57) << c.what;
  Table small;
  // The same line as the first of slot 1. The reasons must match in full, so a field's reason
  // cannot depend on its slot or on its line in the text.
  const auto alone = forms::ReadCollectionText(kOpen + c.line + "\n=== end\n", *small.t);
  ASSERT_TRUE(alone) << c.what;
  EXPECT_EQ(error->what, alone->what) << c.what;
}

// The row with two faults pairs a bad byte in slot 283 with a second opening of slot 1 further on;
// the row after it has the second opening alone, which shows that it is a fault in its own right.
INSTANTIATE_TEST_SUITE_P(
    Table, CollectionTextDeep,
    testing::Values(
        DeepFault{"a byte that is no UTF-8", "ab\xFF", nullptr, "byte 0xFF at column 3"},
        DeepFault{"a character the code page lacks", "a\u4E2D", nullptr, "(U+4E2D) has no place"},
        DeepFault{"a lone CR", "a\rb", nullptr, "a carriage return that ends no line"},
        DeepFault{"a raw control character", std::string("a\0b", 3), nullptr, "control character U+0000"},
        DeepFault{"a line of 129 characters", std::string(129, 'x'), nullptr,
                  "a script line of 129 characters"},
        DeepFault{"a field fault before a slot given twice", "ab\xFF", "=== 1 again",
                  "byte 0xFF at column 3"},
        DeepFault{"a slot given twice alone", "", "=== 1 again", "slot 1 is given twice (first on line 3)"},
        DeepFault{"a bad opening alone", "", "=== x", "expected \"=== <slot> <name>\""}),
    [](const auto& info) { return TestName(info.param.what); });

}  // namespace
