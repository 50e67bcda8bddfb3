#include "platform/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../support/WorkFolder.h"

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

// The locale's own code page where it is an 8-bit one: a locale made for the case (localedef
// into the test's folder, found through LOCPATH), where a program started afresh picks its code
// page (this one picked its own at its first use).
struct LocaleCase {
  const char* label;
  const char* source;   // the locale's definition
  const char* charset;  // and its character set
  std::string printed;  // by the probe: the code page, the bytes 0xF0 0xA0 0xA1 0x80 read, and written back
};

class LocaleCodePage : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleCodePage, IsTheOneTheProgramUses) {
  const LocaleCase& c = GetParam();
  const testfiles::WorkFolder dir;
  const std::string locale = std::string(c.source) + "." + c.charset;
  if (c.source[0] != 'C') {
    const std::string make = "localedef -i " + std::string(c.source) + " -f " + c.charset + " '" +
                             (dir.path() / locale).string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << "localedef could not make " << locale;
  }
  // The C library keeps what it made of LOCPATH until exit, which LeakSanitizer would count as ours.
  const std::string run = "ASAN_OPTIONS=detect_leaks=0 LOCPATH='" + dir.path().string() +
                          "' LC_ALL=" + locale + " " CODEPAGE_PROBE " f0a0a180";
  std::FILE* out = ::popen(run.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string printed;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, out)) printed += buffer;
  EXPECT_EQ(::pclose(out), 0);
  EXPECT_EQ(printed, c.printed);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleCodePage,
    ::testing::Values(
        LocaleCase{"koi8_r", "ru_RU", "KOI8-R", "KOI8-R\n041f 2550 2551 2500 \nf0a0a180\n"},
        LocaleCase{"latin_1", "fr_FR", "ISO-8859-1", "ISO-8859-1\n00f0 00a0 00a1 0080 \nf0a0a180\n"},
        // TIS-620 leaves 0xA0 undefined: past the C1 controls, it stands for a
        // private-use character; 0x80 stands for its C1 control, as undefined too.
        LocaleCase{"undefined_bytes", "th_TH", "TIS-620", "TIS-620\n0e50 f7a0 0e01 0080 \nf0a0a180\n"},
        // A locale of several bytes a character names no code page: the fallback holds.
        LocaleCase{"utf_8", "C", "UTF-8", "CP1251\n0440 00a0 040e 0402 \nf0a0a180\n"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CodePage, The128ByteCutCountsCharactersNotUtf8Bytes) {
  std::u16string name(128, u'Ж');
  EXPECT_EQ(platform::ToCodePage(name).size(), 128u);
}

}  // namespace
