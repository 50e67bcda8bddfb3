#include "store/BaseFile.h"

#include <cstring>

#include "platform/file.h"
#include "store/ScriptTable.h"

void LoadBase() {
  platform::InputFile file(kBaseFileName);
  if (!file.IsOpen()) return;
  char* table = reinterpret_cast<char*>(&ScriptTable);
  std::size_t got = file.Read(table, sizeof ScriptTable);
  // A part record at the end is no record: leave its slot (and all after it) empty.
  std::size_t whole = got / sizeof(TScriptRec) * sizeof(TScriptRec);
  std::memset(table + whole, 0, sizeof ScriptTable - whole);
}

bool SaveBase() { return platform::ReplaceFileAtomically(kBaseFileName, &ScriptTable, sizeof ScriptTable); }
