// The system calls that write the program's bytes, in one table: those a save makes to write its
// new file and put it in place, and the writes of standard output and error, to a console or
// elsewhere. The program never changes it; the wine suite does, to see what no disk or console
// under wine shows: a flush that must happen, a write that takes nothing while saying it
// succeeded, a replace that fails half-way, the pieces a console is given
// (tests/win/save_faults_test.cpp). As the POSIX suite's fault shim, over the same calls, and
// nothing else of the program.
#pragma once

#include <windows.h>

namespace platform::win {

struct WriteCalls {
  BOOL(WINAPI* writeFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
  BOOL(WINAPI* flushFileBuffers)(HANDLE);
  BOOL(WINAPI* replaceFile)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID);
  BOOL(WINAPI* moveFile)(LPCWSTR, LPCWSTR, DWORD);
  BOOL(WINAPI* getConsoleMode)(HANDLE, LPDWORD);
  BOOL(WINAPI* writeConsole)(HANDLE, const VOID*, DWORD, LPDWORD, LPVOID);
};

// The system's own calls, unless a test put others in.
extern WriteCalls writeCalls;

}  // namespace platform::win
