// The collection's text both ways. Any text the import takes reads as a table whose own text
// reads back as that same table (and is that text again); and any fields, exported, come back
// byte for byte: the input read as fields for one slot, each a length byte then its bytes.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "forms/CollectionText.h"
#include "store/ScriptTable.h"

namespace {

void Check(bool ok) {
  if (!ok) ::abort();
}

TScriptTable& Table() {
  static auto* table = new TScriptTable;
  return *table;
}

TScriptTable& Back() {
  static auto* table = new TScriptTable;
  return *table;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TScriptTable& table = Table();
  TScriptTable& back = Back();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!forms::ReadCollectionText(text, table)) {
    const std::string again = forms::CollectionText(table);
    Check(!forms::ReadCollectionText(again, back));
    Check(std::memcmp(&table, &back, sizeof table) == 0);
    Check(forms::CollectionText(back) == again);
  }

  std::memset(&table, 0, sizeof table);
  if (size == 0) return 0;
  TScriptRec& slot = table[1 + data[0] % kSlotCount];
  std::size_t at = 1;
  for (int j = 0; j <= kLinesPerScript && at < size; ++j) {
    const std::size_t wanted = data[at] % (kMaxText + 1);
    ++at;
    const std::size_t n = std::min(wanted, size - at);
    StoreText(j == 0 ? slot.Name : slot.Lines[j], text.substr(at, n));
    at += n;
  }
  const auto error = forms::ReadCollectionText(forms::CollectionText(table), back);
  Check(!error && std::memcmp(&table, &back, sizeof table) == 0);
  return 0;
}
