// Starts a program and reports how long it took for its window (found by title) to be mapped,
// as the X server sees it, then ends the program. The watch on the root window is in place
// before the program starts, so no map can be missed and no polling delay is counted.
//
//   mapwatch TITLE PROGRAM [ARGS...]   prints the milliseconds from start to map
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

std::string WindowName(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    name.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return name;
}

long WindowPid(Display* d, Window w) {
  Atom netPid = XInternAtom(d, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(d, w, netPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr && count == 1) {
    pid = *reinterpret_cast<long*>(data);
  }
  if (data) XFree(data);
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TITLE PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return 2;
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);

  const double start = Now();
  pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  alarm(20);  // a program that never maps its window ends the measurement
  for (;;) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type != MapNotify) continue;
    const double mapped = Now();
    if (WindowName(d, ev.xmap.window) != argv[1]) continue;
    std::printf("%.2f\n", mapped - start);
    std::fflush(stdout);
    // End the program that owns the window (the child may be a wrapper such as time(1)).
    usleep(300 * 1000);
    long pid = WindowPid(d, ev.xmap.window);
    kill(pid > 0 ? static_cast<pid_t>(pid) : child, SIGTERM);
    int status;
    waitpid(child, &status, 0);
    return 0;
  }
}
