// Saves killed with SIGKILL at random points, and between naming their new file and the rename:
// the file is always the old or the new collection whole, and a save's leftovers go.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FaultHarness.h"

namespace {

using namespace faults;

// Sanitized children start about ten times slower: their build makes a shorter pass of the kill
// loop, and the shipped build makes the full one.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKillRuns = 40;
#else
constexpr int kKillRuns = 250;
#endif

// Starts "fault_child save" and returns once the child is about to save (or has died).
pid_t StartSave(int pattern) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    ::dup2(ready[1], 3);
    ::setenv("FAVSCRIPTS_READY_FD", "3", 1);
    const std::string p = std::to_string(pattern);
    ::execl(FAULT_CHILD, FAULT_CHILD, "save", p.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ready[1]);
  char byte;
  while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(ready[0]);
  return pid;
}

TEST(KillDuringSave, FileIsAlwaysTheOldOrTheNewCollection) {
  WorkFolder dir;
  const std::string oldImage = faults::PatternImage(kOld);
  const std::string newImage = faults::PatternImage(kNew);

  // How long the save itself takes here, from the child's signal to its exit, so that the kills
  // spread over the save and not over the child's start.
  std::vector<double> durations;
  for (int i = 0; i < 5; ++i) {
    WriteFile("file.base", oldImage);
    const pid_t pid = StartSave(kNew);
    const auto t0 = std::chrono::steady_clock::now();
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    durations.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(durations.begin(), durations.end());
  // The window follows the machine's load as it goes: narrower after a save that finished before
  // its kill, wider after one that was killed, so that about half the kills land mid-save.
  double window = durations[2] * 1.3;

  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> unit(0, 1);
  int runs = 0, killed = 0, oldKept = 0, newWhole = 0, damaged = 0, strays = 0, badStarts = 0;
  std::vector<std::string> strayNames, kept;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (runs < kKillRuns && std::chrono::steady_clock::now() < deadline) {
    WriteFile("file.base", oldImage);
    const pid_t pid = StartSave(kNew);
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(unit(rng) * window)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ++runs;
    killed += WIFSIGNALED(status);
    window *= WIFSIGNALED(status) ? 1.05 : 0.9;

    const std::string now = ReadFile("file.base");
    if (now == oldImage)
      ++oldKept;
    else if (now == newImage)
      ++newWhole;
    else
      ++damaged;

    // The next start loads a whole collection, whatever was left beside it.
    const std::vector<std::string> left = StrayNames(dir.path());
    strays += static_cast<int>(left.size());
    const ChildResult start = RunChild({"load", std::to_string(now == newImage ? kNew : kOld)});
    if (start.out != "records=300 rest=zero\n") ++badStarts;
    // What a killed save left (its new file, named just before its rename) goes with the next save.
    if (!left.empty()) {
      strayNames.insert(strayNames.end(), left.begin(), left.end());
      if (RunChild({"save", std::to_string(kNew)}).exitCode != 0) ++badStarts;
      for (const std::string& name : StrayNames(dir.path())) kept.push_back(name);
    }
    for (auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename() != "file.base") fs::remove(e.path());
  }
  std::string found;
  for (const std::string& name : strayNames) found += (found.empty() ? " (" : ", ") + name;
  if (!found.empty()) found += ")";
  Summary("kill-during-save: " + std::to_string(runs) + " runs (" + std::to_string(killed) +
          " killed mid-way), " + std::to_string(damaged) + " damaged, " + std::to_string(oldKept) +
          " old kept, " + std::to_string(newWhole) + " new whole, " + std::to_string(strays) +
          " stray files" + found + ", " + std::to_string(kept.size()) + " of them kept by the next save, " +
          std::to_string(badStarts) + " bad starts");
  EXPECT_GE(runs, kKillRuns * 4 / 5);
  EXPECT_EQ(damaged, 0);
  EXPECT_EQ(badStarts, 0);
  EXPECT_TRUE(kept.empty()) << "the next save kept what a killed save left:" << found;
  EXPECT_GT(killed, runs / 4) << "the kills should mostly land during the save";
  EXPECT_GT(oldKept, 0);
}

// A save killed between naming its new file and the rename leaves that file behind; the next
// save removes it, and never the file of a save still running.
TEST(KillDuringSave, BetweenNamingAndRenameLeavesNothingForLong) {
  WorkFolder dir;
  for (const char* mode : {"stallrename", "notmpfile,stallrename"}) {
    SCOPED_TRACE(mode);
    WriteFile("file.base", faults::PatternImage(kOld));
    // Two saves caught at that moment: one killed, one still running; both ended however the
    // case ends, so that a failed check leaves no save waiting for good.
    pid_t caught[2] = {-1, -1};
    struct EndSaves {
      pid_t* pids;
      ~EndSaves() {
        for (int i = 0; i < 2; ++i)
          if (pids[i] > 0 && ::kill(pids[i], SIGKILL) == 0) ::waitpid(pids[i], nullptr, 0);
      }
    } endSaves{caught};
    for (pid_t& pid : caught) {
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      pid = ::fork();
      if (pid == 0) {
        ::close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        ::setenv("LD_PRELOAD", FAULT_SHIM, 1);
        ::setenv("FAVFAULT", mode, 1);
        ::setenv("FAVSCRIPTS_STALL_FD", fd.c_str(), 1);
        ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
        ::execl(FAULT_CHILD, FAULT_CHILD, "save", std::to_string(kNew).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      ::close(ready[1]);
      char byte = 0;
      ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the save never reached its rename";
      ::close(ready[0]);
    }
    ::kill(caught[0], SIGKILL);
    ::waitpid(caught[0], nullptr, 0);
    caught[0] = -1;
    ASSERT_EQ(StrayFiles(dir.path()), 2);
    EXPECT_EQ(RunChild({"save", std::to_string(kNew)}).exitCode, 0);
    EXPECT_TRUE(ReadFile("file.base") == faults::PatternImage(kNew));
    EXPECT_EQ(StrayFiles(dir.path()), 1) << "the killed save's file must go, the running one's stay";
    ::kill(caught[1], SIGKILL);
    ::waitpid(caught[1], nullptr, 0);
    caught[1] = -1;
    EXPECT_EQ(RunChild({"save", std::to_string(kNew)}).exitCode, 0);
    EXPECT_EQ(StrayFiles(dir.path()), 0);
  }
}

}  // namespace
