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

#include "forms/ProgramCommands.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/win/handle.h"
#include "ui/win32/WinText.h"

namespace {

bool Usable(HANDLE h) {
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

using platform::win::Handle;

// C stream `stream`, descriptor `fd`, on `h`, which the descriptor then owns.
void Bind(std::FILE* stream, int fd, Handle h, int mode) {
  const int opened =
      _open_osfhandle(reinterpret_cast<intptr_t>(h.get()), (fd == 0 ? _O_RDONLY : _O_WRONLY) | mode);
  if (opened < 0) return;
  h.release();
  if (opened != fd) {
    const bool moved = _dup2(opened, fd) == 0;
    _close(opened);
    if (!moved) return;
  }
  // A window program's streams may start on no descriptor at all (-2, where the runtime found no
  // handle), and then no freopen takes them: the runtime's stream names its descriptor here.
  if (_fileno(stream) != fd) stream->_file = fd;
  // In pieces, not a character at a time: flushed before the program ends.
  std::setvbuf(stream, nullptr, _IOFBF, 1 << 16);
}

// A window program has no console of its own: it writes where it was sent (a redirection, a
// pipe: the handles it was given), and otherwise into the console of the program that started it.
// Standard input and output carry the collection's text, byte for byte as on Linux.
// Returns whether standard output is the console.
bool ConnectStandardStreams() {
  const DWORD ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE given[3];
  for (int fd = 0; fd < 3; ++fd) given[fd] = GetStdHandle(ids[fd]);  // before the console's
  // Refused when the program has a console already (wine gives a started program its parent's).
  const bool console = AttachConsole(ATTACH_PARENT_PROCESS) != 0 || GetLastError() == ERROR_ACCESS_DENIED;
  std::FILE* const streams[3] = {stdin, stdout, stderr};
  for (int fd = 0; fd < 3; ++fd) {
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (Usable(given[fd]))
      DuplicateHandle(GetCurrentProcess(), given[fd], GetCurrentProcess(), &copy, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
    else if (console)
      copy = CreateFileW(fd == 0 ? L"CONIN$" : L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    Handle h(copy);
    // The messages as Windows text, with CR LF.
    if (Usable(h.get())) Bind(streams[fd], fd, std::move(h), fd == 2 ? _O_TEXT : _O_BINARY);
  }
  return console && !Usable(given[1]);
}

// The console shows the collection's text (UTF-8) as text only in the UTF-8 code page: set for the
// command, and the user's own put back after it.
class ConsoleOutputCodePage {
 public:
  explicit ConsoleOutputCodePage(bool onConsole) : old_(onConsole ? GetConsoleOutputCP() : 0) {
    if (old_ != 0) SetConsoleOutputCP(CP_UTF8);
  }
  ~ConsoleOutputCodePage() {
    if (old_ != 0) SetConsoleOutputCP(old_);
  }
  ConsoleOutputCodePage(const ConsoleOutputCodePage&) = delete;
  ConsoleOutputCodePage& operator=(const ConsoleOutputCodePage&) = delete;

 private:
  UINT old_;
};

struct FreeArguments {
  void operator()(wchar_t** argv) const { LocalFree(argv); }
};

}  // namespace

std::optional<int> HandleProgramArguments() {
  int count = 0;
  const std::unique_ptr<wchar_t*, FreeArguments> argv(CommandLineToArgvW(GetCommandLineW(), &count));
  if (argv == nullptr || count <= 1) return std::nullopt;
  const bool onConsole = ConnectStandardStreams();
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) {
    const std::wstring_view wide = argv.get()[i];
    // As the program names files: an argument the code page cannot hold is refused, never changed.
    args.push_back(platform::SystemPathFromUtf16(U(wide)));
    if (args.back().empty() && !wide.empty()) {
      std::fprintf(stderr,
                   "favscripts: argument %d has a character the system's code page (%s) cannot hold\n", i,
                   platform::CodePageName().c_str());
      return 1;
    }
  }
  const bool exportsToConsole = args.size() == 2 && args[0] == "--export" && args[1] == "-";
  const ConsoleOutputCodePage codePage(onConsole && exportsToConsole);
  const int code = *forms::RunProgramCommand(args);
  std::fflush(stdout);
  std::fflush(stderr);
  return code;
}
