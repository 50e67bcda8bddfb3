// The program's message loop, and the one step of it the window tests drive too.
#pragma once

#include <windows.h>

// What a message meets before it is dispatched: the editor's shortcuts, then each window's
// dialog keys (Tab, Shift+Tab). True when it was handled.
bool PreTranslate(MSG& msg);

// Runs until the strip goes; returns the exit code.
int RunMessageLoop();
