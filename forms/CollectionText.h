// The collection as UTF-8 text, for people and for diff (docs/collection-text.md): a header line,
// then one block per used slot, in slot order:
//
//   === 12 The script's name
//   its first line
//   ...
//   === end
//
// Each name and line goes through the editor's own mapping (FieldText/FieldBytes), so control
// bytes are their pictures (U+2400..U+241F) and every byte comes back as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/ScriptTable.h"

namespace forms {

inline constexpr std::string_view kCollectionHeader = "# favscripts collection";

// The slots of `table` that hold any text, in slot order; empty lines after a slot's last
// non-empty line are left out. Only a field's counted bytes are written.
std::string CollectionText(const TScriptTable& table);

struct TextError {
  int line;          // of the text, from 1
  std::string what;  // what was found, or what was expected there
};

// The whole table from `text`: slots the text does not name are empty, all bytes after a
// field's counted length are zero. A UTF-8 byte-order mark and CR LF line ends are accepted.
// On an error `table` holds part of the text: copy it nowhere.
std::optional<TextError> ReadCollectionText(std::string_view text, TScriptTable& table);

}  // namespace forms
