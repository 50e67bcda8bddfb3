// Prints the ANSI code page a program started the same way runs in.
#include <windows.h>

#include <cstdio>

int main() { std::printf("%u\n", GetACP()); }
