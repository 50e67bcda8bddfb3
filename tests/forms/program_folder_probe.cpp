// Chooses "/bin/sh" as the programming system and prints the program's own path as the program
// knows it, then "written" or "refused": run by the tests where /proc is missing.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "forms/ProgramPath.h"
#include "platform/process.h"

int main() {
  bool written = true;
  forms::Starter([&] { written = false; }, forms::Starter::Execution::Inline).ChooseProgramPath(u"/bin/sh");
  std::printf("%s\n%s\n", platform::ExecutablePath().c_str(), written ? "written" : "refused");
  std::fflush(stdout);
  std::_Exit(0);  // a sanitizer's leak check at exit would need the /proc this probe runs without
}
