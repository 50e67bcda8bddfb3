// What each OS backend of the code page provides; seen only by platform/ itself.
#pragma once

#include <string>

namespace platform::detail {

// The UTF-16 character of each byte, or 0 where the code page leaves the byte undefined.
void LoadCodePage(char16_t (&table)[256], std::string& name);

}  // namespace platform::detail
