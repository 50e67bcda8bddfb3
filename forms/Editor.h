// What the editor does, whatever draws it: the slot number box's rules, going to a slot, accepting
// the name and lines into the current slot, and saving.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/ScriptTable.h"

namespace forms {

// The slot that accept writes into: the one last opened with "Перейти", not the number showing
// in the box. 0 until the editor exists, whose creation sets it to 1.
extern std::uint16_t CurrentSlot;

inline constexpr int kFirstSlot = 1;
inline constexpr int kLastSlot = kSlotCount;  // as many as the store holds

// The number a box's text reads as: leading blanks, an optional sign, then decimal digits, or
// hexadecimal ones after "$", "x" or "0x" (either case). Nothing when the text does not read so or
// the number lies outside the 32-bit range.
std::optional<long long> ReadNumber(std::u16string_view text);
// The box's value: what its text reads as (its minimum when it does not read), within its range.
int SpinValue(std::u16string_view text, int min, int max);
// The text showing `value`, brought into the range.
std::u16string SpinText(long long value, int min, int max);
// The box's text after `steps` presses of its arrows (negative: down): its value moved by that
// many, within the range.
std::u16string SpinStep(std::u16string_view text, int steps, int min, int max);
// The text a box holds after it loses the focus: a number outside the range is brought into it;
// nothing (the text stays) otherwise.
std::optional<std::u16string> SpinTextOnFocusOut(std::u16string_view text, int min, int max);

struct SlotFields {
  std::u16string name;
  std::u16string lines;  // the non-empty lines, joined by the newline asked for
};
// The editor is created: the current slot is 1.
void CreateEditor();
// "Перейти": the slot the box's text names (kFirstSlot..kLastSlot) becomes the current slot; returns its name
// and its non-empty lines.
SlotFields GoToSlot(std::u16string_view boxText, std::u16string_view newline);
// "Принять скрипт": the name and lines 1..100 into the current slot, each cut to 128 characters;
// missing lines store empty texts, lines after the 100th are dropped.
void AcceptSlot(std::u16string_view name, const std::vector<std::u16string_view>& lines);
// A control's text as lines: CR LF, LF or CR end each.
std::vector<std::u16string_view> SplitLines(std::u16string_view text);
// "Сохранить базу": false when the save failed; the front-end shows kErrorStatus in the strip.
bool SaveCollection();

}  // namespace forms
