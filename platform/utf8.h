// UTF-8 both ways: the UTF-16 the windows hold written as UTF-8, and strict UTF-8 read one
// character at a time. No system is asked: the same bytes on every OS.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Whether text[i] and text[i + 1] are a surrogate pair: one character outside the BMP.
inline bool IsSurrogatePair(std::u16string_view text, std::size_t i) {
  return i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 &&
         text[i + 1] <= 0xDFFF;
}

// The character starting at text[i]; `units` tells how many UTF-16 units it takes (a lone
// surrogate is one, itself).
inline char32_t CharAt(std::u16string_view text, std::size_t i, std::size_t& units) {
  units = IsSurrogatePair(text, i) ? 2 : 1;
  if (units == 1) return text[i];
  return 0x10000 + ((static_cast<char32_t>(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
}

// Appends `text` to `out` as UTF-8; a lone surrogate becomes U+FFFD.
void AppendUtf8(std::string& out, std::u16string_view text);

inline constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. The character whose
// bytes begin at in[i], with their count in `size`; or kNotUtf8, with `size` counting the bytes
// before the first one that does not begin or continue a character (0 when in[i] is that byte).
inline char32_t Utf8At(std::string_view in, std::size_t i, std::size_t& size) {
  const auto b = static_cast<unsigned char>(in[i]);
  size = 1;
  if (b < 0x80) return b;
  if (b >= 0xC2 && b <= 0xDF && i + 1 < in.size() && (static_cast<unsigned char>(in[i + 1]) & 0xC0) == 0x80) {
    size = 2;  // the most common outside ASCII, first
    return (static_cast<char32_t>(b & 0x1F) << 6) | (static_cast<unsigned char>(in[i + 1]) & 0x3F);
  }
  std::size_t more = 0;
  char32_t c = b;
  if (b >= 0xC2 && b <= 0xDF) {
    more = 1, c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    more = 2, c = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    more = 3, c = b & 0x07;
  } else {
    size = 0;
    return kNotUtf8;
  }
  for (std::size_t k = 1; k <= more; ++k) {
    if (i + k >= in.size() || (static_cast<unsigned char>(in[i + k]) & 0xC0) != 0x80) {
      size = i + k < in.size() ? k : 0;  // cut short by the end: the sequence's first byte is at fault
      return kNotUtf8;
    }
    c = (c << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
  }
  if ((more == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
      (more == 3 && (c < 0x10000 || c > 0x10FFFF))) {
    size = 0;
    return kNotUtf8;
  }
  size = 1 + more;
  return c;
}

// Where the first byte of `in` is that begins or continues no character, or npos: all of it is
// UTF-8.
std::size_t FindNotUtf8(std::string_view in);

// Bytes as text shows them, in UTF-8: each byte that is part of no character as U+FFFD, as Qt
// and most toolkits show a file name that is not UTF-8.
std::string ShownAsUtf8(std::string_view bytes);

}  // namespace platform
