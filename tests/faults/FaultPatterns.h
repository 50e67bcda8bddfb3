// Known collections for the fault harness: pattern p fills every slot with text that names the
// pattern, the slot and the line, so that any mix of two patterns or a short file shows.
#pragma once

#include <string>

#include "../support/WorkFolder.h"
#include "store/ScriptTable.h"

namespace faults {

inline void FillPattern(int p) {
  testfiles::ClearTable();
  for (int k = 1; k <= kSlotCount; ++k) {
    StoreText(ScriptTable[k].Name, "pattern " + std::to_string(p) + " slot " + std::to_string(k));
    for (int j = 1; j <= kLinesPerScript; ++j)
      StoreText(ScriptTable[k].Lines[j],
                "p" + std::to_string(p) + " s" + std::to_string(k) + " l" + std::to_string(j) +
                    std::string(static_cast<std::size_t>((k + j) % 90), 'a' + p % 26));
  }
}

inline std::string PatternImage(int p) {
  FillPattern(p);
  std::string image(reinterpret_cast<const char*>(&ScriptTable), sizeof ScriptTable);
  testfiles::ClearTable();
  return image;
}

}  // namespace faults
