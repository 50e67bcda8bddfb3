// The system calls that write the collection's bytes, in one table: those a save makes to write
// its new file and put it in place, and the write of standard output. The program never changes
// it; the wine suite does, to see what no real disk under wine shows: a flush that must happen, a
// write that takes nothing while saying it succeeded, a replace that fails half-way
// (tests/win/save_faults_test.cpp). As the POSIX suite's fault shim, over the same calls, and
// nothing else of the program.
#pragma once

#include <windows.h>

namespace platform::win {

struct SaveCalls {
  BOOL(WINAPI* writeFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
  BOOL(WINAPI* flushFileBuffers)(HANDLE);
  BOOL(WINAPI* replaceFile)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID);
  BOOL(WINAPI* moveFile)(LPCWSTR, LPCWSTR, DWORD);
};

// The system's own calls, unless a test put others in.
extern SaveCalls saveCalls;

}  // namespace platform::win
