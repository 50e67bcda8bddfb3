// Text in the program's 8-bit code page, converted to and from the UTF-16 the windows hold.
//
// The table keeps single-byte text. On Windows that is the ANSI code page; elsewhere it is the
// locale's character set when that is a single-byte one, otherwise Windows-1251 (the interface is
// Russian and existing base files come from such systems).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Characters the code page cannot hold become '?'.
std::string ToCodePage(std::u16string_view text);
// Every byte has a character, and that character converts back to it: a byte the code page
// leaves undefined becomes the C1 control of its value (0x80..0x9F) or U+F7xx (above).
std::u16string FromCodePage(std::string_view bytes);
// The same into a buffer of bytes.size() characters; returns the end of what was written.
char16_t* FromCodePage(std::string_view bytes, char16_t* out);
// The name of the code page in use, for instance "CP1251".
std::string CodePageName();

}  // namespace platform
