#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

#include "platform/codepage_backend.h"

namespace platform::detail {
namespace {

// The locale's character set if it is an 8-bit single-byte one. The C locale's ASCII names no
// 8-bit code page, so it counts as none.
std::string LocaleSingleByteCharset() {
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return {};
  locale_t old = uselocale(loc);
  bool singleByte = MB_CUR_MAX == 1;
  std::string codeset = nl_langinfo_l(CODESET, loc);
  uselocale(old);
  freelocale(loc);
  if (!singleByte || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset.empty()) return {};
  return codeset;
}

// A conversion that closes itself.
struct Conversion {
  explicit Conversion(const char* from) : cd(iconv_open("UTF-16LE", from)) {}
  ~Conversion() {
    if (valid()) iconv_close(cd);
  }
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
  // iconv_open's failure is the pointer -1, so it is compared as one.
  bool valid() const { return cd != reinterpret_cast<iconv_t>(-1); }  // NOLINT(performance-no-int-to-ptr)
  iconv_t cd;
};

bool Load(const std::string& charset, char16_t (&table)[256]) {
  const Conversion conversion(charset.c_str());
  if (!conversion.valid()) return false;
  iconv_t cd = conversion.cd;
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[4] = {};
    char* inp = &in;
    char* outp = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    // Exactly one UTF-16 unit for one byte; anything else has no place in the table.
    table[b] = (r != static_cast<size_t>(-1) && inLeft == 0 && outLeft == 2)
                   ? static_cast<char16_t>(out[0] | (out[1] << 8))
                   : 0;
  }
  return true;
}

// Windows-1251, the fallback, built in: it needs no iconv module loaded at start-up.
void LoadBuiltin1251(char16_t (&table)[256]) {
  static const char16_t high[128] = {
      0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
      0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
      0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
      0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
      0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
  for (int b = 0; b < 128; ++b) table[b] = static_cast<char16_t>(b);
  for (int b = 0; b < 64; ++b) table[128 + b] = high[b];
  for (int b = 0; b < 64; ++b) table[192 + b] = static_cast<char16_t>(0x0410 + b);
}

}  // namespace

void LoadCodePage(char16_t (&table)[256], std::string& name) {
  std::string charset = LocaleSingleByteCharset();
  if (!charset.empty() && Load(charset, table)) {
    name = charset;
    return;
  }
  name = "CP1251";
  LoadBuiltin1251(table);
}

}  // namespace platform::detail
