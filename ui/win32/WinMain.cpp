// favscripts.exe: creates the strip, then the hidden editor, and runs the message loop.
#include <windows.h>
#include <commctrl.h>

#include "ui/win32/MessageLoop.h"
#include "ui/win32/Unit1.h"
#include "ui/win32/Unit3.h"
#include "ui/win32/resource.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  TForm1 form1(instance);
  TForm3 form3(instance);
  // Every button of both windows shows the hand cursor: it is the buttons' class cursor.
  SetClassLongPtrW(GetDlgItem(form1.Handle(), IDC_BUTTON1), GCLP_HCURSOR,
                   reinterpret_cast<LONG_PTR>(LoadCursorW(nullptr, IDC_HAND)));
  form1.Show();
  return RunMessageLoop();
}
