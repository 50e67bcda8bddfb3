// Helpers for POSIX tests that work on real files: besides the working folder and whole-file reads
// and writes (WorkFolder.h), running a piece of code in a child process (as an unprivileged user,
// or under a resource limit) where root's powers would hide a failure.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include "WorkFolder.h"

namespace testfiles {

// Runs `body` in a forked child and returns its result (or -1 if the child died).
inline int InChild(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Runs `body` as the unprivileged user "nobody" (needs root to switch; runs as is otherwise).
inline int AsNobody(const std::function<int()>& body) {
  return InChild([&] {
    if (::geteuid() == 0 && (::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0)) return 99;
    return body();
  });
}

// Runs `body` with writes limited to `bytes` per file, the signal for a write past it as the
// system sets it (the program itself must turn that into a failed write).
inline int WithFileSizeLimit(rlim_t bytes, const std::function<int()>& body) {
  return InChild([&] {
    struct rlimit lim = {bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return 99;
    return body();
  });
}

inline bool SetAttr(const fs::path& p, const char* flag) {
  return std::system(("chattr " + std::string(flag) + " '" + p.string() + "' 2>/dev/null").c_str()) == 0;
}

}  // namespace testfiles
