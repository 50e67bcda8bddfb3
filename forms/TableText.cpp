#include "forms/TableText.h"

#include <algorithm>

#include "platform/codepage.h"
#include "platform/utf8.h"

namespace forms {
namespace {

constexpr char16_t kFirstPicture = 0x2400;  // SYMBOL FOR NULL; U+2400 + b pictures byte b < 0x20

bool Pictured(unsigned char b) { return b < 0x20 && b != '\t'; }

}  // namespace

std::u16string FieldText(std::string_view bytes) {
  std::u16string text = platform::FromCodePage(bytes);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Pictured(static_cast<unsigned char>(bytes[i])))
      text[i] = static_cast<char16_t>(kFirstPicture + bytes[i]);
  }
  return text;
}

std::string FieldBytes(std::u16string_view text) {
  std::string bytes = platform::ToCodePage(text);
  // A character outside the BMP is one byte for two units: walk both, unit by unit.
  std::size_t b = 0;
  for (std::size_t i = 0; i < text.size() && b < bytes.size(); ++i, ++b) {
    const char16_t c = text[i];
    if (platform::IsSurrogatePair(text, i)) ++i;
    if (c >= kFirstPicture && c < kFirstPicture + 0x20 &&
        Pictured(static_cast<unsigned char>(c - kFirstPicture)))
      bytes[b] = static_cast<char>(c - kFirstPicture);
  }
  return bytes;
}

char16_t* ViewChars(std::string_view bytes, char16_t* out) {
  char16_t* const end = platform::FromCodePage(bytes, out);
  // A NUL would end the text in a Win32 control, and the rest of the view with it.
  if (bytes.find('\0') != std::string_view::npos) std::replace(out, end, u'\0', kFirstPicture);
  return end;
}

}  // namespace forms
