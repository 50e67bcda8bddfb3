#include "ui/win32/ProgramArguments.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commandline/ProgramCommands.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/messages.h"
#include "platform/toggle.h"
#include "platform/win/handle.h"
#include "ui/win32/WinText.h"

namespace {

bool Usable(HANDLE h) {
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

using platform::win::Handle;

// Standard input, descriptor 0, on `h`, which the descriptor then owns.
void BindInput(Handle h) {
  const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(h.get()), _O_RDONLY | _O_BINARY);
  if (opened < 0) return;
  h.release();
  if (opened != 0) {
    const bool moved = _dup2(opened, 0) == 0;
    _close(opened);
    if (!moved) return;
  }
  // A window program's streams may start on no descriptor at all (-2, where the runtime found no
  // handle), and then no freopen takes them: the runtime's stream names its descriptor here.
  if (_fileno(stdin) != 0) stdin->_file = 0;
}

// A window program has no console of its own: it reads and writes where it was sent (a
// redirection, a pipe: the handles it was given), and otherwise the console of the program that
// started it. Standard input carries the collection's text, byte for byte as on Linux, through the
// C runtime; standard output and error are written by the platform layer to the system's handles.
void ConnectStandardStreams() {
  const DWORD ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE given[3];
  for (int fd = 0; fd < 3; ++fd) given[fd] = GetStdHandle(ids[fd]);  // before the console's
  // Refused when the program has a console already (wine gives a started program its parent's).
  const bool console = AttachConsole(ATTACH_PARENT_PROCESS) != 0 || GetLastError() == ERROR_ACCESS_DENIED;
  HANDLE input = INVALID_HANDLE_VALUE;
  if (Usable(given[0]))
    DuplicateHandle(GetCurrentProcess(), given[0], GetCurrentProcess(), &input, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
  else if (console)
    input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
  Handle in(input);
  if (Usable(in.get())) BindInput(std::move(in));
  // The console's, open while the program runs.
  static Handle consoleOutput[2];
  for (int i = 0; i < 2; ++i) {
    if (Usable(given[i + 1]) || !console) continue;
    consoleOutput[i] =
        Handle(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr));
    if (consoleOutput[i].valid()) SetStdHandle(ids[i + 1], consoleOutput[i].get());
  }
}

struct FreeArguments {
  void operator()(wchar_t** argv) const { LocalFree(argv); }
};

}  // namespace

std::optional<int> HandleProgramArguments() {
  int count = 0;
  const std::unique_ptr<wchar_t*, FreeArguments> argv(CommandLineToArgvW(GetCommandLineW(), &count));
  if (argv == nullptr || count <= 1) return std::nullopt;
  ConnectStandardStreams();
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) {
    const std::wstring_view wide = argv.get()[i];
    // As the program names files: an argument the code page cannot hold is refused, never changed.
    args.push_back(platform::SystemPathFromUtf16(U(wide)));
    if (args.back().empty() && !wide.empty()) {
      platform::WriteStandardError("favscripts: argument " + std::to_string(i) +
                                   " has a character the system's code page (" + platform::CodePageName() +
                                   ") cannot hold\n");
      return 1;
    }
  }
  return *commandline::RunProgramCommand(args);
}

std::optional<int> ShowRunningStrip(platform::StripLock& lock) {
  return commandline::ShowRunningStrip(lock, ConnectStandardStreams);
}
