// "Run" as the strip's button does it, for the tests of what it starts on every system.
#pragma once

#include "forms/ProgramPath.h"

namespace testfiles {

// "Run", done by the time it returns: false when it reported a failure ("ERROR!").
inline bool RunSucceeds() {
  bool failed = false;
  forms::Starter([&] { failed = true; }, forms::Starter::Execution::Inline).Run();
  return !failed;
}

// What a "Run" came to, as its user sees it: the program ran, nothing ran and nothing was wrong,
// or "ERROR!" and nothing ran.
enum class RunResult { Started, NothingToStart, Failed };

}  // namespace testfiles
