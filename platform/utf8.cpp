/*
 * Writes UTF-16 as UTF-8 and checks or repairs bytes meant as UTF-8, with CharAt and Utf8At
 * deciding where each character ends. FindNotUtf8 stops at the first fault, while ShownAsUtf8
 * replaces it and goes on. No state is kept between calls.
 */
#include "platform/utf8.h"

#include <cstdint>
#include <cstring>

namespace platform {

void AppendUtf8(std::string& out, std::u16string_view text) {
  const std::size_t at = out.size();
  out.resize(at + 3 * text.size());  // a unit is at most 3 bytes, a pair of them 4
  char* p = out.data() + at;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t units = 1;
    char32_t c = CharAt(text, i, units);
    i += units - 1;
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    if (c < 0x80) {
      *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  // Cuts the unused tail of the worst-case size: a lone U+00E9 reserves three bytes and writes
  // two.
  out.resize(static_cast<std::size_t>(p - out.data()));
}

std::size_t FindNotUtf8(std::string_view in) {
  for (std::size_t i = 0; i < in.size();) {
    // Eight bytes of ASCII at a time: most of a script is.
    std::uint64_t eight;
    if (i + 8 <= in.size() && (std::memcpy(&eight, in.data() + i, 8), (eight & 0x8080808080808080u) == 0)) {
      i += 8;
      continue;
    }
    std::size_t size = 0;
    // On a fault, size counts the bytes before it: in 61 E2 82 58, i = 1 and size = 2 give 3, the
    // 58.
    if (Utf8At(in, i, size) == kNotUtf8) return i + size;
    i += size;
  }
  return std::string_view::npos;
}

std::string ShownAsUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t size = 0;
    if (Utf8At(bytes, i, size) == kNotUtf8) {
      out += "\xEF\xBF\xBD";
      // One byte on, whatever size says: E2 82 58 gives two U+FFFD, then 58 as itself.
      ++i;
    } else {
      out.append(bytes.substr(i, size));
      i += size;
    }
  }
  return out;
}

}  // namespace platform
