#include "ui/win32/MessageLoop.h"

#include "ui/win32/Unit1.h"
#include "ui/win32/Unit3.h"

bool PreTranslate(MSG& msg) {
  if (Form3 != nullptr && Form3->TranslateShortcut(msg)) return true;
  if (Form1 != nullptr && Form1->TranslateShortcut(msg)) return true;
  for (HWND window :
       {Form1 != nullptr ? Form1->Handle() : nullptr, Form3 != nullptr ? Form3->Handle() : nullptr}) {
    if (window != nullptr && IsDialogMessageW(window, &msg)) return true;
  }
  return false;
}

int RunMessageLoop() {
  MSG msg;
  // GetMessageW gives -1 on failure, so only a result above zero continues.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
