// The programming system's path and its start: what path.txt holds, what "Run" starts then (the
// program, its arguments, what it inherits), and where "Путь проги" writes.
#include "../support/Run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/RequireRoot.h"
#include "../support/TestFiles.h"
#include "../support/TestUsers.h"
#include "../support/WorkFolderTest.h"
#include "forms/ProgramPath.h"
#include "platform/process.h"
#include "store/PathFile.h"

extern char** environ;

namespace {

using namespace testfiles;
using Words = std::vector<std::string>;

// What a copy of the marker program was started with, once it has said so.
struct Started {
  Words argv;
  std::multiset<std::string> environment;
  pid_t pid = 0;
  std::string blockedSignals;  // as /proc/<pid>/status writes them
  std::string descriptors;     // "0,1,2"
};

std::optional<Started> WaitForStart(const fs::path& program) {
  const fs::path report = program.string() + ".ran";
  for (int i = 0; i < 150 && !fs::exists(report); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!fs::exists(report)) return std::nullopt;
  const std::string text = ReadFile(report);
  const std::size_t eol = text.find('\n');
  Started started;
  int argc = 0, envc = 0;
  std::istringstream(text.substr(0, eol)) >> argc >> envc >> started.pid >> started.blockedSignals >>
      started.descriptors;
  for (std::size_t at = eol + 1; at < text.size();) {
    const std::size_t end = text.find('\0', at);
    std::string entry = text.substr(at, end - at);
    if (static_cast<int>(started.argv.size()) < argc)
      started.argv.push_back(std::move(entry));
    else
      started.environment.insert(std::move(entry));
    at = end + 1;
  }
  return started;
}

std::multiset<std::string> OurEnvironment() {
  std::multiset<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) entries.insert(*e);
  return entries;
}

std::vector<fs::path> Reports() {
  std::vector<fs::path> found;
  for (const auto& e : fs::recursive_directory_iterator("."))
    if (e.path().extension() == ".ran") found.push_back(e.path());
  return found;
}

void Marker(const fs::path& path) {
  fs::copy_file(MARKER_PROGRAM, path);
  fs::permissions(path, fs::perms(0755));
}

struct RunCase {
  const char* label;
  std::string pathFile;  // path.txt as found at start-up; $DIR is the working folder
  RunResult result;
  const char* program;  // which marker ran, from the working folder (when started)
  Words argv;           // what it was started with; $DIR as above
  friend void PrintTo(const RunCase& c, std::ostream* os) { *os << c.label; }
};

class RunFromPathFile : public WorkFolderTest, public ::testing::WithParamInterface<RunCase> {
 protected:
  std::string oldPath_ = std::getenv("PATH");
  void SetUp() override {
    fs::permissions(dir(), fs::perms(0755));  // a folder only its owner may change names in
    for (const char* folder : {"tools", "bin", "bin2", "-opts", "my tools", "folder", "bin/dirtool"})
      fs::create_directories(folder);
    // A "favtool" in the working folder too: a bare name is the one along PATH, as a shell finds
    // it; "favlocal" and "-dash" are in the working folder only. "my" is a decoy both here and
    // along PATH for a line that goes through "my tools".
    for (const char* name :
         {"ide", "-dash", "-opts/ide", "tools/the ide", "tools/the", "bin/favtool", "favtool", "favlocal",
          "my", "bin/my", "my tools/ide", "bin2/plaintool", "bin2/dirtool"})
      Marker(name);
    for (const char* name : {"plain", "bin/plaintool"}) {
      Marker(name);
      fs::permissions(name, fs::perms(0644));
    }
    // Folders others may add files to, sticky or not, each with a "the" of the user's.
    for (const auto& [folder, mode] : {std::pair{"open", 0777}, {"sticky", 01777}}) {
      fs::create_directory(folder);
      Marker(std::string(folder) + "/the");
      fs::permissions(folder, fs::perms(mode));
    }
    WriteFile("noshebang", "touch ran-noshebang\n");
    fs::permissions("noshebang", fs::perms(0755));
    // A bare name is looked for along PATH.
    const std::string path = (dir() / "bin").string() + ":" + (dir() / "bin2").string() + ":" + oldPath_;
    ::setenv("PATH", path.c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", oldPath_.c_str(), 1); }
  std::string Here(std::string text) const {
    for (std::size_t at; (at = text.find("$DIR")) != std::string::npos;) text.replace(at, 4, dir().string());
    return text;
  }
};

TEST_P(RunFromPathFile, StartsTheProgramTheLineNamesWithItsArguments) {
  const RunCase& c = GetParam();
  WriteFile("path.txt", Here(c.pathFile));
  forms::ReadProgramPath();
  EXPECT_EQ(RunSucceeds(), c.result != RunResult::Failed);
  if (c.result == RunResult::Started) {
    const std::optional<Started> started = WaitForStart(c.program);
    ASSERT_TRUE(started) << c.program << " did not run";
    Words argv;
    for (const std::string& word : c.argv) argv.push_back(Here(word));
    EXPECT_EQ(started->argv, argv);
    // Exactly what we have: nothing added, nothing taken away.
    EXPECT_EQ(started->environment, OurEnvironment());
    EXPECT_EQ(Reports(), std::vector<fs::path>{fs::path(".") / (std::string(c.program) + ".ran")});
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Reports(), std::vector<fs::path>{});
    EXPECT_FALSE(fs::exists("ran-noshebang"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunFromPathFile,
    ::testing::Values(
        RunCase{"absolute_path", "$DIR/ide\r\n", RunResult::Started, "ide", {"$DIR/ide"}},
        RunCase{"second_line_ignored", "$DIR/ide\r\n$DIR/-dash\r\n", RunResult::Started, "ide", {"$DIR/ide"}},
        RunCase{"whole_line_naming_a_file_has_no_arguments",
                "$DIR/tools/the ide\r\n",
                RunResult::Started,
                "tools/the ide",
                {"$DIR/tools/the ide"}},
        RunCase{"relative_path_from_the_working_folder", "./ide", RunResult::Started, "ide", {"./ide"}},
        RunCase{"relative_path_with_arguments",
                "tools/the -x",
                RunResult::Started,
                "tools/the",
                {"tools/the", "-x"}},
        RunCase{"relative_path_that_looks_like_an_option",
                "-opts/ide\n",
                RunResult::Started,
                "-opts/ide",
                {"./-opts/ide"}},
        RunCase{"arguments",
                "$DIR/ide -Mobjfpc  --x=1 \r\n",
                RunResult::Started,
                "ide",
                {"$DIR/ide", "-Mobjfpc", "--x=1"}},
        RunCase{"unquoted_path_with_blanks_is_the_longest_program",
                "$DIR/tools/the ide -x",
                RunResult::Started,
                "tools/the ide",
                {"$DIR/tools/the ide", "-x"}},
        RunCase{"shorter_program_when_the_longer_is_none",
                "$DIR/tools/the idea",
                RunResult::Started,
                "tools/the",
                {"$DIR/tools/the", "idea"}},
        RunCase{"double_quoted_program",
                R"("$DIR/tools/the ide" 'a b' "c\"d" e\ f)",
                RunResult::Started,
                "tools/the ide",
                {"$DIR/tools/the ide", "a b", "c\"d", "e f"}},
        RunCase{"single_quoted_program",
                "'$DIR/tools/the ide' x",
                RunResult::Started,
                "tools/the ide",
                {"$DIR/tools/the ide", "x"}},
        RunCase{"nothing_is_expanded_or_run",
                "$DIR/ide $HOME `touch ran-noshebang` * ; x",
                RunResult::Started,
                "ide",
                {"$DIR/ide", "$HOME", "`touch", "ran-noshebang`", "*", ";", "x"}},
        RunCase{"bare_name_along_path",
                "favtool -v",
                RunResult::Started,
                "bin/favtool",
                {"$DIR/bin/favtool", "-v"}},
        RunCase{"bare_name_alone_along_path",
                "favtool\r\n",
                RunResult::Started,
                "bin/favtool",
                {"$DIR/bin/favtool"}},
        RunCase{"path_search_passes_a_file_it_may_not_run",
                "plaintool -v",
                RunResult::Started,
                "bin2/plaintool",
                {"$DIR/bin2/plaintool", "-v"}},
        RunCase{"path_search_passes_a_folder",
                "dirtool",
                RunResult::Started,
                "bin2/dirtool",
                {"$DIR/bin2/dirtool"}},
        RunCase{"program_in_a_folder_with_a_blank",
                "$DIR/my tools/ide -x",
                RunResult::Started,
                "my tools/ide",
                {"$DIR/my tools/ide", "-x"}},
        // A program shorter than the line, where another user may have put it, is no program of
        // the user's; named by the whole line, it is the one the user chose.
        RunCase{"shorter_program_in_a_folder_others_may_write",
                "$DIR/open/the ide -x",
                RunResult::Failed,
                "",
                {}},
        RunCase{"shorter_program_in_a_sticky_folder_others_may_write",
                "$DIR/sticky/the -x",
                RunResult::Failed,
                "",
                {}},
        RunCase{"whole_line_in_a_folder_others_may_write",
                "$DIR/open/the",
                RunResult::Started,
                "open/the",
                {"$DIR/open/the"}},
        RunCase{"bare_name_in_the_working_folder_only", "favlocal\r\n", RunResult::Failed, "", {}},
        RunCase{
            "bare_name_in_the_working_folder_only_with_arguments", "favlocal -x", RunResult::Failed, "", {}},
        RunCase{"bare_name_that_looks_like_an_option", "-dash\n", RunResult::Failed, "", {}},
        // The line goes through "my tools": a program in it or none, never "my" with "tools/…" for
        // its arguments.
        RunCase{"missing_program_in_a_folder_with_a_blank",
                "$DIR/my tools/missing -x",
                RunResult::Failed,
                "",
                {}},
        RunCase{"missing_program_in_a_folder_with_a_blank_alone",
                "$DIR/my tools/missing",
                RunResult::Failed,
                "",
                {}},
        RunCase{"relative_missing_program_in_a_folder_with_a_blank",
                "my tools/missing -x",
                RunResult::Failed,
                "",
                {}},
        RunCase{"folder_with_a_blank_named_whole", "$DIR/my tools -x", RunResult::Failed, "", {}},
        RunCase{
            "blanks_around_the_command", "  \t$DIR/ide -x  ", RunResult::Started, "ide", {"$DIR/ide", "-x"}},
        RunCase{"empty_path_starts_nothing_and_is_no_error", "", RunResult::NothingToStart, "", {}},
        RunCase{"blanks_only_start_nothing", " \t ", RunResult::NothingToStart, "", {}},
        RunCase{"first_line_longer_than_any_path_is_none",
                "$DIR/ide" + std::string(70000, '/') + "\r\n",
                RunResult::NothingToStart,
                "",
                {}},
        RunCase{"missing_file", "$DIR/gone\r\n", RunResult::Failed, "", {}},
        RunCase{"missing_file_with_arguments", "$DIR/gone -x\r\n", RunResult::Failed, "", {}},
        RunCase{"bare_name_nowhere", "no-such-favtool -x", RunResult::Failed, "", {}},
        RunCase{"folder", "$DIR/folder\r\n", RunResult::Failed, "", {}},
        RunCase{"no_execute_bit", "$DIR/plain\r\n", RunResult::Failed, "", {}},
        RunCase{"no_execute_bit_with_arguments", "$DIR/plain -x\r\n", RunResult::Failed, "", {}},
        RunCase{"script_the_system_cannot_start", "$DIR/noshebang\r\n", RunResult::Failed, "", {}},
        RunCase{"unclosed_quote", "$DIR/ide 'open", RunResult::Failed, "", {}},
        RunCase{"quoted_program_that_is_none", R"("$DIR/tools" the ide)", RunResult::Failed, "", {}},
        RunCase{"nul_byte_names_no_file", std::string("$DIR/ide\0-dash\r\n", 16), RunResult::Failed, "", {}},
        RunCase{
            "nul_byte_in_an_argument", std::string("$DIR/ide a\0junk\r\n", 17), RunResult::Failed, "", {}}),
    [](const auto& info) { return std::string(info.param.label); });

// Refuses close_range to this process and its children from now on, as a kernel before 5.11
// refuses marking all descriptors at once.
bool RefuseCloseRange() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close_range, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

struct DetachedCase {
  const char* label;
  bool closeRangeRefused;
  friend void PrintTo(const DetachedCase& c, std::ostream* os) { *os << c.label; }
};

class RunStartsDetached : public ::testing::TestWithParam<DetachedCase> {};

// The started program runs on its own: "Run" is over while it still runs, and it gets nothing of
// ours it did not ask for: no descriptor but the standard three (even one some library left
// without close-on-exec), no signal blocked (whatever the thread that starts it blocks).
TEST_P(RunStartsDetached, TheProgramRunsOnWithNoDescriptorOrBlockedSignalOfOurs) {
  WorkFolder dir;
  fs::permissions(dir.path(),
                  fs::perms(0755));  // "ide" is shorter than the line: none but us may put it there
  Marker("ide");
  std::string standard;
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) != -1) standard += (standard.empty() ? "" : ",") + std::to_string(fd);
  forms::ProgramPath = (dir.path() / "ide").string() + " --stay";

  // "Run" in a child of ours, which may take away what the kernel offers.
  const auto before = std::chrono::steady_clock::now();
  const pid_t runner = ::fork();
  if (runner == 0) {
    if (GetParam().closeRangeRefused && !RefuseCloseRange()) ::_exit(3);
    ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC, as a careless library opens
    int leakedPipe[2];
    if (::pipe(leakedPipe) != 0) ::_exit(4);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : {SIGINT, SIGTERM, SIGUSR1, SIGCHLD}) sigaddset(&blocked, signal);
    ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    ::_exit(RunSucceeds() ? 0 : 1);
  }
  ASSERT_GT(runner, 0);
  int status = 0;
  ::waitpid(runner, &status, 0);
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  // A start takes milliseconds; the program stays 30 s. Generous, so that a busy machine passes.
  EXPECT_LT(took, std::chrono::seconds(10));
  const std::optional<Started> started = WaitForStart("ide");
  ASSERT_TRUE(started) << "ide did not run";
  EXPECT_EQ(started->descriptors, standard);
  EXPECT_EQ(started->blockedSignals, "0000000000000000");
  const std::string stat = ReadFile("/proc/" + std::to_string(started->pid) + "/stat");
  EXPECT_TRUE(!stat.empty() && stat[stat.rfind(')') + 2] != 'Z') << "the program is no longer running";
  ::kill(started->pid, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunStartsDetached,
                         ::testing::Values(DetachedCase{"descriptors_marked_at_once", false},
                                           DetachedCase{"descriptors_marked_one_by_one", true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ChooseProgramPath, WritesPathTxtBesideTheProgramAndRunStartsIt) {
  WorkFolder dir;
  Marker("ide");
  const std::string file = FolderWithSeparator(platform::ExecutablePath()) + kPathFileName;
  fs::remove(file);
  const std::u16string chosen = fs::absolute("ide").u16string();
  bool failed = false;
  forms::Starter starter([&] { failed = true; }, forms::Starter::Execution::Inline);
  starter.ChooseProgramPath(chosen);
  EXPECT_FALSE(failed);
  EXPECT_EQ(ReadFile(file), fs::absolute("ide").string() + "\r\n");
  starter.Run();
  EXPECT_FALSE(failed);
  EXPECT_TRUE(WaitForStart("ide"));
  fs::remove(file);
  fs::create_directory(file);  // something in the way that is no file
  starter.ChooseProgramPath(chosen);
  EXPECT_TRUE(failed);
  fs::remove(file);
}

// Where /proc is missing the program finds its folder from the name it was started by; where
// that leads nowhere, "Путь проги" refuses rather than write into the working folder.
struct NoProcCase {
  const char* label;
  const char* argv0;  // $PROBE: the probe's full path; started in a folder beside the probe's
  const char* path;   // PATH; $BIN: the probe's folder
  bool known;
  friend void PrintTo(const NoProcCase& c, std::ostream* os) { *os << c.label; }
};

class ProgramFolderWithoutProc : public ::testing::TestWithParam<NoProcCase> {};

TEST_P(ProgramFolderWithoutProc, IsFoundFromTheStartNameOrRefused) {
  REQUIRE_ROOT();
  const NoProcCase& c = GetParam();
  WorkFolder dir;
  fs::create_directory("bin");
  fs::create_directory("elsewhere");
  const fs::path probe = dir.path() / "bin" / "probe";
  fs::copy_file(PROGRAM_FOLDER_PROBE, probe);
  fs::permissions(probe, fs::perms(0755));
  const auto expand = [&](std::string text) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"$PROBE", probe.string()},
                                     {"$BIN", (dir.path() / "bin").string()}})
      for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
  };
  const std::string argv0 = expand(c.argv0), path = expand(c.path);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A private mount table with nothing at /proc.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0 ||
        ::chdir((dir.path() / "elsewhere").c_str()) != 0)
      ::_exit(99);
    ::dup2(out[1], 1);
    ::setenv("PATH", path.c_str(), 1);
    // Started by its file, with argv[0] as a shell would give it.
    char* const argv[] = {const_cast<char*>(argv0.c_str()), nullptr};
    ::execv(probe.c_str(), argv);
    ::_exit(98);
  }
  ::close(out[1]);
  std::string printed;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
    printed.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  if (c.known) {
    EXPECT_EQ(printed, probe.string() + "\nwritten\n");
    EXPECT_EQ(ReadFile(dir.path() / "bin" / "path.txt"), "/bin/sh\r\n");
  } else {
    EXPECT_EQ(printed, "\nrefused\n");
    EXPECT_FALSE(fs::exists(dir.path() / "bin" / "path.txt"));
  }
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere" / "path.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramFolderWithoutProc,
    ::testing::Values(NoProcCase{"full_path", "$PROBE", "/usr/bin:/bin", true},
                      NoProcCase{"relative_path", "../bin/probe", "/usr/bin:/bin", true},
                      NoProcCase{"bare_name_along_path", "probe", "/usr/bin:$BIN:/bin", true},
                      NoProcCase{"bare_name_not_on_path", "probe", "/usr/bin:/bin", false},
                      NoProcCase{"name_leading_nowhere", "/no/such/probe", "/usr/bin:/bin", false}),
    [](const auto& info) { return std::string(info.param.label); });

// A path.txt someone else may have written, or put at its name, is no command of the user's:
// "Run" says "ERROR!" and starts nothing, whatever the line. Each case is a start-up and a "Run"
// by a real user in a folder shared with another, the file and the folder made as the case says.
enum class PathOwner { kUser, kRoot, kOther };
enum class PathGroup { kUsersOwn, kShared };  // the owner's primary group, or one the user shares
// path.txt is the file; the user's own link to it elsewhere; the other user's link to it; or
// another name of it that the other user made (as anyone may where the kernel lets anyone link);
// or the user's own link to the command line of a process of root's (/proc/<pid>/cmdline, root's
// and 0444) that was started with the line for its first argument (as any process started for
// another user by a setuid program or a service reads).
enum class PathName { kFile, kOwnLink, kPlantedLink, kPlantedHardLink, kOwnLinkToAProcessLine };
// The folder path.txt is in: root's and sticky, open to all (as /tmp is), the other user's and
// sticky, root's and open to all without the sticky bit, or root's and writable by a shared group.
enum class PathFolder { kRootsSticky, kOthersSticky, kRootsOpen, kRootsGroupWritable };

// How the user's own group is shared, when it is: it is another user's primary group
// (`useradd -g`), it lists another member, or a second entry with its id lists another member
// (`groupadd -o -g`).
enum class GroupShared { kNot, kOthersPrimary, kListsAnother, kSecondEntryListsAnother };

struct TrustCase {
  const char* label;
  bool privateGroup;  // the user has a group of its own as its primary group (else "users")
  PathOwner owner;
  PathGroup group;
  mode_t mode;
  PathName name = PathName::kFile;
  PathFolder folder = PathFolder::kRootsSticky;
  bool aclForOther = false;  // the file grants the other user writing through an ACL
  bool runs = false;
  GroupShared shared = GroupShared::kNot;
  friend void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.label; }
};

class PathTxtTrust : public ::testing::TestWithParam<TrustCase> {
 protected:
  // P: a user with a group of its own, in the shared group; U: one whose primary group ("users")
  // is shared, in the shared group too; O: the other user.
  static void SetUpTestSuite() {
    if (::geteuid() != 0) return;
    accounts_ = new TestAccounts;
    made_ = accounts_->Make({true, false});
    if (!made_) return;
    const std::string group = ::getgrgid(accounts_->group())->gr_name;
    privateUser_ = "favp" + std::to_string(::getpid());
    made_ = System("useradd -M -U -s /usr/sbin/nologin -G " + group + " " + privateUser_);
  }
  static void TearDownTestSuite() {
    if (!privateUser_.empty()) {
      System("userdel " + privateUser_);
      System("groupdel " + privateUser_);
    }
    delete accounts_;
    accounts_ = nullptr;
  }
  static bool System(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }
  // Shares the private user's group as `how` says until it goes.
  class SharedGroup {
   public:
    explicit SharedGroup(GroupShared how) : how_(how) {
      const std::string tag = std::to_string(::getpid());
      const std::string other = accounts_->user(1).name;
      switch (how) {
        case GroupShared::kNot: ok_ = true; break;
        case GroupShared::kOthersPrimary:
          ok_ = System("useradd -M -N -s /usr/sbin/nologin -g " + privateUser_ + " favq" + tag);
          break;
        case GroupShared::kListsAnother: ok_ = System("gpasswd -a " + other + " " + privateUser_); break;
        case GroupShared::kSecondEntryListsAnother:
          ok_ = System("groupadd -o -g " + std::to_string(PrivateUser().gid) + " favdup" + tag) &&
                System("gpasswd -a " + other + " favdup" + tag);
          break;
      }
    }
    ~SharedGroup() {
      const std::string tag = std::to_string(::getpid());
      if (how_ == GroupShared::kOthersPrimary) System("userdel favq" + tag);
      if (how_ == GroupShared::kListsAnother)
        System("gpasswd -d " + accounts_->user(1).name + " " + privateUser_);
      if (how_ == GroupShared::kSecondEntryListsAnother)
        System("groupdel -f favdup" + tag);  // its id is the user's primary group
    }
    SharedGroup(const SharedGroup&) = delete;
    SharedGroup& operator=(const SharedGroup&) = delete;
    bool ok() const { return ok_; }

   private:
    GroupShared how_;
    bool ok_ = false;
  };
  static TestAccount PrivateUser() {
    const passwd* pw = ::getpwnam(privateUser_.c_str());
    return pw ? TestAccount{privateUser_, pw->pw_uid, pw->pw_gid} : TestAccount{};
  }
  static inline TestAccounts* accounts_ = nullptr;
  static inline bool made_ = false;
  static inline std::string privateUser_;
};

TEST_P(PathTxtTrust, RunStartsOnlyALineNoOneElseMayHaveWrittenOrPutThere) {
  REQUIRE_ROOT();  // to make the users and their files
  ASSERT_TRUE(made_) << "could not make the test's users";
  const TrustCase& c = GetParam();
  const TestAccount user = c.privateGroup ? PrivateUser() : accounts_->user(0);
  const TestAccount& other = accounts_->user(1);
  const TestAccount root{"root", 0, 0};
  const TestAccount& owner = c.owner == PathOwner::kUser ? user : c.owner == PathOwner::kRoot ? root : other;
  const gid_t group = c.group == PathGroup::kShared ? accounts_->group() : owner.gid;
  const SharedGroup shared(c.shared);
  ASSERT_TRUE(shared.ok()) << "could not share the user's group";

  WorkFolder dir;
  // The program and the folder it lies in are root's, so that only path.txt decides.
  fs::create_directory("tools");
  fs::permissions("tools", fs::perms(0755));
  fs::create_directory("shared");
  fs::create_directory("out");
  fs::permissions("out", fs::perms(01777));
  const fs::path out = dir.path() / "out" / "ran";
  WriteFile("tools/ide", "#!/bin/sh\nid -un > '" + out.string() + "'\n");
  fs::permissions("tools/ide", fs::perms(0755));
  // The owner's file, with the mode and group the case gives it, at path.txt or elsewhere.
  const bool elsewhere = c.name != PathName::kFile;
  fs::path file = elsewhere ? "tools/path-file" : "shared/path.txt";
  const std::string line = (dir.path() / "tools/ide").string() + "\r\n";
  const bool processLine = c.name == PathName::kOwnLinkToAProcessLine;
  struct Process {
    pid_t pid = -1;
    ~Process() {
      if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
    }
  } process;
  if (processLine) {
    const std::string argv0 = (dir.path() / "tools/ide").string() + "\n";
    process.pid = ::fork();
    if (process.pid == 0) {
      char* const argv[] = {const_cast<char*>(argv0.c_str()), const_cast<char*>("60"), nullptr};
      ::execv("/bin/sleep", argv);
      ::_exit(127);
    }
    file = "/proc/" + std::to_string(process.pid) + "/cmdline";
    for (int i = 0; i < 150 && ReadFile(file).rfind(argv0, 0) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(ReadFile(file).rfind(argv0, 0), 0u) << "the process did not start";
  } else {
    WriteFile(file, line);
    ASSERT_EQ(::chown(file.c_str(), owner.uid, group), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
  }
  if (c.aclForOther && !System("setfacl -m u:" + other.name + ":rw '" + file.string() + "'"))
    GTEST_SKIP() << "no ACLs on this file system";
  const bool link = c.name == PathName::kOwnLink || c.name == PathName::kPlantedLink || processLine;
  if (link) {
    fs::create_symlink(fs::absolute(file), "shared/path.txt");
    const TestAccount& linker = c.name == PathName::kPlantedLink ? other : user;
    ASSERT_EQ(::lchown("shared/path.txt", linker.uid, linker.gid), 0);
  }
  if (c.name == PathName::kPlantedHardLink) fs::create_hard_link(file, "shared/path.txt");
  const bool othersFolder = c.folder == PathFolder::kOthersSticky;
  ASSERT_EQ(::chown("shared", othersFolder ? other.uid : 0,
                    c.folder == PathFolder::kRootsGroupWritable ? accounts_->group() : 0),
            0);
  const mode_t folderModes[] = {01777, 01777, 0777, 0775};
  ASSERT_EQ(::chmod("shared", folderModes[static_cast<int>(c.folder)]), 0);

  const int result = InChild([&] {
    if (!BecomeUser(user) || ::chdir("shared") != 0) return 99;
    forms::ReadProgramPath();
    return RunSucceeds() ? 0 : 1;
  });
  if (c.runs) {
    EXPECT_EQ(result, 0) << "Run said ERROR!";
    // The shell makes the file before `id` writes into it.
    for (int i = 0; i < 150 && ReadFile(out).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ReadFile(out), user.name + "\n");
  } else {
    EXPECT_EQ(result, 1) << "Run said nothing";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(out)) << "the program ran";
  }
  // The start-up put nothing in the file's place.
  EXPECT_EQ(fs::is_symlink("shared/path.txt"), link);
  if (!processLine) {
    EXPECT_EQ(ReadFile("shared/path.txt"), line);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathTxtTrust,
    ::testing::Values(
        TrustCase{"own", false, PathOwner::kUser, PathGroup::kUsersOwn, 0644, PathName::kFile,
                  PathFolder::kRootsSticky, false, true},
        TrustCase{"roots", false, PathOwner::kRoot, PathGroup::kUsersOwn, 0644, PathName::kFile,
                  PathFolder::kRootsSticky, false, true},
        TrustCase{"own_link_to_own", false, PathOwner::kUser, PathGroup::kUsersOwn, 0600, PathName::kOwnLink,
                  PathFolder::kRootsSticky, false, true},
        TrustCase{"own_umask_002_private_group", true, PathOwner::kUser, PathGroup::kUsersOwn, 0664,
                  PathName::kFile, PathFolder::kRootsSticky, false, true},
        TrustCase{"another_users", false, PathOwner::kOther, PathGroup::kUsersOwn, 0644},
        TrustCase{"own_link_to_another_users", false, PathOwner::kOther, PathGroup::kUsersOwn, 0644,
                  PathName::kOwnLink},
        TrustCase{"another_users_link_to_own", false, PathOwner::kUser, PathGroup::kUsersOwn, 0644,
                  PathName::kPlantedLink},
        TrustCase{"own_link_to_a_process_line_in_proc", false, PathOwner::kRoot, PathGroup::kUsersOwn, 0444,
                  PathName::kOwnLinkToAProcessLine},
        TrustCase{"another_name_of_own_made_by_another", false, PathOwner::kUser, PathGroup::kUsersOwn, 0644,
                  PathName::kPlantedHardLink},
        TrustCase{"own_world_writable", false, PathOwner::kUser, PathGroup::kUsersOwn, 0646},
        // The user's own group, writable, but another user may hold it.
        TrustCase{"own_private_group_another_users_primary_group", true, PathOwner::kUser,
                  PathGroup::kUsersOwn, 0664, PathName::kFile, PathFolder::kRootsSticky, false, false,
                  GroupShared::kOthersPrimary},
        TrustCase{"own_private_group_listing_another_member", true, PathOwner::kUser, PathGroup::kUsersOwn,
                  0664, PathName::kFile, PathFolder::kRootsSticky, false, false, GroupShared::kListsAnother},
        TrustCase{"own_private_group_whose_second_entry_lists_another", true, PathOwner::kUser,
                  PathGroup::kUsersOwn, 0664, PathName::kFile, PathFolder::kRootsSticky, false, false,
                  GroupShared::kSecondEntryListsAnother},
        TrustCase{"own_writable_by_a_shared_group", true, PathOwner::kUser, PathGroup::kShared, 0664},
        TrustCase{"own_writable_by_a_shared_primary_group", false, PathOwner::kUser, PathGroup::kUsersOwn,
                  0664},
        TrustCase{"roots_writable_by_a_shared_group", true, PathOwner::kRoot, PathGroup::kShared, 0664},
        TrustCase{"own_private_group_with_an_acl_for_another", true, PathOwner::kUser, PathGroup::kUsersOwn,
                  0644, PathName::kFile, PathFolder::kRootsSticky, true},
        TrustCase{"own_in_another_users_sticky_folder", false, PathOwner::kUser, PathGroup::kUsersOwn, 0644,
                  PathName::kFile, PathFolder::kOthersSticky},
        TrustCase{"own_in_a_folder_all_may_change", false, PathOwner::kUser, PathGroup::kUsersOwn, 0644,
                  PathName::kFile, PathFolder::kRootsOpen},
        TrustCase{"own_in_a_folder_a_shared_group_may_change", false, PathOwner::kUser, PathGroup::kUsersOwn,
                  0644, PathName::kFile, PathFolder::kRootsGroupWritable}),
    [](const auto& info) { return std::string(info.param.label); });

// A refused path.txt holds until the user chooses a program: that one runs.
TEST(PathTxtTrustChoice, ChoosingAProgramEndsTheRefusal) {
  REQUIRE_ROOT();  // to give path.txt to another user
  WorkFolder dir;
  Marker("ide");
  WriteFile("path.txt", (dir.path() / "ide").string() + "\r\n");
  ASSERT_EQ(::chown("path.txt", kNobody, kNoGroup), 0);
  forms::ReadProgramPath();
  EXPECT_TRUE(forms::ProgramPathRefused);
  EXPECT_FALSE(RunSucceeds());
  const std::string file = FolderWithSeparator(platform::ExecutablePath()) + kPathFileName;
  fs::remove(file);
  bool failed = false;
  forms::Starter starter([&] { failed = true; }, forms::Starter::Execution::Inline);
  starter.ChooseProgramPath(fs::absolute("ide").u16string());
  starter.Run();
  EXPECT_FALSE(failed);
  EXPECT_TRUE(WaitForStart("ide"));
  fs::remove(file);
}

}  // namespace
