// favscripts.exe: its command line, or else the strip, then the hidden editor, and the message
// loop.
#include <windows.h>
#include <commctrl.h>

#include "platform/lock.h"
#include "platform/toggle.h"
#include "ui/win32/MessageLoop.h"
#include "ui/win32/ProgramArguments.h"
#include "ui/win32/Unit1.h"
#include "ui/win32/Unit3.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  if (const std::optional<int> code = HandleProgramArguments()) return *code;
  // Held while the strip runs: a second start in this folder shows this strip instead.
  platform::StripLock stripLock(".");
  if (const std::optional<int> code = ShowRunningStrip(stripLock)) return *code;
  // Held while the strip runs: an import here would be overwritten by the strip's next save.
  const platform::FolderLock folderLock(".", platform::FolderLock::kShared);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  TForm1 form1(instance);
  TForm3 form3(instance);
  form1.Show();
  return RunMessageLoop();
}
