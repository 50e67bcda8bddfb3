// Any sequence of inputs into the strip's name box: the entries come first, '|' between them, up
// to a line feed; then one input a byte (see Input below). After each step the box is sound: the
// selection and the caret lie inside the text, a chosen entry is the text (what was typed, then
// the rest of that entry), the first entry that begins so; and the view changes exactly when the
// box's rules say.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "forms/TypeAhead.h"

namespace {

using forms::NameBox;
using forms::NameInput;

void Check(bool ok) {
  if (!ok) ::abort();
}

int Size(const std::u16string& s) { return static_cast<int>(s.size()); }

bool SameBox(const NameBox& a, const NameBox& b) {
  return a.text == b.text && a.selectionStart == b.selectionStart && a.selectionLength == b.selectionLength &&
         a.caret == b.caret && a.chosen == b.chosen;
}

int FirstBeginningWith(const std::vector<std::u16string>& entries, const std::u16string& typed) {
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (forms::BeginsWithIgnoringCase(entries[i], typed)) return static_cast<int>(i);
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  std::vector<std::u16string> entries;
  const std::u16string list = in.TextUntil('\n');
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t bar = list.find(u'|', start);
    if (bar == std::u16string::npos) bar = list.size();
    if (bar > start) entries.push_back(list.substr(start, bar - start));  // names in use are never empty
    start = bar + 1;
  }

  NameBox box;
  std::u16string pasted, edited;
  while (!in.Empty()) {
    const std::uint8_t op = in.Byte();
    NameInput input{NameInput::Character};
    switch (op) {
      case '\b': input.kind = NameInput::Backspace; break;
      case 0x7f: input.kind = NameInput::Delete; break;
      case 0x18: input.kind = NameInput::Cut; break;
      case 0x16:  // paste the next 0..3 characters
        pasted.clear();
        for (int n = in.Byte() % 4; n > 0; --n) pasted += FuzzInput::Character(in.Byte());
        input = {NameInput::Paste, 0, pasted};
        break;
      case 0x05: {  // the control cut its text short and put the caret somewhere in it
        edited = box.text.substr(0, in.Byte() % (box.text.size() + 1));
        input = {NameInput::Edited, 0, edited, in.Byte() % (Size(edited) + 1)};
        break;
      }
      case 0x0e:  // pick an entry, or an index past the list's ends
        input = {NameInput::Picked};
        input.index = in.Byte() % (static_cast<int>(entries.size()) + 2) - 1;
        break;
      case 0x02: {  // the user moves the caret or selects with the mouse: no input for the rules
        const int start = in.Byte() % (Size(box.text) + 1);
        box.selectionStart = start;
        box.selectionLength = in.Byte() % (Size(box.text) - start + 1);
        box.caret = start + box.selectionLength;
        continue;
      }
      case '\t':
      case 0x1b:
      case '\r':
      case '\n': continue;  // keys the box never gets as characters
      default: input.character = FuzzInput::Character(op);
    }

    const NameBox before = box;
    const forms::NameBoxStep step = forms::TypeAhead(entries, before, input);
    const NameBox& after = step.box;
    Check(after.selectionStart >= 0 && after.selectionLength >= 0 &&
          after.selectionStart + after.selectionLength <= Size(after.text));
    Check(after.caret >= 0 && after.caret <= Size(after.text));
    Check(after.chosen >= -1 && after.chosen < static_cast<int>(entries.size()));
    if (after.chosen >= 0) {
      const std::u16string& entry = entries[after.chosen];
      Check(after.text.size() == entry.size() && forms::BeginsWithIgnoringCase(entry, after.text));
    }

    const int start = before.selectionLength > 0 ? before.selectionStart : before.caret;
    switch (input.kind) {
      case NameInput::Character: {
        const std::u16string typed = before.text.substr(0, start) + input.character;
        const int first = FirstBeginningWith(entries, typed);
        Check(after.chosen == first);
        if (first >= 0) {
          // What was typed, then the rest of the entry, selected; the view follows the entry.
          Check(after.text.substr(0, typed.size()) == typed && after.selectionStart == Size(typed) &&
                after.selectionStart + after.selectionLength == Size(after.text));
          // The added part is the entry's own (a later mouse selection may lie anywhere).
          Check(after.text.substr(typed.size()) == entries[first].substr(typed.size()));
          Check(step.change == (first != before.chosen));
        } else {
          Check(after.text == typed + before.text.substr(start + before.selectionLength));
          Check(after.caret == Size(typed) && after.selectionLength == 0 && step.change);
        }
        break;
      }
      case NameInput::Picked:
        if (input.index >= 0 && input.index < static_cast<int>(entries.size())) {
          Check(after.text == entries[input.index] && after.chosen == input.index && step.change);
        } else {
          Check(!step.change && SameBox(after, before));
        }
        break;
      case NameInput::Backspace:
        Check(step.change && after.chosen == -1 && after.selectionLength == 0);
        Check(after.caret ==
              (before.selectionLength > 0 ? before.selectionStart : std::max(before.caret - 1, 0)));
        Check(after.text.size() + (before.selectionLength > 0 ? before.selectionLength : before.caret > 0) ==
              before.text.size());
        break;
      default:  // Delete, Cut, Paste, Edited: a change empties the choice, no change leaves the box
        if (step.change) {
          Check(after.chosen == -1 && after.selectionLength == 0);
        } else {
          Check(SameBox(after, before));
        }
        if (after.text != before.text) Check(step.change);
        if (input.kind == NameInput::Edited) Check(after.text == input.text);
        break;
    }
    box = after;
  }
  return 0;
}
