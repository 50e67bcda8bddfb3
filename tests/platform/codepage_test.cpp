#include "platform/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// The tests run in the C locale, which names no 8-bit code page: the program's fallback holds.
TEST(CodePage, FallsBackToWindows1251) { EXPECT_EQ(platform::CodePageName(), "CP1251"); }

struct CodeCase {
  const char* label;
  std::u16string text;
  std::string bytes;
};

class CodePageRoundTrip : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CodePageRoundTrip, EncodesOneByteACharacterAndDecodesBack) {
  EXPECT_EQ(platform::ToCodePage(GetParam().text), GetParam().bytes);
  EXPECT_EQ(platform::FromCodePage(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodePageRoundTrip,
    ::testing::Values(CodeCase{"ascii", u"for i in x:", "for i in x:"},
                      CodeCase{"cyrillic", u"Привет, Ёж", "\xcf\xf0\xe8\xe2\xe5\xf2, \xa8\xe6"},
                      CodeCase{"punctuation", u"«—№»", "\xab\x97\xb9\xbb"},
                      CodeCase{"nul_kept", std::u16string(u"a\0b", 3), std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CodePage, BuiltInWindows1251AgreesWithIconvOnEveryByte) {
  iconv_t cd = iconv_open("UTF-16LE", "CP1251");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 1; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[4] = {};
    char* inp = &in;
    char* outp = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const bool mapped = iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1);
    // A byte Windows-1251 leaves undefined stands for the C1 control of its value.
    const char16_t expect = mapped ? static_cast<char16_t>(out[0] | (out[1] << 8)) : static_cast<char16_t>(b);
    EXPECT_EQ(platform::FromCodePage(std::string(1, in)), std::u16string(1, expect)) << "byte " << b;
  }
  iconv_close(cd);
}

TEST(CodePage, CharactersWithoutAByteBecomeQuestionMarks) {
  EXPECT_EQ(platform::ToCodePage(u"a☃b"), "a?b");
  EXPECT_EQ(platform::ToCodePage(u"x\U0001F600y"), "x?y");               // one '?' for a surrogate pair
  EXPECT_EQ(platform::ToCodePage(u"x\U00010000y\U0010FFFFz"), "x?y?z");  // the first and last of them
  EXPECT_EQ(platform::ToCodePage(u"\xD800z"), "?z");                     // a lone surrogate
}

TEST(CodePage, UndefinedBytesStandForThemselvesBothWays) {
  EXPECT_EQ(platform::FromCodePage("\x98"), u"\u0098");
  EXPECT_EQ(platform::ToCodePage(u"\u0098"), "\x98");
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(platform::ToCodePage(platform::FromCodePage(byte)), byte) << "byte " << b;
  }
}

TEST(CodePage, The128ByteCutCountsCharactersNotUtf8Bytes) {
  std::u16string name(128, u'Ж');
  EXPECT_EQ(platform::ToCodePage(name).size(), 128u);
}

}  // namespace
