#include "forms/Editor.h"

#include <climits>

#include "forms/TableText.h"
#include "store/BaseFile.h"
#include "store/ScriptTable.h"

namespace forms {

std::uint16_t CurrentSlot = 0;

namespace {

int Limit(long long v, int min, int max) { return static_cast<int>(v < min ? min : v > max ? max : v); }

}  // namespace

std::optional<long long> ReadNumber(std::u16string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == u' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int base = 10;
  if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  if (i >= n) return std::nullopt;
  long long value = 0;
  for (; i < n; ++i) {
    const char16_t c = text[i];
    const int digit = c >= u'0' && c <= u'9'                ? c - u'0'
                      : base == 16 && c >= u'a' && c <= u'f' ? c - u'a' + 10
                      : base == 16 && c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                             : -1;
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    if (value > 0x100000000LL) return std::nullopt;  // far outside 32 bits already
  }
  if (negative) value = -value;
  if (value < INT_MIN || value > INT_MAX) return std::nullopt;
  return value;
}

int SpinValue(std::u16string_view text, int min, int max) { return Limit(ReadNumber(text).value_or(min), min, max); }

std::optional<std::u16string> SpinTextOnFocusOut(std::u16string_view text, int min, int max) {
  const long long raw = ReadNumber(text).value_or(min);
  if (raw == Limit(raw, min, max)) return std::nullopt;
  const std::string digits = std::to_string(Limit(raw, min, max));
  return std::u16string(digits.begin(), digits.end());
}

void CreateEditor() { CurrentSlot = kFirstSlot; }

SlotFields GoToSlot(std::u16string_view boxText, std::u16string_view newline) {
  CurrentSlot = static_cast<std::uint16_t>(SpinValue(boxText, kFirstSlot, kLastSlot));
  const TScriptRec& slot = ScriptTable[CurrentSlot];
  SlotFields fields{FieldText(ReadText(slot.Name)), {}};
  for (int j = 1; j <= kLinesPerScript; ++j) {
    if (IsEmpty(slot.Lines[j])) continue;
    if (!fields.lines.empty()) fields.lines += newline;
    fields.lines += FieldText(ReadText(slot.Lines[j]));
  }
  return fields;
}

void AcceptSlot(std::u16string_view name, const std::vector<std::u16string_view>& lines) {
  // All 101 fields are overwritten.
  TScriptRec& slot = ScriptTable[CurrentSlot];
  StoreText(slot.Name, FieldBytes(name));
  for (int j = 1; j <= kLinesPerScript; ++j) {
    StoreText(slot.Lines[j], j <= static_cast<int>(lines.size()) ? FieldBytes(lines[j - 1]) : std::string());
  }
}

std::vector<std::u16string_view> SplitLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u'\r' && text[i] != u'\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  return lines;
}

bool SaveCollection() { return SaveBase(); }

}  // namespace forms
