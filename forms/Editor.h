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
// What an accept stored less than the editor showed, field by field. The table stores each field
// in the code page and 128 bytes: a character the code page cannot hold is stored as '?', and a
// longer field loses its end.
struct FieldLoss {
  int field = 0;            // 0: the name; 1..100: that line
  std::u16string replaced;  // the characters stored as '?', in order (within what was kept)
  std::u16string cut;       // what was cut off the end
  bool operator==(const FieldLoss&) const = default;
};
struct AcceptReport {
  std::vector<FieldLoss> losses;  // in field order: the name first
  int droppedLines = 0;           // non-empty lines after the 100th, not stored
  bool StoredAll() const { return losses.empty() && droppedLines == 0; }
  // One line for the editor's caption, in the program's words; empty when it stored all:
  // "Принято не всё: имя: «?» вместо «日本»; строка 3: обрезано «…»".
  std::u16string Notice() const;
};
// "Принять скрипт": the name and lines 1..100 into the current slot, each cut to 128 characters;
// missing lines store empty texts, lines after the 100th are dropped. Says what it stored less
// than it was given; the slot holds what it always did.
AcceptReport AcceptSlot(std::u16string_view name, const std::vector<std::u16string_view>& lines);
// A control's text as lines: CR LF, LF or CR end each.
std::vector<std::u16string_view> SplitLines(std::u16string_view text);
// "Сохранить базу", the strip told: a failure shows kErrorStatus and its cause under the strip's
// hint ("could not write /home/u/w/file.base (writing the new file: No space left on
// device)"), as the command line words it.
class StripWindow;
void SaveCollection(StripWindow& strip);

}  // namespace forms
