#include "store/BaseFile.h"

#include <cstring>

#include "platform/file.h"
#include "store/ScriptTable.h"

namespace {

// Set when a base file was there but could not be read whole: saving the table this run would
// replace the user's collection with what little was read, so the save refuses.
bool baseUnreadable = false;

}  // namespace

void LoadBase() {
  platform::InputFile file(kBaseFileName);
  baseUnreadable = file.Failed();
  if (!file.IsOpen()) return;
  char* table = reinterpret_cast<char*>(&ScriptTable);
  std::size_t got = file.Read(table, sizeof ScriptTable);
  baseUnreadable = file.Failed();
  // A part record at the end is no record: leave its slot (and all after it) empty.
  std::size_t whole = got / sizeof(TScriptRec) * sizeof(TScriptRec);
  std::memset(table + whole, 0, sizeof ScriptTable - whole);
}

bool SaveBase() {
  if (baseUnreadable) return false;
  return platform::ReplaceFileAtomically(kBaseFileName, &ScriptTable, sizeof ScriptTable);
}
