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
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "../support/RequireRoot.h"
#include "../support/TestFiles.h"
#include "../support/TestUsers.h"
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
  if (const char* file = std::getenv("FAVSCRIPTS_SUMMARY"))
    std::ofstream(file, std::ios::app) << entry << "\n";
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
  std::vector<std::string> env;      // extra "NAME=value"
  std::function<void()> beforeExec;  // runs in the child (drop privileges, set limits)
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
    const int s = StrayFiles(dir.path());
    strays += s;
    const ChildResult start = RunChild({"load", std::to_string(now == newImage ? kNew : kOld)});
    if (start.out != "records=300 rest=zero\n") ++badStarts;
    for (auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename() != "file.base") fs::remove(e.path());
  }
  Summary("kill-during-save: " + std::to_string(runs) + " runs (" + std::to_string(killed) +
          " killed mid-way), " + std::to_string(damaged) + " damaged, " + std::to_string(oldKept) +
          " old kept, " + std::to_string(newWhole) + " new whole, " + std::to_string(strays) +
          " stray files, " + std::to_string(badStarts) + " bad starts");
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
  bool newFileWhole;   // the failure comes after the replace
  bool saves = false;  // not a failure at all: SaveBase returns true
};

class WriteFault : public ::testing::TestWithParam<WriteCase> {};

// Each save meets one fault and reports it, with the old file intact (or, where the fault comes
// after the replace or is none, the new one whole); the program's own save, as it starts.
TEST_P(WriteFault, SaveReportsItsResultAndTheOldFileIsIntact) {
  const WriteCase& c = GetParam();
  if (c.needsRoot) REQUIRE_ROOT();
  WorkFolder dir;
  const std::string oldImage = faults::PatternImage(kOld);
  WriteFile("file.base", oldImage);
  ::chmod("file.base", 0666);
  ChildOptions opt = c.setup(dir.path());
  const ChildResult r = RunChild({"save", std::to_string(kNew)}, opt);
  SetAttr(dir.path(), "-i");
  SetAttr(dir.path() / "file.base", "-i");
  SetAttr(dir.path() / "file.base", "-a");
  ::chmod(dir.path().c_str(), 0777);
  if (c.saves) {
    EXPECT_EQ(r.exitCode, 0) << "the save worked: SaveBase must say so";
  } else {
    EXPECT_EQ(r.exitCode, 1) << "SaveBase must return false, so that the editor shows \"ERROR!\"";
  }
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
       o.beforeExec = [] {  // the limit alone, its signal as the system sets it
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
    {"named_new_file_io_error_at_write", false, [](const fs::path&) { return Shim("notmpfile,write:10"); },
     false},
    {"named_new_file_io_error_at_sync", false, [](const fs::path&) { return Shim("notmpfile,fdatasync"); },
     false},
    {"named_new_file_io_error_at_replace", false, [](const fs::path&) { return Shim("notmpfile,rename"); },
     false},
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
    // A folder that takes no new file: the file itself is written.
    {"unprivileged_user_0555_folder", true,
     [](const fs::path& d) {
       ::chmod(d.c_str(), 0555);
       return AsUser(kNobody, kNoGroup);
     },
     true, true},
    // A folder that may be written and entered but not read: the save works, and says so.
    {"folder_written_but_not_read_0300", true,
     [](const fs::path& d) {
       ::chown(d.c_str(), kNobody, kNoGroup);
       ::chown((d / "file.base").c_str(), kNobody, kNoGroup);
       ::chmod(d.c_str(), 0300);
       return AsUser(kNobody, kNoGroup);
     },
     true, true},
};

INSTANTIATE_TEST_SUITE_P(Stages, WriteFault, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SaveWithoutUnnamedFiles, ReplacesTheFileAndLeavesNothingBehind) {
  WorkFolder dir;
  WriteFile("file.base", faults::PatternImage(kOld));
  EXPECT_EQ(RunChild({"save", std::to_string(kNew)}, Shim("notmpfile")).exitCode, 0);
  EXPECT_TRUE(ReadFile("file.base") == faults::PatternImage(kNew));
  EXPECT_EQ(StrayFiles(dir.path()), 0);
}

// Full disk, read-only mounts and no /proc: in a private mount namespace, so that nothing is
// left mounted behind the test.
struct MountCase {
  const char* name;
  const char* tmpfsOptions;  // a tmpfs on "mnt" holding the old file, or none (nullptr)
  bool remountReadOnly;
  bool hideProc;  // an empty tmpfs over /proc, as in a minimal container
  bool saves;
  bool bindFile = false;  // another file bind-mounted over the old one: no rename onto it
};

class MountFault : public ::testing::TestWithParam<MountCase> {};

TEST_P(MountFault, SaveReportsItsResultAndTheOldFileIsIntact) {
  REQUIRE_ROOT();
  const MountCase c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's runtime reads /proc at start-up; the shipped build runs this case.
  if (c.hideProc) GTEST_SKIP() << "sanitized children need /proc";
#endif
  WorkFolder dir;
  fs::create_directory("mnt");
  const std::string oldImage = faults::PatternImage(kOld);
  const int result = InChild([&] {
    if (::unshare(CLONE_NEWNS) != 0) return 90;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 91;
    if (c.tmpfsOptions != nullptr && ::mount("favscripts-test", "mnt", "tmpfs", 0, c.tmpfsOptions) != 0)
      return 92;
    WriteFile("mnt/file.base", oldImage);
    if (c.remountReadOnly && ::mount(nullptr, "mnt", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      return 93;
    if (c.hideProc && ::mount("favscripts-noproc", "/proc", "tmpfs", 0, "size=1m") != 0) return 95;
    if (c.bindFile) {
      WriteFile("bound", oldImage);
      if (::mount("bound", "mnt/file.base", nullptr, MS_BIND, nullptr) != 0) return 96;
    }
    if (::chdir("mnt") != 0) return 94;
    const ChildResult r = RunChild({"save", std::to_string(kNew)});
    if (r.exitCode != (c.saves ? 0 : 1)) return 10;  // SaveBase must report what happened
    if (ReadFile("file.base") != (c.saves ? faults::PatternImage(kNew) : oldImage)) return 11;
    if (StrayFiles(".") != 0) return 12;
    return 0;
  });
  EXPECT_EQ(result, 0) << "10: wrong result reported, 11: file damaged, 12: stray file, 9x: set-up";
  RecordCase("write-faults", c.name, !HasFailure());
}

INSTANTIATE_TEST_SUITE_P(Mounts, MountFault,
                         ::testing::Values(MountCase{"full_disk", "size=6m", false, false, false},
                                           MountCase{"read_only_mount", "size=8m", true, false, false},
                                           MountCase{"no_proc_mounted", nullptr, false, true, true},
                                           // Saved into the file itself.
                                           MountCase{"file_bind_mounted_over_the_name", nullptr, false, false,
                                                     true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A save killed between naming its new file and the rename leaves that file behind; the next
// save removes it, and never the file of a save still running.
TEST(KillDuringSave, BetweenNamingAndRenameLeavesNothingForLong) {
  WorkFolder dir;
  for (const char* mode : {"stallrename", "notmpfile,stallrename"}) {
    SCOPED_TRACE(mode);
    WriteFile("file.base", faults::PatternImage(kOld));
    // Two saves caught at that moment: one killed, one still running.
    pid_t caught[2];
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
    ASSERT_EQ(StrayFiles(dir.path()), 2);
    EXPECT_EQ(RunChild({"save", std::to_string(kNew)}).exitCode, 0);
    EXPECT_TRUE(ReadFile("file.base") == faults::PatternImage(kNew));
    EXPECT_EQ(StrayFiles(dir.path()), 1) << "the killed save's file must go, the running one's stay";
    ::kill(caught[1], SIGKILL);
    ::waitpid(caught[1], nullptr, 0);
    EXPECT_EQ(RunChild({"save", std::to_string(kNew)}).exitCode, 0);
    EXPECT_EQ(StrayFiles(dir.path()), 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Saves in shared folders: who saves, the folder, the file, links, ACLs and attributes

// A owns the file and belongs to its group, B belongs to the group, C does not.
enum class Who { kRoot, kA, kB, kC };
// file.base is the file, A's link to A's file elsewhere, or C's link to it.
enum class Link { kNone, kOwn, kPlanted };
enum class Outcome { kReplaced, kInPlace, kInPlaceUnsynced, kRefused };

struct SaveSituation {
  const char* name;
  Who saver;
  Who folderOwner;
  mode_t folderMode;  // the folder's group is the file's
  mode_t fileMode;
  Link link;
  bool aclAndXattr;   // "u:C:r" and user.note on the file
  const char* fault;  // for the shim, or nullptr
  Outcome expect;
  Who ownerAfter;
  bool ownerSavesNext = false;
};

class SharedFolderSave : public ::testing::TestWithParam<SaveSituation> {
 protected:
  static void SetUpTestSuite() {
    if (::geteuid() != 0) return;
    accounts_ = new TestAccounts;
    made_ = accounts_->Make({true, true, false});
  }
  static void TearDownTestSuite() {
    delete accounts_;
    accounts_ = nullptr;
  }
  static const TestAccount& Account(Who w) {
    static const TestAccount root{"root", 0, 0};
    return w == Who::kRoot ? root : accounts_->user(static_cast<size_t>(w) - 1);
  }
  static inline TestAccounts* accounts_ = nullptr;
  static inline bool made_ = false;
};

// While alive, the kernel refuses to follow a link in a sticky world-writable folder for anyone
// but the link's owner (or the folder's), as Debian sets it; the setting is restored after.
class ProtectedSymlinks {
 public:
  ProtectedSymlinks() {
    std::ifstream(kSetting) >> old_;  // a file of no size: read as a stream
    WriteFile(kSetting, "1");
  }
  ~ProtectedSymlinks() { WriteFile(kSetting, std::to_string(old_)); }

 private:
  static constexpr const char* kSetting = "/proc/sys/fs/protected_symlinks";
  int old_ = 0;
};

std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The program saves as the user given, in the folder given; afterwards the file holds the old
// or the new collection as expected, in a new file or the same one, and whoever could use it
// before still can: its group, mode, ACL and attributes are kept.
TEST_P(SharedFolderSave, KeepsTheFileUsableAndReportsTheResult) {
  REQUIRE_ROOT();
  ASSERT_TRUE(made_) << "could not make the test's users";
  const SaveSituation& c = GetParam();
  WorkFolder dir;
  const gid_t group = accounts_->group();
  const TestAccount& a = Account(Who::kA);
  const std::string oldImage = faults::PatternImage(kOld);
  fs::create_directory("shared");
  fs::create_directory("home");
  ASSERT_EQ(::chown("home", a.uid, group), 0);
  ::chmod("home", 0755);
  const fs::path file = dir.path() / (c.link == Link::kNone ? "shared/file.base" : "home/notes");
  WriteFile(file, oldImage);
  ASSERT_EQ(::chown(file.c_str(), a.uid, group), 0);
  ::chmod(file.c_str(), c.fileMode);
  if (c.link != Link::kNone) {
    fs::create_symlink(file, "shared/file.base");
    ASSERT_EQ(::lchown("shared/file.base", Account(c.link == Link::kOwn ? Who::kA : Who::kC).uid, group), 0);
  }
  ASSERT_EQ(::chown("shared", Account(c.folderOwner).uid, group), 0);
  ::chmod("shared", c.folderMode);
  const std::string quoted = "'" + file.string() + "'";
  if (c.aclAndXattr) {
    ASSERT_EQ(std::system(("setfacl -m u:" + Account(Who::kC).name + ":r " + quoted).c_str()), 0);
    ASSERT_EQ(std::system(("setfattr -n user.note -v kept " + quoted).c_str()), 0);
  }
  struct stat before;
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  std::optional<ProtectedSymlinks> protectedLinks;
  if (c.link == Link::kPlanted) protectedLinks.emplace();

  auto saveAs = [&](Who who, int pattern) {
    ChildOptions opt = c.fault != nullptr ? WithShim(c.fault) : ChildOptions{};
    const TestAccount& user = Account(who);
    const std::string folder = (dir.path() / "shared").string();
    opt.beforeExec = [&] {
      if (::chdir(folder.c_str()) != 0) ::_exit(97);
      if (who != Who::kRoot && !BecomeUser(user)) ::_exit(98);
    };
    return RunChild({"save", std::to_string(pattern)}, opt).exitCode;
  };
  const bool reports = c.expect == Outcome::kReplaced || c.expect == Outcome::kInPlace;
  EXPECT_EQ(saveAs(c.saver, kNew), reports ? 0 : 1) << "SaveBase must report what happened";
  EXPECT_TRUE(ReadFile(file) == (c.expect == Outcome::kRefused ? oldImage : faults::PatternImage(kNew)))
      << "the file must hold the " << (c.expect == Outcome::kRefused ? "old" : "new") << " collection";
  struct stat after;
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  if (c.expect == Outcome::kReplaced) {
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file should have replaced it";
  } else {
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file itself should have been kept";
  }
  EXPECT_EQ(after.st_uid, Account(c.ownerAfter).uid);
  EXPECT_EQ(after.st_gid, group) << "the file's group must be kept";
  EXPECT_EQ(after.st_mode & 07777, c.fileMode);
  if (c.aclAndXattr) {
    EXPECT_NE(
        CommandOutput("getfacl -c " + quoted + " 2>/dev/null").find("user:" + Account(Who::kC).name + ":r--"),
        std::string::npos)
        << "the ACL entry is gone";
    EXPECT_EQ(CommandOutput("getfattr --only-values -n user.note " + quoted + " 2>/dev/null"), "kept");
  }
  if (c.link != Link::kNone) {
    EXPECT_TRUE(fs::is_symlink("shared/file.base")) << "the link must stay a link";
  }
  int strays = 0;
  for (const char* folder : {"shared", "home"})
    for (auto& e : fs::directory_iterator(folder))
      strays += e.path().filename() != "file.base" && e.path().filename() != "notes";
  EXPECT_EQ(strays, 0);
  if (c.ownerSavesNext) {
    EXPECT_EQ(saveAs(Who::kA, 3), 0) << "the owner's next save must work";
    EXPECT_TRUE(ReadFile(file) == faults::PatternImage(3));
  }
  ::chmod("shared", 0777);
  RecordCase("shared-folders", c.name, !HasFailure());
}

using enum Who;
using enum Link;
using enum Outcome;

// clang-format off
const SaveSituation kSaveSituations[] = {
    // name                             saver   folder  mode    file   link       acl     fault             expect             owner after, owner saves next
    {"group_member_saves_shared_file",  kB,     kRoot,  0775,   0664,  kNone,     true,   nullptr,          kReplaced,         kB,  true},
    {"owner_saves_file_with_acl",       kA,     kRoot,  0775,   0660,  kNone,     true,   nullptr,          kReplaced,         kA},
    {"root_saves_users_file",           kRoot,  kRoot,  0775,   0640,  kNone,     true,   nullptr,          kReplaced,         kA},
    // The new file could not have the file's group: written in place instead.
    {"outsider_cannot_keep_the_group",  kC,     kRoot,  0777,   0666,  kNone,     false,  nullptr,          kInPlace,          kA},
    {"own_file_in_roots_folder",        kA,     kRoot,  0755,   0644,  kNone,     false,  nullptr,          kInPlace,          kA},
    {"others_file_in_sticky_folder",    kB,     kRoot,  01777,  0664,  kNone,     false,  nullptr,          kInPlace,          kA},
    {"file_mounted_over_the_name",      kA,     kA,     0755,   0644,  kNone,     false,  "rename:EBUSY",   kInPlace,          kA},
    {"in_place_sync_fails",             kA,     kRoot,  0755,   0644,  kNone,     false,  "fdatasync",      kInPlaceUnsynced,  kA},
    {"link_planted_in_sticky_folder",   kA,     kRoot,  01777,  0644,  kPlanted,  false,  nullptr,          kRefused,          kA},
    {"own_link",                        kA,     kA,     0755,   0644,  kOwn,      true,   nullptr,          kReplaced,         kA},
    {"own_link_in_sticky_folder",       kA,     kRoot,  01777,  0644,  kOwn,      false,  nullptr,          kReplaced,         kA},
    // File systems without permission bits or folder syncs; 0600 is the mode the new file is made with.
    {"no_permission_bits_enosys",       kA,     kA,     0755,   0600,  kNone,     false,  "fchmod:ENOSYS",  kReplaced,         kA},
    {"no_permission_bits_eperm",        kA,     kA,     0755,   0600,  kNone,     false,  "fchmod:EPERM",   kReplaced,         kA},
    {"folder_sync_einval",              kA,     kA,     0755,   0644,  kNone,     false,  "fsync:EINVAL",   kReplaced,         kA},
    {"folder_sync_enotsup",             kA,     kA,     0755,   0644,  kNone,     false,  "fsync:ENOTSUP",  kReplaced,         kA},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Situations, SharedFolderSave, ::testing::ValuesIn(kSaveSituations),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Loads under faults

struct LoadCase {
  const char* name;
  bool needsRoot;
  std::function<ChildOptions(const fs::path& dir)> setup;
  std::string expect;
  bool saves;  // the save that follows may replace the file (else it refuses, file untouched)
};

class LoadFault : public ::testing::TestWithParam<LoadCase> {};

// The program starts on the file (no hang, no crash, whole records or nothing), then saves: a
// base that is there but could not be read whole is never replaced by what little was read.
TEST_P(LoadFault, WholeRecordsOrNothingAndNoSaveOverAnUnreadBase) {
  const LoadCase& c = GetParam();
  if (c.needsRoot) REQUIRE_ROOT();
  WorkFolder dir;
  ChildOptions opt = c.setup(dir.path());
  opt.timeoutMs = 5000;
  const bool regular = fs::is_regular_file(fs::symlink_status("file.base"));
  const std::string before = regular ? ReadFile("file.base") : std::string();
  const ChildResult r = RunChild({"loadsave", std::to_string(kOld)}, opt);
  EXPECT_EQ(r.out, c.expect);
  EXPECT_EQ(r.exitCode, c.saves ? 0 : 1) << (c.saves ? "the save must work" : "the save must refuse");
  if (c.saves) {
    EXPECT_EQ(fs::file_size("file.base"), sizeof ScriptTable);
  } else if (regular) {
    EXPECT_TRUE(ReadFile("file.base") == before) << "the base was overwritten";
  }
  RecordCase("load-faults", c.name, !HasFailure());
}

const std::string kRec = std::to_string(sizeof(TScriptRec));

const LoadCase kLoadCases[] = {
    {"io_error_part_way", false,
     [](const fs::path&) {
       WriteFile("file.base", faults::PatternImage(kOld));
       return Shim("read:" + std::to_string(sizeof(TScriptRec) * 5 / 2));  // 2.5 records, then EIO
     },
     "records=2 rest=zero\n", false},
    {"io_error_at_once", false,
     [](const fs::path&) {
       WriteFile("file.base", faults::PatternImage(kOld));
       return Shim("read:0");
     },
     "records=0 rest=zero\n", false},
    {"missing_file", false, [](const fs::path&) { return ChildOptions{}; }, "records=0 rest=zero\n", true},
    {"empty_file", false,
     [](const fs::path&) {
       WriteFile("file.base", "");
       return ChildOptions{};
     },
     "records=0 rest=zero\n", true},
    {"two_and_a_half_records", false,
     [](const fs::path&) {
       WriteFile("file.base", faults::PatternImage(kOld).substr(0, sizeof(TScriptRec) * 5 / 2));
       return ChildOptions{};
     },
     "records=2 rest=zero\n", true},
    {"more_than_300_records", false,
     [](const fs::path&) {
       WriteFile("file.base", faults::PatternImage(kOld) + std::string(sizeof(TScriptRec), 'x'));
       return ChildOptions{};
     },
     "records=300 rest=zero\n", true},
    {"fifo", false,
     [](const fs::path&) {
       ::mkfifo("file.base", 0666);
       return ChildOptions{};
     },
     "records=0 rest=zero\n", false},
    {"directory", false,
     [](const fs::path&) {
       fs::create_directory("file.base");
       return ChildOptions{};
     },
     "records=0 rest=zero\n", false},
    {"symlink_to_dev_zero", false,
     [](const fs::path&) {
       fs::create_symlink("/dev/zero", "file.base");
       return ChildOptions{};
     },
     "records=0 rest=zero\n", false},
    {"dangling_symlink", false,
     [](const fs::path&) {
       fs::create_symlink("nowhere", "file.base");
       return ChildOptions{};
     },
     "records=0 rest=zero\n", false},
    {"symlink_loop", false,
     [](const fs::path&) {
       fs::create_symlink("file.base", "file.base");
       return ChildOptions{};
     },
     "records=0 rest=zero\n", false},
    {"unreadable_file", true,
     [](const fs::path&) {
       WriteFile("file.base", faults::PatternImage(kOld));
       ::chmod("file.base", 0600);  // root's own file, read by "nobody"
       return AsUser(kNobody, kNoGroup);
     },
     "records=0 rest=zero\n", false},
    {"write_only_file_0200", true,
     [](const fs::path&) {
       WriteFile("file.base", faults::PatternImage(kOld));
       ::chown("file.base", kNobody, kNoGroup);
       ::chmod("file.base", 0200);  // "nobody" may write it, not read it
       return AsUser(kNobody, kNoGroup);
     },
     "records=0 rest=zero\n", false},
};

INSTANTIATE_TEST_SUITE_P(Files, LoadFault, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadWhileGrowing, ReadsAtMost300RecordsAndEnds) {
  WorkFolder dir;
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
