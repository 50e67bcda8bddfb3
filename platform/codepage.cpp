#include "platform/codepage.h"

#include <array>
#include <memory>
#include <vector>

#include "platform/codepage_backend.h"
#include "platform/utf8.h"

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
    // A byte the code page leaves undefined still stands for itself, so that every byte of the
    // table survives a trip through the windows: 0x80..0x9F as the C1 control of the same value
    // (as Windows converts them), any other as a private-use character.
    std::vector<bool> taken(65536);
    for (int b = 1; b < 256; ++b) taken[p->toUtf16[b]] = true;
    for (int b = 1; b < 256; ++b) {
      if (p->toUtf16[b] != 0) continue;
      const char16_t c = b < 0xA0 && !taken[b] ? static_cast<char16_t>(b) : static_cast<char16_t>(0xF700 + b);
      p->toUtf16[b] = c;
      taken[c] = true;
    }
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
    if (IsSurrogatePair(text, i)) {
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
    *out++ = page.toUtf16[static_cast<unsigned char>(byte)];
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
