// The Windows start-up floor: the strip's controls (menu, view, name box, button, status bar)
// with the same window settings, built bare in code with no resources, table, files or watcher.
// Ends after a few seconds.
#include <windows.h>
#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSW cls{};
  cls.lpfnWndProc = DefWindowProcW;
  cls.hInstance = instance;
  cls.lpszClassName = L"bare";
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  RegisterClassW(&cls);
  HMENU bar = CreateMenu(), file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 1, L"one");
  AppendMenuW(file, MF_STRING, 2, L"two");
  AppendMenuW(file, MF_STRING, 3, L"Exit");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"File");
  HWND strip =
      CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_TOPMOST, L"bare", L"bare strip",
                      WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 1280, 170, nullptr, bar, instance, nullptr);
  SetLayeredWindowAttributes(strip, 0, 200, LWA_ALPHA);
  CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_VSCROLL, 168, 0, 793, 105, strip,
                  nullptr, instance, nullptr);
  CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 16, 16, 145, 200, strip, nullptr,
                  instance, nullptr);
  CreateWindowExW(0, L"BUTTON", L"Run", WS_CHILD | WS_VISIBLE, 64, 56, 75, 25, strip, nullptr, instance,
                  nullptr);
  CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, strip, nullptr, instance,
                  nullptr);
  ShowWindow(strip, SW_SHOW);
  SetTimer(nullptr, 0, 10000, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER) break;
    DispatchMessageW(&msg);
  }
  return 0;
}
