#include "forms/TypeAhead.h"

#include <cstddef>

namespace forms {
namespace {

struct Run {
  char16_t first, last;
};

template <std::size_t N>
constexpr bool InAny(char16_t c, const Run (&runs)[N]) {
  for (const Run& r : runs)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

// Capitals 0x20 below their small letters: Latin-1, Greek and the basic Cyrillic alphabet
// (less the sign x and the unassigned U+03A2).
constexpr Run kCapitalsBelowBy20[] = {{0xC0, 0xDE}, {0x391, 0x3AB}, {0x410, 0x42F}};
// Latin Extended-A and the extended Cyrillic letters come in capital/small pairs, the capital on
// an even code point in these runs and on an odd one in the next.
constexpr Run kEvenCapitals[] = {
    {0x100, 0x137}, {0x14A, 0x177}, {0x460, 0x481}, {0x48A, 0x4BF}, {0x4D0, 0x52F}};
constexpr Run kOddCapitals[] = {{0x139, 0x148}, {0x179, 0x17E}, {0x4C1, 0x4CE}};

char16_t Fold(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c;
  if (InAny(c, kCapitalsBelowBy20) && c != 0xD7 && c != 0x3A2) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
  // Two capitals far from their small letters: Ÿ (of ÿ) and the palochka Ӏ (of ӏ).
  if (c == 0x178) return 0xFF;
  if (c == 0x4C0) return 0x4CF;
  if ((InAny(c, kEvenCapitals) && c % 2 == 0) || (InAny(c, kOddCapitals) && c % 2 == 1))
    return static_cast<char16_t>(c + 1);
  return c;
}

// The box with [from, from + length) replaced by `insert`, the caret after it, nothing selected
// and no entry chosen.
NameBoxStep Replace(const NameBox& box, int from, int length, std::u16string_view insert) {
  NameBoxStep step;
  step.box.text = box.text.substr(0, from);
  step.box.text += insert;
  step.box.text += box.text.substr(from + length);
  step.box.caret = from + static_cast<int>(insert.size());
  step.box.selectionStart = step.box.caret;
  step.box.chosen = -1;
  step.change = true;
  return step;
}

bool HasSelection(const NameBox& box) { return box.selectionLength > 0; }

}  // namespace

bool BeginsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Fold(text[i]) != Fold(prefix[i])) return false;
  return true;
}

NameBoxStep TypeAhead(const std::vector<std::u16string>& entries, const NameBox& box,
                      const NameInput& input) {
  const int start = HasSelection(box) ? box.selectionStart : box.caret;
  switch (input.kind) {
    case NameInput::Character: {
      std::u16string typed = box.text.substr(0, start);
      typed += input.character;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!BeginsWithIgnoringCase(entries[i], typed)) continue;
        // The typed letters keep the case typed; the rest comes from the entry, selected.
        NameBoxStep step;
        step.box.text = typed + entries[i].substr(typed.size());
        step.box.selectionStart = static_cast<int>(typed.size());
        step.box.selectionLength = static_cast<int>(step.box.text.size() - typed.size());
        step.box.caret = static_cast<int>(step.box.text.size());
        step.box.chosen = static_cast<int>(i);
        step.change = step.box.chosen != box.chosen;
        return step;
      }
      return Replace(box, start, box.selectionLength, std::u16string_view(&input.character, 1));
    }
    case NameInput::Backspace:
      if (HasSelection(box)) return Replace(box, box.selectionStart, box.selectionLength, {});
      if (box.caret > 0) return Replace(box, box.caret - 1, 1, {});
      return Replace(box, 0, 0, {});
    case NameInput::Delete:
      if (HasSelection(box)) return Replace(box, box.selectionStart, box.selectionLength, {});
      if (box.caret < static_cast<int>(box.text.size())) return Replace(box, box.caret, 1, {});
      return {box, false};
    case NameInput::Cut:
      if (HasSelection(box)) return Replace(box, box.selectionStart, box.selectionLength, {});
      return {box, false};
    case NameInput::Paste:
      if (input.text.empty() && !HasSelection(box)) return {box, false};
      return Replace(box, start, box.selectionLength, input.text);
    case NameInput::Edited: {
      if (input.text == box.text) return {box, false};
      NameBoxStep step;
      step.box.text = input.text;
      step.box.caret = step.box.selectionStart = input.caret;
      step.change = true;
      return step;
    }
    case NameInput::Picked: {
      if (input.index < 0 || input.index >= static_cast<int>(entries.size())) return {box, false};
      NameBoxStep step;
      step.box.text = entries[input.index];
      step.box.caret = step.box.selectionStart = static_cast<int>(step.box.text.size());
      step.box.chosen = input.index;
      step.change = true;
      return step;
    }
  }
  return {box, false};
}

}  // namespace forms
