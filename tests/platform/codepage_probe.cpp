// Started by the code page tests in a locale of their making: prints the code page the program
// picks there, then what the bytes given in hexadecimal read as (UTF-16 units in hexadecimal),
// then those characters written back (bytes in hexadecimal).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/codepage.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string bytes;
  for (const char* p = argv[1]; p[0] != '\0' && p[1] != '\0'; p += 2)
    bytes += static_cast<char>(std::strtol(std::string(p, 2).c_str(), nullptr, 16));
  const std::u16string text = platform::FromCodePage(bytes);
  std::printf("%s\n", platform::CodePageName().c_str());
  for (const char16_t c : text) std::printf("%04x ", static_cast<unsigned>(c));
  std::printf("\n");
  for (const char b : platform::ToCodePage(text)) std::printf("%02x", static_cast<unsigned char>(b));
  std::printf("\n");
  return 0;
}
