#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../support/RequireRoot.h"
#include "../support/TestFiles.h"
#include "../support/TestUsers.h"
#include "../support/WorkFolderTest.h"
#include "platform/file.h"
#include "platform/posix/user_folder.h"
#include "platform/process.h"

namespace {

using namespace testfiles;

// The file cases of POSIX systems only: special files, links, modes and owners; the others are
// in file_test.cpp, which the Windows tests run too.
using PlatformFile = WorkFolderTest;

TEST_F(PlatformFile, InputFileRefusesWhatIsNoRegularFile) {
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  fs::create_symlink("/dev/null", "dev");
  fs::create_symlink("nowhere", "dangling");
  fs::create_symlink("loop", "loop");
  for (const char* name : {"fifo", "dev", "dangling", "loop"}) {
    EXPECT_FALSE(platform::InputFile(name).IsOpen()) << name;
  }
}

TEST_F(PlatformFile, ReplaceBreaksHardLinks) {
  WriteFile("f", "old");
  ASSERT_EQ(::link("f", "other name"), 0);
  ASSERT_TRUE(platform::SaveFile("f", "new", 3));
  EXPECT_EQ(ReadFile("f"), "new");
  EXPECT_EQ(ReadFile("other name"), "old");
}

TEST_F(PlatformFile, NewFileGetsThePermissionsTheUmaskLeaves) {
  for (const auto& [mask, expect] : {std::pair{022, 0644}, {027, 0640}, {077, 0600}}) {
    fs::remove("f");
    const mode_t old = ::umask(mask);
    ASSERT_TRUE(platform::SaveFile("f", "x", 1));
    ::umask(old);
    EXPECT_EQ(fs::status("f").permissions(), fs::perms(expect)) << "umask " << std::oct << mask;
  }
}

TEST_F(PlatformFile, DanglingSymlinkIsRefused) {
  fs::create_symlink("missing-target", "f");
  const platform::SaveResult r = platform::SaveFile("f", "x", 1);
  EXPECT_EQ(r.outcome, platform::SaveResult::kNotSaved);
  EXPECT_EQ(r.Cause(), "the link there leads to nothing");
  EXPECT_TRUE(fs::is_symlink("f"));
}

// What is no regular file is not written and is said to be none, also where only a descriptor
// leads to it (/dev/stdout into a pipe is /proc/self/fd/1, a link to no name): nothing reaches it.
TEST_F(PlatformFile, ReplaceRefusesWhatIsNoRegularFile) {
  int pipeEnds[2], sockets[2];
  ASSERT_EQ(::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sockets), 0);
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  fs::create_symlink("/dev/null", "dev");
  fs::create_directory("folder");
  const std::string pipeByFd = "/dev/fd/" + std::to_string(pipeEnds[1]);
  const std::string pipeByProc = "/proc/self/fd/" + std::to_string(pipeEnds[1]);
  const std::string socketByFd = "/dev/fd/" + std::to_string(sockets[0]);
  for (const std::string& name :
       {std::string("fifo"), std::string("dev"), std::string("folder/."), pipeByFd, pipeByProc, socketByFd}) {
    const platform::SaveResult r = platform::SaveFile(name.c_str(), "x", 1);
    EXPECT_EQ(r.outcome, platform::SaveResult::kNotSaved) << name;
    EXPECT_EQ(r.Cause(), "it is no regular file") << name;
  }
  char byte;
  EXPECT_EQ(::read(pipeEnds[0], &byte, 1), -1) << "the pipe got bytes";
  EXPECT_EQ(::read(sockets[1], &byte, 1), -1) << "the socket got bytes";
  for (int fd : {pipeEnds[0], pipeEnds[1], sockets[0], sockets[1]}) ::close(fd);
  EXPECT_EQ(Entries(), 3);
}

// A save says which way it went: where the folder takes no new file, the file itself is written,
// and a kill during that write would leave it part old, part new.
TEST_F(PlatformFile, ASaveSaysWhetherItWroteIntoTheFileItself) {
  fs::create_directory("open");
  fs::create_directory("closed");
  for (const char* name : {"open/f", "closed/f"}) {
    WriteFile(name, "old contents");
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(name, kNobody, kNoGroup), 0);
    }
  }
  fs::permissions("open", fs::perms(0777));
  fs::permissions("closed", fs::perms(0555));
  const struct {
    const char* path;
    platform::SaveResult::Route route;
  } cases[] = {{"open/f", platform::SaveResult::kNewFile},
               {"open/new", platform::SaveResult::kNewFile},
               {"closed/f", platform::SaveResult::kInPlace}};
  for (const auto& c : cases) {
    // Unprivileged (as "nobody" where the test is root), so that the folder's mode holds.
    const int route = AsNobody([&] {
      const platform::SaveResult r = platform::SaveFile(c.path, "new", 3);
      return r.Landed() ? static_cast<int>(r.route) : 9;
    });
    EXPECT_EQ(route, static_cast<int>(c.route)) << c.path;
    EXPECT_EQ(ReadFile(c.path), "new") << c.path;
  }
  fs::permissions("closed", fs::perms(0755));
}

// A name that ends in "/" names a folder, as the system takes it: nothing is made at "name", and
// a file there is not written.
TEST_F(PlatformFile, ANameEndingInASlashIsNeverAFile) {
  WriteFile("f", "old");
  fs::create_symlink("f", "link");
  for (const auto& [path, cause] : {std::pair{"new/", "creating it: Is a directory"},
                                    {"f/", "looking it up: Not a directory"},
                                    {"link/", "looking it up: Not a directory"}}) {
    const platform::SaveResult r = platform::SaveFile(path, "new", 3);
    EXPECT_EQ(r.outcome, platform::SaveResult::kNotSaved) << path;
    EXPECT_EQ(r.Cause(), cause) << path;
  }
  EXPECT_EQ(ReadFile("f"), "old");
  EXPECT_EQ(Entries(), 2);
}

TEST_F(PlatformFile, SavingAsRootKeepsTheOwner) {
  REQUIRE_ROOT();
  WriteFile("f", "old");
  ASSERT_EQ(::chown("f", kNobody, kNoGroup), 0);
  ASSERT_TRUE(platform::SaveFile("f", "new", 3));
  struct stat st;
  ASSERT_EQ(::stat("f", &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
}

// A pid no process has: a child that has exited and been reaped.
pid_t GonePid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// A save killed before its rename leaves ".<name>.new-<pid>-<size>-<six letters or digits>"; a
// later save of that name removes it once its writer is gone, and nothing that merely looks like
// it: not another's file, not a file of another size than its name says, not one still written.
TEST_F(PlatformFile, SaveRemovesOnlyTheLeftoversOfEarlierSaves) {
  REQUIRE_ROOT();
  const std::string gone = std::to_string(GonePid());
  const std::string live = std::to_string(::getppid());
  const struct {
    std::string name;
    std::size_t bytes;
    bool others;  // owned by another user
    bool locked;  // held locked, as a writer holds it
    bool removed;
  } cases[] = {
      {".file.base.new-" + gone + "-3908700-a1B2c3", 3908700, false, false, true},
      {".file.base.new-" + gone + "-3908700-a1B2c4", 0, false, false, true},  // killed before it had its size
      {".path.txt.new-" + gone + "-20-a1B2c5", 20, false, false, true},
      {".path.txt.new-" + gone + "-0-a1B2cb", 0, false, false, true},  // a save of nothing
      {".file.base.new-" + gone + "-3908700-a1B2c6", 18, false, false, false},
      {".file.base.new-" + gone + "-backup", 18, false, false, false},
      {".file.base.new-" + gone + "-18-a1B2c7~", 18, false, false, false},
      {".file.base.new-" + gone + "-3908700-a1B2c8", 3908700, true, false, false},
      {".file.base.new-" + live + "-3908700-a1B2c9", 3908700, false, false, false},
      {".file.base.new-" + gone + "-3908700-a1B2ca", 3908700, false, true, false},
  };
  std::vector<int> locks;
  for (const auto& c : cases) {
    WriteFile(c.name, std::string(c.bytes, 'x'));
    if (c.others) {
      ASSERT_EQ(::chown(c.name.c_str(), kNobody, kNoGroup), 0);
    }
    if (c.locked) {
      locks.push_back(::open(c.name.c_str(), O_RDONLY));
      ASSERT_EQ(::flock(locks.back(), LOCK_EX), 0);
    }
  }
  ASSERT_TRUE(platform::SaveFile("file.base", "new", 3));
  ASSERT_TRUE(platform::SaveFile("path.txt", "new", 3));
  for (int fd : locks) ::close(fd);
  for (const auto& c : cases) EXPECT_EQ(!fs::exists(c.name), c.removed) << c.name;
}

// Whether another user may have put a program where a line of path.txt finds it: the file, the
// folder that holds its name and, through a link, the folder that holds the file.
TEST_F(PlatformFile, OthersMayHavePutAFileTheyOwnOrMayWriteOrWhoseFolderTheyMayWrite) {
  const bool root = ::geteuid() == 0;
  const struct {
    const char* label;
    const char* path;
    bool othersMay;
    bool needsRoot = false;
  } cases[] = {
      {"own_in_own_folder", "mine/ide", false},
      {"own_link_to_own", "mine/link", false},
      {"missing", "mine/gone", true},
      {"others_may_write_it", "mine/open-file", true},
      {"in_a_folder_others_may_write", "open/ide", true},
      {"in_a_sticky_folder_others_may_write", "sticky/ide", true},
      {"own_link_to_a_file_in_a_folder_others_may_write", "mine/link-to-open", true},
      {"another_users", "mine/nobodys", true, true},
      {"another_users_link_to_own", "mine/nobodys-link", true, true},
      {"in_another_users_folder", "nobodys/ide", true, true},
  };
  for (const auto& [folder, mode] :
       {std::pair{"mine", 0755}, {"open", 0777}, {"sticky", 01777}, {"nobodys", 0755}}) {
    fs::create_directory(folder);
    for (const char* name : {"ide", "open-file", "nobodys"}) WriteFile(std::string(folder) + "/" + name, "x");
    fs::permissions(folder, fs::perms(mode));
  }
  fs::permissions("mine/open-file", fs::perms(0777));
  fs::create_symlink("ide", "mine/link");
  fs::create_symlink("../open/ide", "mine/link-to-open");
  fs::create_symlink("ide", "mine/nobodys-link");
  if (root) {
    ASSERT_EQ(::chown("mine/nobodys", kNobody, kNoGroup), 0);
    ASSERT_EQ(::lchown("mine/nobodys-link", kNobody, kNoGroup), 0);
    ASSERT_EQ(::chown("nobodys", kNobody, kNoGroup), 0);
  }
  for (const auto& c : cases) {
    if (c.needsRoot && !root) continue;  // needs another user's files
    EXPECT_EQ(platform::OthersMayHavePut(c.path), c.othersMay) << c.label;
    EXPECT_EQ(platform::OthersMayHavePut((fs::current_path() / c.path).string()), c.othersMay) << c.label;
  }
}

// The user's own folder (the locks, the toggle channel) is judged by the rule path.txt is judged
// by: a home or .cache that the user's private group may write (umask 002) is the user's alone; a
// group another user holds, or an ACL for another, is not.
TEST(UserFolder, AGroupMayWriteTheHomeOnlyWhereTheGroupIsTheUsersAlone) {
  REQUIRE_ROOT();
  WorkFolder dir;
  TestAccounts accounts;
  ASSERT_TRUE(accounts.Make({false}));
  const std::string other = accounts.user(0).name;
  const std::string name = "favu" + std::to_string(::getpid());
  const auto run = [](const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  };
  const std::string home = (dir.path() / "home").string(), cache = home + "/.cache";
  ASSERT_TRUE(run("useradd -M -U -s /usr/sbin/nologin -d '" + home + "' " + name));
  struct Removed {
    std::function<void()> remove;
    ~Removed() { remove(); }
  } removed{[&] {
    run("userdel " + name);
    run("groupdel " + name);
  }};
  const passwd* pw = ::getpwnam(name.c_str());
  ASSERT_NE(pw, nullptr);
  const TestAccount user{name, pw->pw_uid, pw->pw_gid};
  const struct {
    const char* label;
    mode_t home, cache;
    std::string share;  // a command run first, undone by `unshare` after the case
    std::string unshare;
    std::string problem;  // "" where the folder is had
  } cases[] = {
      {"home_0755", 0755, 0755, "", "", ""},
      {"home_0775_private_group", 0775, 0755, "", "", ""},
      {"cache_0775_private_group", 0755, 0775, "", "", ""},
      {"home_0775_group_lists_another", 0775, 0755, "gpasswd -a " + other + " " + name,
       "gpasswd -d " + other + " " + name, home + " may be written by other users"},
      {"cache_0775_group_lists_another", 0755, 0775, "gpasswd -a " + other + " " + name,
       "gpasswd -d " + other + " " + name, cache + " may be written by other users"},
      {"home_0775_acl_for_another", 0775, 0755, "setfacl -m u:" + other + ":rwx '" + home + "'", "",
       home + " may be written by other users"},
      {"home_0757", 0757, 0755, "", "", home + " may be written by other users"},
  };
  // A user the user database does not know has no home, and the message says whose.
  EXPECT_EQ(InChild([] {
              constexpr uid_t kUnknown = 3999999;
              if (::getpwuid(kUnknown) != nullptr || ::setgid(kUnknown) != 0 || ::setuid(kUnknown) != 0)
                return 99;
              const platform::UserFolder folder = platform::OpenUserFolder();
              std::fprintf(stderr, "problem: %s\n", folder.problem.c_str());
              return folder.problem == "user 3999999 has no home folder in the user database" ? 0 : 1;
            }),
            0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(home);
    ASSERT_TRUE(fs::create_directory(home) && fs::create_directory(cache));
    for (const auto& [folder, mode] : {std::pair{home, c.home}, {cache, c.cache}}) {
      ASSERT_EQ(::chown(folder.c_str(), user.uid, user.gid), 0);
      ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    }
    if (!c.share.empty()) {
      ASSERT_TRUE(run(c.share)) << c.share;
    }
    const int had = InChild([&] {
      if (!BecomeUser(user)) return 99;
      const platform::UserFolder folder = platform::OpenUserFolder();
      if (folder.problem != c.problem) std::fprintf(stderr, "problem: %s\n", folder.problem.c_str());
      return folder.problem == c.problem && folder.fd.valid() == c.problem.empty() ? 0 : 1;
    });
    if (!c.unshare.empty()) run(c.unshare);
    EXPECT_EQ(had, 0);
  }
}

TEST(SystemPath, IsUtf8) {
  EXPECT_EQ(platform::SystemPathFromUtf16(u"/home/Юля/ide"), "/home/\xd0\xae\xd0\xbb\xd1\x8f/ide");
  // The edges of each UTF-8 length: one, two, three and four bytes.
  EXPECT_EQ(platform::SystemPathFromUtf16(u"\u007f|\u0080|\u07ff|\u0800|\uffff"),
            "\x7f|\xc2\x80|\xdf\xbf|\xe0\xa0\x80|\xef\xbf\xbf");
  EXPECT_EQ(platform::SystemPathFromUtf16(u"/\U00010000/\U0010FFFF"), "/\xf0\x90\x80\x80/\xf4\x8f\xbf\xbf");
}

}  // namespace
