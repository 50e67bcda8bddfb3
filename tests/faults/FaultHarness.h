// The fault harness every fault test shares: the store run in child processes
// (tests/faults/fault_child.cpp), with injected faults (tests/faults/fault_shim.c) or as another
// user, and one summary line per group appended to the file named by FAVSCRIPTS_SUMMARY.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "../support/TestFiles.h"
#include "FaultPatterns.h"

namespace faults {

using namespace testfiles;

constexpr int kOld = 1;
constexpr int kNew = 2;

// The summary file gets "line TEXT" for a line to print as it is, and "case GROUP NAME ok|failed"
// for each case of a group, which the test script counts into one line per group.
inline void SummaryEntry(const std::string& entry) {
  if (const char* file = std::getenv("FAVSCRIPTS_SUMMARY"))
    std::ofstream(file, std::ios::app) << entry << "\n";
}
inline void Summary(const std::string& line) {
  std::cout << line << std::endl;
  SummaryEntry("line " + line);
}
inline void RecordCase(const std::string& group, const std::string& name, bool ok) {
  SummaryEntry("case " + group + " " + name + (ok ? " ok" : " failed"));
}

struct ChildResult {
  int exitCode = -1;  // -1: killed by a signal
  std::string out;
};

struct ChildOptions {
  std::vector<std::string> env;      // extra "NAME=value"
  std::function<void()> beforeExec;  // runs in the child (drop privileges, set limits)
  int timeoutMs = 10000;
};

// Runs fault_child with the given arguments in the working directory.
inline ChildResult RunChild(const std::vector<std::string>& args, const ChildOptions& opt = {}) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipefd[1], 1);
    ::close(pipefd[0]);
    for (const std::string& e : opt.env) ::putenv(const_cast<char*>(e.c_str()));
    if (opt.beforeExec) opt.beforeExec();
    std::vector<char*> argv{const_cast<char*>(FAULT_CHILD)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(FAULT_CHILD, argv.data());
    ::_exit(127);
  }
  ::close(pipefd[1]);
  ChildResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(opt.timeoutMs);
  ::fcntl(pipefd[0], F_SETFL, O_NONBLOCK);
  int status = 0;
  for (;;) {
    char buf[256];
    ssize_t n;
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<size_t>(n));
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.out += "<timed out>";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ssize_t n;
  char buf[256];
  while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline ChildOptions WithShim(const std::string& fault) {
  ChildOptions o;
  o.env = {"LD_PRELOAD=" FAULT_SHIM, "FAVFAULT=" + fault,
           // A sanitized child must accept the shim ahead of its runtime.
           "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
  return o;
}

inline ChildOptions AsUser(uid_t uid, gid_t gid) {
  ChildOptions o;
  o.beforeExec = [uid, gid] {
    if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(98);
  };
  return o;
}

// The files beside file.base.
inline std::vector<std::string> StrayNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename() != "file.base") names.push_back(e.path().filename().string());
  return names;
}
inline int StrayFiles(const fs::path& dir) { return static_cast<int>(StrayNames(dir).size()); }

inline ChildOptions Shim(const std::string& f) { return WithShim(f); }

}  // namespace faults
