#include "platform/codepage.h"

#include <array>
#include <memory>

namespace platform {
namespace {

struct CodePage {
  char16_t toUtf16[256] = {};
  std::array<unsigned char, 65536> fromUtf16{};  // 0 where the character has no byte (except U+0000)
  std::string name;
};

const CodePage& Page() {
  // Built once from the backend's 256 characters, so both directions are plain table look-ups.
  static const std::unique_ptr<CodePage> page = [] {
    auto p = std::make_unique<CodePage>();
    detail::LoadCodePage(p->toUtf16, p->name);
    for (int b = 255; b >= 1; --b) {
      if (p->toUtf16[b] != 0) p->fromUtf16[p->toUtf16[b]] = static_cast<unsigned char>(b);
    }
    return p;
  }();
  return *page;
}

}  // namespace

std::string ToCodePage(std::u16string_view text) {
  const CodePage& page = Page();
  std::string out;
  out.resize(text.size());
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;  // a character outside the BMP is one '?', not two
      out[n++] = '?';
      continue;
    }
    unsigned char b = page.fromUtf16[c];
    out[n++] = (b != 0 || c == 0) ? static_cast<char>(b) : '?';
  }
  out.resize(n);
  return out;
}

char16_t* FromCodePage(std::string_view bytes, char16_t* out) {
  const CodePage& page = Page();
  for (char byte : bytes) {
    unsigned char b = static_cast<unsigned char>(byte);
    char16_t c = page.toUtf16[b];
    *out++ = (c != 0 || b == 0) ? c : u'?';
  }
  return out;
}

std::u16string FromCodePage(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  FromCodePage(bytes, out.data());
  return out;
}

std::string CodePageName() { return Page().name; }

}  // namespace platform
