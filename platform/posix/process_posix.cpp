#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/posix/fd.h"
#include "platform/process.h"

namespace platform {

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Along PATH (an empty entry is the working directory, as the shell has it).
std::string SearchPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return {};
    dirs.remove_prefix(colon + 1);
  }
}

// Where the name we were started by leads, taken before anything can change the working
// directory: the fallback where /proc cannot say.
std::string ResolveStartName(const char* argv0) {
  if (argv0 == nullptr || *argv0 == '\0') return {};
  const std::string name = argv0;
  const std::string file = name.find('/') != std::string::npos ? name : SearchPath(name);
  if (file.empty() || !IsExecutableFile(file)) return {};
  char resolved[PATH_MAX];
  return ::realpath(file.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

const std::string startExecutable = ResolveStartName(program_invocation_name);

}  // namespace

std::string ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf)) return startExecutable;
  return std::string(buf, static_cast<size_t>(n));
}

bool NamesFile(const std::string& path) {
  struct stat st;
  return !path.empty() && path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 &&
         !S_ISDIR(st.st_mode);
}

bool NamesFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

std::string FindProgram(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return {};
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : "";
  return SearchPath(name);
}

namespace {

bool Failed(std::error_code& why, int error) {
  why = std::error_code(error, std::system_category());
  return false;
}

// Why `path` with `arguments` cannot be started, before anything is tried: 0 when it may be.
int NotStartable(const std::string& path, const std::vector<std::string>& arguments) {
  // A NUL byte ends a name or an argument for the system: such a path names no file at all, and
  // such an argument would reach the program cut short.
  const auto holdsNul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
  if (path.empty()) return ENOENT;
  if (holdsNul(path) || std::any_of(arguments.begin(), arguments.end(), holdsNul)) return EINVAL;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EACCES;
  return 0;
}

// What the start came to, once the middle child `middle` is reaped: 0 when the exec went well
// (the pipe closed with nothing in it), else the exec's or the fork's error.
int StartResult(pid_t middle, int readEnd) {
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n;
  while ((n = ::read(readEnd, &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (n == static_cast<ssize_t>(sizeof error) && error != 0) return error;
  if (n != 0) return n < 0 ? errno : EIO;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : ECHILD;
}

}  // namespace

bool LaunchDetached(const std::string& path, const std::vector<std::string>& arguments, std::string_view,
                    std::error_code& why) {
  // A relative path that starts with a dash is started as "./-path", so that nothing after the
  // exec (an interpreter reading its script's name) can take it for an option.
  const std::string file = !path.empty() && path.front() == '-' ? "./" + path : path;
  if (const int error = NotStartable(file, arguments)) return Failed(why, error);

  // Built before the fork: only async-signal-safe calls may run between fork and exec.
  std::vector<char*> argv{const_cast<char*>(file.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Where the kernel cannot mark them all at once, each descriptor we may have open is marked.
  struct rlimit files;
  const int lastFd = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                         ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20)) - 1
                         : 1023;

  // The exec's own result comes back through a pipe that closes on a successful exec.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return Failed(why, errno);
  Fd readEnd(ends[0]), writeEnd(ends[1]);

  // Fork twice: the middle child exits at once and is reaped here, so the program is adopted by
  // init and never becomes our zombie.
  pid_t middle = ::fork();
  if (middle < 0) return Failed(why, errno);
  if (middle == 0) {
    readEnd.Close();
    ::setsid();
    pid_t child = ::fork();
    if (child == 0) {
      // Nothing of ours but the standard three reaches the program (a descriptor some library
      // opened without close-on-exec, our files, our X connection); the result pipe, among them,
      // still carries a failed exec's error.
#ifdef CLOSE_RANGE_CLOEXEC
      if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
#endif
        for (int fd = 3; fd <= lastFd; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execv(file.c_str(), argv.data());
      const int error = errno;
      (void)!::write(writeEnd.get(), &error, sizeof error);
      ::_exit(127);
    }
    if (child < 0) {
      const int error = errno;
      (void)!::write(writeEnd.get(), &error, sizeof error);
    }
    ::_exit(0);
  }
  writeEnd.Close();
  if (const int error = StartResult(middle, readEnd.get())) return Failed(why, error);
  return true;
}

bool LaunchDetached(const std::string& path, const std::vector<std::string>& arguments) {
  std::error_code why;
  return LaunchDetached(path, arguments, {}, why);
}

bool LaunchDetached(const std::string& path, const std::vector<std::string>& arguments, std::string_view) {
  std::error_code why;
  return LaunchDetached(path, arguments, {}, why);
}

}  // namespace platform
