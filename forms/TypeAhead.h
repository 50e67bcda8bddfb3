// The strip's name box: how each input changes its text, its selection and the entry chosen, and
// when the view must be refilled. The box is an editable, unsorted drop-down;
// typing completes a name from its entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace forms {

struct NameBox {
  std::u16string text;
  int selectionStart = 0;   // the selected part of the text;
  int selectionLength = 0;  //   length 0: nothing is selected
  int caret = 0;
  int chosen = -1;  // the entry the box has selected; -1: none
};

struct NameInput {
  enum Kind {
    Character,  // a typed character (not Backspace, Tab or Escape): `character`
    Backspace,
    Delete,  // the character after the caret, or the selected part
    Cut,     // the selected part (the front-end copies it first)
    Paste,   // `text` in place of the selected part
    Edited,  // any other change the control made itself: the new `text` and `caret`
    Picked,  // entry `index` picked from the list (mouse, arrow keys)
  };
  Kind kind;
  char16_t character = 0;
  std::u16string_view text = {};
  int caret = 0;
  int index = -1;
};

struct NameBoxStep {
  NameBox box;
  bool change = false;  // the view is refilled: it shows the box's new text
};

// One input into the box:
//  - A typed character: the first entry, in list order, that begins with the text before the
//    selected part plus the character (letter case ignored) becomes the chosen entry; the text
//    becomes that typed text followed by the rest of the entry, the added part selected. The view
//    changes only when a different entry was chosen. When no entry begins so, the character goes
//    in as usual.
//  - Every other input that changes the text leaves no entry chosen and changes the view, so that
//    a later completion to the same entry shows its lines again. Backspace always does.
//  - A picked entry becomes the text, chosen, and the view changes.
NameBoxStep TypeAhead(const std::vector<std::u16string>& entries, const NameBox& box, const NameInput& input);

// Letter case ignored as the box ignores it (Latin, Greek and Cyrillic letters).
bool BeginsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix);

}  // namespace forms
