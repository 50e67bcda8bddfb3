// The store in a process of its own, for the fault harness to kill, starve or break:
//   fault_child save PATTERN   fills the table with PATTERN's collection and saves it;
//                              exits 0 when SaveBase returned true, 1 when false. With
//                              FAVSCRIPTS_READY_FD set, writes one byte there just before the
//                              save, so that a killer can aim at the save itself.
//   fault_child load PATTERN   loads, then prints how many leading records are PATTERN's and
//                              whether everything after them is zero: "records=N rest=zero|dirty"
//   fault_child loadsave PATTERN  starts as the program does (loads), prints as "load" does, then
//                              saves the table as loaded: exits 0 when SaveBase returned true
//   fault_child command ARGS...  the program's command line (--export, --import) with ARGS, its
//                              standard error on standard output; exits with its exit code
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FaultPatterns.h"
#include "commandline/ProgramCommands.h"
#include "store/BaseFile.h"
#include "store/ScriptTable.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "command") {
    ::dup2(1, 2);
    return commandline::RunProgramCommand({argv + 2, argv + argc}).value_or(2);
  }
  if (argc != 3) return 2;
  const std::string command = argv[1];
  const int pattern = std::stoi(argv[2]);
  if (command == "save") {
    faults::FillPattern(pattern);
    if (const char* fd = std::getenv("FAVSCRIPTS_READY_FD")) {
      if (::write(std::atoi(fd), "s", 1) != 1) return 3;
    }
    return SaveBase() ? 0 : 1;
  }
  if (command == "load" || command == "loadsave") {
    const std::string image = faults::PatternImage(pattern);  // leaves the table zero, as at start
    LoadBase();
    const char* table = reinterpret_cast<const char*>(&ScriptTable);
    int records = 0;
    while (records < kSlotCount &&
           std::memcmp(table + records * sizeof(TScriptRec), image.data() + records * sizeof(TScriptRec),
                       sizeof(TScriptRec)) == 0)
      ++records;
    bool zero = true;
    for (std::size_t i = records * sizeof(TScriptRec); i < sizeof ScriptTable; ++i)
      zero = zero && table[i] == 0;
    std::printf("records=%d rest=%s\n", records, zero ? "zero" : "dirty");
    std::fflush(stdout);
    if (command == "loadsave") return SaveBase() ? 0 : 1;
    return 0;
  }
  return 2;
}
