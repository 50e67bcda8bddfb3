/*
 * Maps each byte of the system's ANSI code page to its UTF-16 unit.
 */
#include <windows.h>

#include "platform/codepage_backend.h"

namespace platform::detail {

void LoadCodePage(char16_t (&table)[256], std::string& name) {
  UINT acp = GetACP();
  name = "CP" + std::to_string(acp);
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    wchar_t out[2] = {};
    int n = MultiByteToWideChar(acp, MB_ERR_INVALID_CHARS, &in, 1, out, 2);
    // A byte that is no character alone, such as a lead byte, gets 0.
    table[b] = n == 1 ? static_cast<char16_t>(out[0]) : 0;
  }
}

}  // namespace platform::detail
