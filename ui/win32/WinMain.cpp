// favscripts.exe: creates the strip, then the hidden editor, and runs the message loop.
#include <windows.h>
#include <commctrl.h>

#include "ui/win32/MessageLoop.h"
#include "ui/win32/Unit1.h"
#include "ui/win32/Unit3.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  TForm1 form1(instance);
  TForm3 form3(instance);
  form1.Show();
  return RunMessageLoop();
}
