// Any bytes as "file.base" (a file in memory): the load takes whole records only, at most 300,
// the rest empty.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "FuzzWorkDir.h"
#include "store/BaseFile.h"
#include "store/ScriptTable.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterPrivateFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RewriteFile(kBaseFileName, data, size);

  std::memset(&ScriptTable, 0, sizeof ScriptTable);
  LoadBase();
  const std::size_t records = std::min<std::size_t>(size / sizeof(TScriptRec), kSlotCount);
  const std::size_t whole = records * sizeof(TScriptRec);
  const auto* table = reinterpret_cast<const std::uint8_t*>(&ScriptTable);
  if (whole > 0 && std::memcmp(table, data, whole) != 0) ::abort();
  static const TScriptTable zero{};
  if (std::memcmp(table + whole, &zero, sizeof ScriptTable - whole) != 0) ::abort();
  return 0;
}
