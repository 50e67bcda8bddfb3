// Any text in the slot number box reads as a simple reading of it does: blanks, a sign, decimal
// digits or "$"/"x"/"0x" and hexadecimal ones, within 32 bits; and the box's value and its text
// after losing the focus follow from that number.
#include <stdlib.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>

#include "FuzzInput.h"
#include "forms/Editor.h"

namespace {

void Check(bool ok) {
  if (!ok) ::abort();
}

std::optional<long long> Reference(const std::u16string& text) {
  std::string ascii;
  for (char16_t c : text) {
    if (c >= 0x80) return std::nullopt;  // no character beyond ASCII is part of a number
    ascii += static_cast<char>(c);
  }
  static const std::regex number(R"(^ *([+-]?)(?:([0-9]+)|(?:\$|[xX]|0[xX])([0-9a-fA-F]+))$)");
  std::smatch m;
  if (!std::regex_match(ascii, m, number)) return std::nullopt;
  const bool hex = m[3].matched;
  std::string digits = hex ? m[3].str() : m[2].str();
  digits.erase(0, digits.find_first_not_of('0'));
  if (digits.size() > (hex ? 8u : 10u)) return std::nullopt;
  const long long value = digits.empty() ? 0 : std::stoll(digits, nullptr, hex ? 16 : 10);
  const long long signedValue = m[1] == "-" ? -value : value;
  if (signedValue < INT_MIN || signedValue > INT_MAX) return std::nullopt;
  return signedValue;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64) return 0;  // longer texts add nothing but time to the regex
  FuzzInput in(data, size);
  const std::u16string text = in.Rest();
  const std::optional<long long> expected = Reference(text);
  Check(forms::ReadNumber(text) == expected);
  const long long raw = expected.value_or(forms::kFirstSlot);
  const int value = raw < forms::kFirstSlot  ? forms::kFirstSlot
                    : raw > forms::kLastSlot ? forms::kLastSlot
                                             : static_cast<int>(raw);
  Check(forms::SpinValue(text, forms::kFirstSlot, forms::kLastSlot) == value);
  const std::optional<std::u16string> after =
      forms::SpinTextOnFocusOut(text, forms::kFirstSlot, forms::kLastSlot);
  if (raw == value) {
    Check(!after.has_value());
  } else {
    const std::string digits = std::to_string(value);
    Check(after == std::u16string(digits.begin(), digits.end()));
  }
  return 0;
}
