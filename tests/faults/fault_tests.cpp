// Proves that the collection survives: saves killed at random points, saves that meet every kind
// of write failure, and loads that meet broken or hostile files. Runs the real store in child
// processes (tests/faults/fault_child.cpp), as root where a case needs it, and appends one summary
// line per group to the file named by FAVSCRIPTS_SUMMARY.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "../support/RequireRoot.h"
#include "../support/TestFiles.h"
#include "FaultPatterns.h"

namespace {

using namespace testfiles;

constexpr int kOld = 1;
constexpr int kNew = 2;

// Sanitized children start about ten times slower: their build makes a shorter pass of the kill
// loop, and the shipped build makes the full one.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKillRuns = 40;
#else
constexpr int kKillRuns = 250;
#endif

// The summary file gets "line TEXT" for a line to print as it is, and "case GROUP NAME ok|failed"
// for each case of a group, which the test script counts into one line per group.
void SummaryEntry(const std::string& entry) {
  if (const char* file = std::getenv("FAVSCRIPTS_SUMMARY")) std::ofstream(file, std::ios::app) << entry << "\n";
}
void Summary(const std::string& line) {
  std::cout << line << std::endl;
  SummaryEntry("line " + line);
}
void RecordCase(const std::string& group, const std::string& name, bool ok) {
  SummaryEntry("case " + group + " " + name + (ok ? " ok" : " failed"));
}


struct ChildResult {
  int exitCode = -1;  // -1: killed by a signal
  std::string out;
};

struct ChildOptions {
  std::vector<std::string> env;             // extra "NAME=value"
  std::function<void()> beforeExec;         // runs in the child (drop privileges, set limits)
  int timeoutMs = 10000;
};

// Runs fault_child with the given arguments in the working directory.
ChildResult RunChild(const std::vector<std::string>& args, const ChildOptions& opt = {}) {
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

ChildOptions WithShim(const std::string& fault) {
  ChildOptions o;
  o.env = {"LD_PRELOAD=" FAULT_SHIM, "FAVFAULT=" + fault,
           // A sanitized child must accept the shim ahead of its runtime.
           "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
  return o;
}

ChildOptions AsUser(uid_t uid, gid_t gid) {
  ChildOptions o;
  o.beforeExec = [uid, gid] {
    if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(98);
  };
  return o;
}

int StrayFiles(const fs::path& dir) {
  int n = 0;
  for (auto& e : fs::directory_iterator(dir)) n += e.path().filename() != "file.base";
  return n;
}

// ---------------------------------------------------------------------------------------------
// kill -9 during saves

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
  TempWorkDir dir;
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
    durations.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(durations.begin(), durations.end());
  // The window follows the machine's load as it goes: narrower after a save that finished before
  // its kill, wider after one that was killed, so that about half the kills land mid-save.
  double window = durations[2] * 1.3;

  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> unit(0, 1);
  int runs = 0, killed = 0, oldKept = 0, newWhole = 0, damaged = 0, strays = 0, badStarts = 0;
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
    if (now == oldImage) ++oldKept;
    else if (now == newImage) ++newWhole;
    else ++damaged;

    // The next start loads a whole collection, whatever was left beside it.
    const int s = StrayFiles(dir.path());
    strays += s;
    const ChildResult start = RunChild({"load", std::to_string(now == newImage ? kNew : kOld)});
    if (start.out != "records=300 rest=zero\n") ++badStarts;
    for (auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename() != "file.base") fs::remove(e.path());
  }
  Summary("kill-during-save: " + std::to_string(runs) + " runs (" + std::to_string(killed) + " killed mid-way), " +
          std::to_string(damaged) + " damaged, " + std::to_string(oldKept) + " old kept, " +
          std::to_string(newWhole) + " new whole, " + std::to_string(strays) + " stray files, " +
          std::to_string(badStarts) + " bad starts");
  EXPECT_GE(runs, kKillRuns * 4 / 5);
  EXPECT_EQ(damaged, 0);
  EXPECT_EQ(badStarts, 0);
  EXPECT_GT(killed, runs / 4) << "the kills should mostly land during the save";
  EXPECT_GT(oldKept, 0);
}

// ---------------------------------------------------------------------------------------------
// Write failures at each stage of a save

struct WriteCase {
  const char* name;
  bool needsRoot;
  // Prepares the folder (holding the old file.base) and returns how to run the save.
  std::function<ChildOptions(const fs::path& dir)> setup;
  bool newFileWhole;  // the failure comes after the replace
};

class WriteFault : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteFault, SaveReturnsFalseAndTheOldFileIsIntact) {
  const WriteCase& c = GetParam();
  if (c.needsRoot) REQUIRE_ROOT();
  TempWorkDir dir;
  const std::string oldImage = faults::PatternImage(kOld);
  WriteFile("file.base", oldImage);
  ::chmod("file.base", 0666);
  ChildOptions opt = c.setup(dir.path());
  const ChildResult r = RunChild({"save", std::to_string(kNew)}, opt);
  SetAttr(dir.path(), "-i");
  SetAttr(dir.path() / "file.base", "-i");
  SetAttr(dir.path() / "file.base", "-a");
  ::chmod(dir.path().c_str(), 0777);
  EXPECT_EQ(r.exitCode, 1) << "SaveBase must return false, so that the editor shows \"ERROR!\"";
  const std::string now = ReadFile(dir.path() / "file.base");
  if (c.newFileWhole) {
    EXPECT_TRUE(now == faults::PatternImage(kNew)) << "the replace succeeded: the new file must be whole";
  } else {
    EXPECT_TRUE(now == oldImage) << "the old file must be intact";
  }
  EXPECT_EQ(StrayFiles(dir.path()), 0);
  RecordCase("write-faults", c.name, !HasFailure());
}

ChildOptions Shim(const std::string& f) { return WithShim(f); }

const WriteCase kWriteCases[] = {
    {"file_size_limit", false,
     [](const fs::path&) {
       ChildOptions o;
       o.beforeExec = [] {
         std::signal(SIGXFSZ, SIG_IGN);
         struct rlimit lim = {1000000, 1000000};
         ::setrlimit(RLIMIT_FSIZE, &lim);
       };
       return o;
     },
     false},
    {"io_error_at_first_write", false, [](const fs::path&) { return Shim("write:1"); }, false},
    {"io_error_at_tenth_write", false, [](const fs::path&) { return Shim("write:10"); }, false},
    {"io_error_at_last_write", false, [](const fs::path&) { return Shim("write:60"); }, false},
    {"io_error_at_file_sync", false, [](const fs::path&) { return Shim("fdatasync"); }, false},
    {"io_error_naming_new_file", false, [](const fs::path&) { return Shim("linkat"); }, false},
    {"io_error_at_replace", false, [](const fs::path&) { return Shim("rename"); }, false},
    {"io_error_at_folder_sync", false, [](const fs::path&) { return Shim("fsync"); }, true},
    // The same on a file system without unnamed files, where the new file is named from the start.
    {"named_new_file_io_error_at_write", false, [](const fs::path&) { return Shim("notmpfile,write:10"); }, false},
    {"named_new_file_io_error_at_sync", false, [](const fs::path&) { return Shim("notmpfile,fdatasync"); }, false},
    {"named_new_file_io_error_at_replace", false, [](const fs::path&) { return Shim("notmpfile,rename"); }, false},
    {"immutable_file", true,
     [](const fs::path& d) {
       SetAttr(d / "file.base", "+i");
       return ChildOptions{};
     },
     false},
    {"append_only_file", true,
     [](const fs::path& d) {
       SetAttr(d / "file.base", "+a");
       return ChildOptions{};
     },
     false},
    {"immutable_folder", true,
     [](const fs::path& d) {
       SetAttr(d, "+i");
       return ChildOptions{};
     },
     false},
    {"read_only_file_as_root", true,
     [](const fs::path& d) {
       ::chmod((d / "file.base").c_str(), 0444);
       return ChildOptions{};
     },
     false},
    {"unprivileged_user_0444_file", true,
     [](const fs::path& d) {
       ::chown((d / "file.base").c_str(), kNobody, kNoGroup);
       ::chmod((d / "file.base").c_str(), 0444);
       return AsUser(kNobody, kNoGroup);
     },
     false},
    {"unprivileged_user_0555_folder", true,
     [](const fs::path& d) {
       ::chmod(d.c_str(), 0555);
       return AsUser(kNobody, kNoGroup);
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Stages, WriteFault, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SaveWithoutUnnamedFiles, ReplacesTheFileAndLeavesNothingBehind) {
  TempWorkDir dir;
  WriteFile("file.base", faults::PatternImage(kOld));
  EXPECT_EQ(RunChild({"save", std::to_string(kNew)}, Shim("notmpfile")).exitCode, 0);
  EXPECT_TRUE(ReadFile("file.base") == faults::PatternImage(kNew));
  EXPECT_EQ(StrayFiles(dir.path()), 0);
}

// Full disk and read-only mounts: a small tmpfs in a private mount namespace, so that nothing
// is left mounted behind the test.
struct MountCase {
  const char* name;
  const char* options;
  bool remountReadOnly;
};

class MountFault : public ::testing::TestWithParam<MountCase> {};

TEST_P(MountFault, SaveReturnsFalseAndTheOldFileIsIntact) {
  REQUIRE_ROOT();
  TempWorkDir dir;
  fs::create_directory("mnt");
  const std::string oldImage = faults::PatternImage(kOld);
  const MountCase c = GetParam();
  const int result = InChild([&] {
    if (::unshare(CLONE_NEWNS) != 0) return 90;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 91;
    if (::mount("favscripts-test", "mnt", "tmpfs", 0, c.options) != 0) return 92;
    WriteFile("mnt/file.base", oldImage);
    if (c.remountReadOnly && ::mount(nullptr, "mnt", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 93;
    if (::chdir("mnt") != 0) return 94;
    const ChildResult r = RunChild({"save", std::to_string(kNew)});
    if (r.exitCode != 1) return 10;  // SaveBase must return false
    if (ReadFile("file.base") != oldImage) return 11;
    if (StrayFiles(".") != 0) return 12;
    return 0;
  });
  EXPECT_EQ(result, 0) << "10: save reported success, 11: old file damaged, 12: stray file, 9x: set-up";
  RecordCase("write-faults", c.name, !HasFailure());
}

INSTANTIATE_TEST_SUITE_P(Mounts, MountFault,
                         ::testing::Values(MountCase{"full_disk", "size=6m", false},
                                           MountCase{"read_only_mount", "size=8m", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Loads under faults

struct LoadCase {
  const char* name;
  bool needsRoot;
  std::function<ChildOptions(const fs::path& dir)> setup;
  std::string expect;
};

class LoadFault : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadFault, NoHangNoCrashWholeRecordsOrNothing) {
  const LoadCase& c = GetParam();
  if (c.needsRoot) REQUIRE_ROOT();
  TempWorkDir dir;
  ChildOptions opt = c.setup(dir.path());
  opt.timeoutMs = 5000;
  const ChildResult r = RunChild({"load", std::to_string(kOld)}, opt);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, c.expect);
  RecordCase("load-faults", c.name, !HasFailure());
}

const std::string kRec = std::to_string(sizeof(TScriptRec));

const LoadCase kLoadCases[] = {
    {"io_error_part_way", false,
     [](const fs::path&) {
       WriteFile("file.base", faults::PatternImage(kOld));
       return Shim("read:" + std::to_string(sizeof(TScriptRec) * 5 / 2));  // 2.5 records, then EIO
     },
     "records=2 rest=zero\n"},
    {"io_error_at_once", false,
     [](const fs::path&) {
       WriteFile("file.base", faults::PatternImage(kOld));
       return Shim("read:0");
     },
     "records=0 rest=zero\n"},
    {"fifo", false,
     [](const fs::path&) {
       ::mkfifo("file.base", 0666);
       return ChildOptions{};
     },
     "records=0 rest=zero\n"},
    {"directory", false,
     [](const fs::path&) {
       fs::create_directory("file.base");
       return ChildOptions{};
     },
     "records=0 rest=zero\n"},
    {"symlink_to_dev_zero", false,
     [](const fs::path&) {
       fs::create_symlink("/dev/zero", "file.base");
       return ChildOptions{};
     },
     "records=0 rest=zero\n"},
    {"dangling_symlink", false,
     [](const fs::path&) {
       fs::create_symlink("nowhere", "file.base");
       return ChildOptions{};
     },
     "records=0 rest=zero\n"},
    {"symlink_loop", false,
     [](const fs::path&) {
       fs::create_symlink("file.base", "file.base");
       return ChildOptions{};
     },
     "records=0 rest=zero\n"},
    {"unreadable_file", true,
     [](const fs::path&) {
       WriteFile("file.base", faults::PatternImage(kOld));
       ::chmod("file.base", 0600);  // root's own file, read by "nobody"
       return AsUser(kNobody, kNoGroup);
     },
     "records=0 rest=zero\n"},
};

INSTANTIATE_TEST_SUITE_P(Files, LoadFault, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadWhileGrowing, ReadsAtMost300RecordsAndEnds) {
  TempWorkDir dir;
  const std::string image = faults::PatternImage(kOld);
  WriteFile("file.base", image.substr(0, sizeof(TScriptRec) * 10));
  // Another process keeps appending the collection's records, then garbage, while we load.
  pid_t writer = ::fork();
  if (writer == 0) {
    int fd = ::open("file.base", O_WRONLY | O_APPEND);
    for (size_t off = sizeof(TScriptRec) * 10; off < image.size(); off += 4096)
      if (::write(fd, image.data() + off, std::min<size_t>(4096, image.size() - off)) < 0) break;
    const std::string junk(65536, 'j');
    for (int i = 0; i < 2000; ++i)
      if (::write(fd, junk.data(), junk.size()) < 0) break;
    ::_exit(0);
  }
  ChildOptions opt;
  opt.timeoutMs = 5000;
  const ChildResult r = RunChild({"load", std::to_string(kOld)}, opt);
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  EXPECT_EQ(r.exitCode, 0);
  // Whatever had arrived when it was read, in whole records of the collection, the rest empty.
  int records = -1;
  char rest[16] = {};
  ASSERT_EQ(std::sscanf(r.out.c_str(), "records=%d rest=%15s", &records, rest), 2) << r.out;
  EXPECT_GE(records, 10);
  EXPECT_STREQ(rest, "zero");
  RecordCase("load-faults", "file_growing_while_read", !HasFailure());
}

}  // namespace
