// Any bytes as a field shown in a control come back byte for byte, one character a byte and no
// line break among them; and any text the user leaves in a control reads as its characters one by
// one (a surrogate pair is one), settled after one trip: shown again it reads as the same bytes.
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "forms/TableText.h"
#include "platform/codepage.h"

namespace {

void Check(bool ok) {
  if (!ok) ::abort();
}

// The bytes of a text read one character at a time: a control picture as its byte, anything
// else as the code page has it.
std::string OneByOne(const std::u16string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t n = 1;
    if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF)
      n = 2;
    const char16_t c = text[i];
    if (c >= 0x2400 && c < 0x2420 && c != 0x2409)
      bytes += static_cast<char>(c - 0x2400);
    else
      bytes += platform::ToCodePage(std::u16string_view(text).substr(i, n));
    i += n - 1;
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string shown = forms::FieldText(bytes);
  Check(shown.size() == bytes.size());
  Check(shown.find_first_of(u"\r\n") == std::u16string::npos);
  Check(forms::FieldBytes(shown) == bytes);
  std::u16string view(bytes.size(), u'\0');
  Check(forms::ViewChars(bytes, view.data()) == view.data() + view.size());

  FuzzInput in(data, size);
  const std::u16string typed = in.RestAsUnits();
  const std::string stored = forms::FieldBytes(typed);
  Check(stored == OneByOne(typed));
  Check(forms::FieldBytes(forms::FieldText(stored)) == stored);
  return 0;
}
