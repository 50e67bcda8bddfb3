#include "app/CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/display.h"

namespace {

const char kUsage[] =
    "Usage: favscripts [--help | --version]\n"
    "Keeps your favourite scripts one pick away in a strip along the bottom of the screen.\n"
    "Your collection is file.base, in the folder it is started from.\n"
    "Escape, in any program, hides the strip and brings it back.\n";

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

int HandleCommandLine(int argc, char** argv) {
  if (argc > 1) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::puts("favscripts " FAVSCRIPTS_VERSION);
      return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
  }
  // A platform the user picked is theirs to answer for; otherwise the windows need X.
  if (!Set("QT_QPA_PLATFORM") && (!Set("DISPLAY") || !platform::WindowSystemReachable())) {
    std::fputs("favscripts: needs an X display, and none answers (is DISPLAY set?)\n", stderr);
    return 1;
  }
  return -1;
}

std::vector<char*> ToolkitArguments(int argc, char** argv) {
  static char platformOption[] = "-platform";
  static char x11[] = "xcb";
  std::vector<char*> args(argv, argv + argc);
  // The strip needs a topmost window and the global key state, which X has and Wayland does not.
  if (!Set("QT_QPA_PLATFORM")) {
    args.push_back(platformOption);
    args.push_back(x11);
  }
  args.push_back(nullptr);
  return args;
}
