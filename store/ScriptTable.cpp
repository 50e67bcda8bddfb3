/*
 * Defines the shared table and the clipping write into its fields.
 */
#include "store/ScriptTable.h"

#include <cstring>

TScriptTable ScriptTable;

void StoreText(TSlotText& field, std::string_view text) {
  std::size_t n = text.size() > kMaxText ? kMaxText : text.size();
  field.Len = static_cast<std::uint8_t>(n);
  // An empty view may carry a null pointer, which memcpy forbids.
  if (n > 0) std::memcpy(field.Chars, text.data(), n);
}
