// The table's 8-bit text as the windows hold it (UTF-16), and back.
#pragma once

#include <string>
#include <string_view>

namespace forms {

// A field as one line of an editable control shows it: through the code page, with each control
// byte but the tab (CR, LF, NUL ...) shown as its control picture (U+2400..U+241F), so that
// nothing in the control splits or drops it and the field comes back byte for byte.
std::u16string FieldText(std::string_view bytes);
// The bytes of a field as the user left it: control pictures back to their bytes, characters the
// code page cannot hold as '?'.
std::string FieldBytes(std::u16string_view text);

// Lines as the strip's view shows them, for copying: through the code page, a NUL shown as its
// control picture (U+2400) so that nothing after it is lost.
// Writes bytes.size() characters at `out` and returns the end.
char16_t* ViewChars(std::string_view bytes, char16_t* out);

}  // namespace forms
