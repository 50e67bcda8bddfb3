// Filling table slots in a line: "name=line1|line2|..." (an empty part is an empty line).
#pragma once

#include <string>

#include "store/ScriptTable.h"

namespace testslots {

inline void PutSlot(int k, const std::string& entry) {
  const std::size_t eq = entry.find('=');
  StoreText(ScriptTable[k].Name, entry.substr(0, eq));
  if (eq == std::string::npos) return;
  const std::string rest = entry.substr(eq + 1);
  int j = 1;
  for (std::size_t start = 0;; ++j) {
    const std::size_t bar = rest.find('|', start);
    StoreText(ScriptTable[k].Lines[j], rest.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
}

}  // namespace testslots
