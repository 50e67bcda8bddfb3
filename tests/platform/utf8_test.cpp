// UTF-8 both ways: every character there and back, the edges of each length, lone surrogates
// out, and strict reading in: which byte is the first that no character holds.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

namespace {

std::string Utf8(std::u16string_view text) {
  std::string out;
  platform::AppendUtf8(out, text);
  return out;
}

// A character as a number gtest can print.
std::uint32_t Code(char32_t c) { return c; }

TEST(Utf8, EveryCharacterThereAndBack) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::u16string units;
    if (c < 0x10000) {
      units = std::u16string(1, static_cast<char16_t>(c));
    } else {
      units = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
               static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
    }
    std::size_t n = 0;
    ASSERT_EQ(platform::CharAt(units, 0, n), c) << std::hex << Code(c);
    ASSERT_EQ(n, units.size());
    const std::string bytes = Utf8(units);
    std::size_t size = 0;
    ASSERT_EQ(platform::Utf8At(bytes, 0, size), c) << std::hex << Code(c);
    ASSERT_EQ(size, bytes.size()) << std::hex << Code(c);
    ASSERT_EQ(platform::FindNotUtf8(bytes), std::string::npos) << std::hex << Code(c);
  }
}

TEST(Utf8, WritesTheEdgesOfEachLength) {
  EXPECT_EQ(Utf8(u"\u007f|\u0080|\u07ff|\u0800|\uffff"), "\x7f|\xc2\x80|\xdf\xbf|\xe0\xa0\x80|\xef\xbf\xbf");
  EXPECT_EQ(Utf8(u"\U00010000|\U0010FFFF"), "\xf0\x90\x80\x80|\xf4\x8f\xbf\xbf");
  std::string out = "kept:";
  platform::AppendUtf8(out, u"Ж");
  EXPECT_EQ(out, "kept:\xd0\x96");  // appended, not replaced
}

TEST(Utf8, LoneSurrogatesAreReplacementCharacters) {
  EXPECT_EQ(Utf8(u"a\xD800z"), "a\xef\xbf\xbdz");
  EXPECT_EQ(Utf8(u"\xDC00\xD800"), "\xef\xbf\xbd\xef\xbf\xbd");  // the wrong order is two, not a pair
  EXPECT_EQ(Utf8(u"a\xD83D"), "a\xef\xbf\xbd");                  // a pair cut by the end
  std::size_t n = 0;
  EXPECT_EQ(Code(platform::CharAt(u"\xDC00\xD800", 0, n)), 0xDC00u);
  EXPECT_EQ(n, 1u);
  EXPECT_FALSE(platform::IsSurrogatePair(u"\xD800", 0));
  EXPECT_TRUE(platform::IsSurrogatePair(u"x\xD83D\xDE00", 1));
}

// A name that is not UTF-8 shows one U+FFFD a byte that is part of no character, as a file
// dialog shows it (Qt's decoding, these cases taken from it).
TEST(Utf8, ShownAsTextOneReplacementAByte) {
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(platform::ShownAsUtf8("a\xE9z"), "a" + r + "z");
  EXPECT_EQ(platform::ShownAsUtf8("\xE2\x82z"), r + r + "z");   // a cut sequence: each of its bytes
  EXPECT_EQ(platform::ShownAsUtf8("\xED\xA0\x80"), r + r + r);  // a surrogate
  EXPECT_EQ(platform::ShownAsUtf8("\xF0\x9F\x98"), r + r + r);  // cut by the end
  EXPECT_EQ(platform::ShownAsUtf8("\xC0\xAF"), r + r);          // an overlong form
  EXPECT_EQ(platform::ShownAsUtf8("Юля " + r), "Юля " + r);     // UTF-8 as it is
}

struct NotUtf8Case {
  const char* what;
  std::string bytes;
  std::size_t bad;  // the first byte that begins or continues no character
};

class Utf8Refuses : public testing::TestWithParam<NotUtf8Case> {};

TEST_P(Utf8Refuses, AtTheFirstByteThatFitsNoCharacter) {
  EXPECT_EQ(platform::FindNotUtf8(GetParam().bytes), GetParam().bad) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Refuses,
                         testing::Values(NotUtf8Case{"a continuation byte alone", "ab\x80", 2},
                                         NotUtf8Case{"after eight bytes of ASCII", "12345678\xFF", 8},
                                         NotUtf8Case{"a byte no character begins with", "\xD0\x96\xFF", 2},
                                         NotUtf8Case{"an overlong two-byte form", "\xC1\xBF", 0},
                                         NotUtf8Case{"an overlong three-byte form", "x\xE0\x9F\xBF", 1},
                                         NotUtf8Case{"an overlong four-byte form", "\xF0\x8F\xBF\xBF", 0},
                                         NotUtf8Case{"a surrogate", "\xED\xA0\x80", 0},
                                         NotUtf8Case{"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
                                         NotUtf8Case{"a lead byte beyond U+10FFFF", "\xF5\x80\x80\x80", 0},
                                         NotUtf8Case{"a sequence cut by the next character",
                                                     "\xE2\x82"
                                                     "a",
                                                     2},
                                         NotUtf8Case{"a sequence cut by the end", "a\xE2\x82", 1},
                                         NotUtf8Case{"a two-byte sequence cut by the end", "\xD0", 0}),
                         [](const auto& info) {
                           std::string name = info.param.what;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
