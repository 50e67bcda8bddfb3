// Saves in shared folders: who saves, the folder, the file, links, ACLs and attributes, with the
// test's own users (made as root).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "../support/KernelSetting.h"
#include "../support/RequireRoot.h"
#include "../support/TestUsers.h"
#include "FaultHarness.h"
#include "platform/file.h"

namespace {

using namespace faults;

// A owns the file and belongs to its group, B belongs to the group, C does not.
enum class Who { kRoot, kA, kB, kC };
// file.base is the file, A's link to A's file elsewhere, C's link to it, or another name (a hard
// link) of it.
enum class Link { kNone, kOwn, kPlanted, kHard };
// kInPlaceUnsynced: written into the file, whose sync failed: the save worked, and says so.
// kRefused: the file as it was (also where a write into it failed and its old bytes went back).
// kDamaged: part old, part new, reported.
enum class Outcome { kReplaced, kInPlace, kInPlaceUnsynced, kRefused, kDamaged };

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
  // The kernel's own rules for shared folders, fs.protected_symlinks and fs.protected_regular, as
  // set for the case (-1: as the system has them); the program's rules hold either way.
  int kernelRules = -1;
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
  if (c.link == Link::kHard) {
    ASSERT_EQ(::link(file.c_str(), "shared/file.base"), 0);
  } else if (c.link != Link::kNone) {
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
  std::optional<KernelSettings> kernelRules;
  if (c.kernelRules >= 0)
    kernelRules.emplace(std::vector<std::pair<std::string, int>>{
        {kProtectedSymlinks, c.kernelRules}, {kProtectedRegular, c.kernelRules == 0 ? 0 : 2}});
  if (kernelRules && !kernelRules->Took())
    GTEST_SKIP() << "the kernel's rules for shared folders cannot be set here";

  auto saveAs = [&](Who who, int pattern) {
    ChildOptions opt = c.fault != nullptr ? WithShim(c.fault) : ChildOptions{};
    const TestAccount& user = Account(who);
    const std::string folder = (dir.path() / "shared").string();
    opt.beforeExec = [&] {
      if (::chdir(folder.c_str()) != 0) ::_exit(97);
      if (who != Who::kRoot && !BecomeUser(user)) ::_exit(98);
      ::umask(022);
    };
    return RunChild({"save", std::to_string(pattern)}, opt).exitCode;
  };
  const bool reports = c.expect != Outcome::kRefused && c.expect != Outcome::kDamaged;
  EXPECT_EQ(saveAs(c.saver, kNew), reports ? 0 : 1) << "SaveBase must report what happened";
  const std::string now = ReadFile(file);
  if (c.expect == Outcome::kDamaged) {
    EXPECT_TRUE(now != oldImage && now != faults::PatternImage(kNew))
        << "the fault should have hit the put-back";
  } else {
    EXPECT_TRUE(now == (c.expect == Outcome::kRefused ? oldImage : faults::PatternImage(kNew)))
        << "the file must hold the " << (c.expect == Outcome::kRefused ? "old" : "new") << " collection";
  }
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
  if (c.link == Link::kOwn || c.link == Link::kPlanted) {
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
    // Another's file in a sticky folder others may write may have been planted for the saver.
    {"others_file_in_sticky_folder",    kB,     kRoot,  01777,  0664,  kNone,     false,  nullptr,          kRefused,          kA,  false, 0},
    {"outsider_0666_in_sticky_folder",  kC,     kRoot,  01777,  0666,  kNone,     false,  nullptr,          kRefused,          kA,  false, 0},
    {"others_file_in_group_sticky",     kB,     kRoot,  01775,  0664,  kNone,     false,  nullptr,          kRefused,          kA,  false, 0},
    {"folder_owners_file_in_sticky",    kB,     kA,     01777,  0664,  kNone,     false,  nullptr,          kInPlace,          kA,  false, 0},
    {"file_mounted_over_the_name",      kA,     kA,     0755,   0644,  kNone,     false,  "rename:EBUSY",   kInPlace,          kA},
    {"in_place_sync_fails",             kA,     kRoot,  0755,   0644,  kNone,     false,  "fdatasync",      kInPlaceUnsynced,  kA},
    // The bytes overwritten go back when the write fails part-way (at 2 MiB), unless that fails too.
    {"in_place_disk_full_part_way",     kA,     kRoot,  0755,   0644,  kNone,     false,  "write:33:ENOSPC",  kRefused,        kA},
    {"in_place_put_back_fails",         kA,     kRoot,  0755,   0644,  kNone,     false,  "write:33+:ENOSPC", kDamaged,        kA},
    // Another name of A's file, in a folder C owns that A may not write: not written into.
    {"hard_link_in_others_folder",      kA,     kC,     0755,   0644,  kHard,     false,  nullptr,          kRefused,          kA,  false, 0},
    {"link_planted_in_sticky_folder",   kA,     kRoot,  01777,  0644,  kPlanted,  false,  nullptr,          kRefused,          kA,  false, 0},
    {"link_planted_kernel_rule_on",     kA,     kRoot,  01777,  0644,  kPlanted,  false,  nullptr,          kRefused,          kA,  false, 1},
    // The folder's owner's link is followed, as the kernel follows it.
    {"folder_owners_link_in_sticky",    kA,     kC,     01777,  0644,  kPlanted,  false,  nullptr,          kReplaced,         kA,  false, 0},
    {"own_link",                        kA,     kA,     0755,   0644,  kOwn,      true,   nullptr,          kReplaced,         kA},
    {"own_link_in_sticky_folder",       kA,     kRoot,  01777,  0644,  kOwn,      false,  nullptr,          kReplaced,         kA},
    // File systems without permission bits or folder syncs.
    {"no_permission_bits_enosys",       kA,     kA,     0755,   0644,  kNone,     false,  "fchmod:ENOSYS",  kReplaced,         kA},
    // A mode the umask (022) narrows, which only chmod could give the new file: written in place.
    {"no_permission_bits_enosys_0666",  kA,     kA,     0755,   0666,  kNone,     false,  "fchmod:ENOSYS",  kInPlace,          kA},
    {"no_permission_bits_eperm",        kA,     kA,     0755,   0600,  kNone,     false,  "fchmod:EPERM",   kReplaced,         kA},
    {"folder_sync_einval",              kA,     kA,     0755,   0644,  kNone,     false,  "fsync:EINVAL",   kReplaced,         kA},
    {"folder_sync_enotsup",             kA,     kA,     0755,   0644,  kNone,     false,  "fsync:ENOTSUP",  kReplaced,         kA},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Situations, SharedFolderSave, ::testing::ValuesIn(kSaveSituations),
                         [](const auto& info) { return std::string(info.param.name); });
// A folder on the way that another user owns, in a sticky folder everyone may write, which that
// user swaps for a link to the saver's own folder and back, as fast as it can, while the saver
// saves into it again and again: a save lands in the folder the walk checked or is refused, and
// the saver's folder never receives a file. The kernel's link rule is off for the case.
TEST(SwappedFolder, ASaveNeverGoesThroughALinkSwappedInAfterItsCheck) {
  REQUIRE_ROOT();
  TestAccounts accounts;
  ASSERT_TRUE(accounts.Make({false, false})) << "could not make the test's users";
  const TestAccount& saver = accounts.user(0);
  const TestAccount& attacker = accounts.user(1);
  WorkFolder dir;
  KernelSettings kernelRules({{kProtectedSymlinks, 0}});
  if (!kernelRules.Took()) GTEST_SKIP() << "the kernel's link rule cannot be turned off here";
  fs::create_directory("shared");
  ::chmod("shared", 01777);
  fs::create_directory("victim");
  ASSERT_EQ(::chown("victim", saver.uid, saver.gid), 0);
  ::chmod("victim", 0755);
  fs::create_directory("shared/way");
  ::chmod("shared/way", 0777);
  fs::create_symlink(dir.path() / "victim", "shared/swap");
  ASSERT_EQ(::chown("shared/way", attacker.uid, attacker.gid), 0);
  ASSERT_EQ(::lchown("shared/swap", attacker.uid, attacker.gid), 0);

  // The attacker trades the folder and the link's names until it is stopped.
  const pid_t swapper = ::fork();
  if (swapper == 0) {
    if (!BecomeUser(attacker)) ::_exit(98);
    for (;;) ::renameat2(AT_FDCWD, "shared/way", AT_FDCWD, "shared/swap", RENAME_EXCHANGE);
  }
  ASSERT_GT(swapper, 0);
  // The saver saves for a while, at least until both outcomes were seen, and tells how many of
  // its saves landed and how many were refused.
  int counts[2];
  ASSERT_EQ(::pipe(counts), 0);
  const std::string target = (dir.path() / "shared/way/out.txt").string();
  const pid_t saverPid = ::fork();
  if (saverPid == 0) {
    ::close(counts[0]);
    if (!BecomeUser(saver)) ::_exit(98);
    int landed = 0, refused = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; i < 3000 && (i < 300 || landed < 20 || refused < 20); ++i) {
      if (std::chrono::steady_clock::now() > end) break;
      const std::string text = "save " + std::to_string(i) + "\n";
      ++(platform::SaveFile(target.c_str(), text.data(), text.size()) ? landed : refused);
    }
    const std::string report = std::to_string(landed) + " " + std::to_string(refused);
    ::_exit(::write(counts[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 97);
  }
  ::close(counts[1]);
  int status = 0;
  ::waitpid(saverPid, &status, 0);
  ::kill(swapper, SIGKILL);
  ::waitpid(swapper, nullptr, 0);
  char report[64] = {};
  (void)::read(counts[0], report, sizeof report - 1);
  ::close(counts[0]);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the saver did not finish";
  int landed = 0, refused = 0;
  ASSERT_EQ(std::sscanf(report, "%d %d", &landed, &refused), 2);
  std::cout << "saves: " << landed << " landed, " << refused << " refused" << std::endl;
  EXPECT_GT(landed, 0) << "no save met the folder: the case shows nothing";
  EXPECT_GT(refused, 0) << "no save met the link: the swaps never met the saves";
  EXPECT_EQ(StrayNames(dir.path() / "victim"), std::vector<std::string>{})
      << "a save went through the link swapped in after its check";
  for (const char* folder : {"shared/way", "shared/swap"})
    if (!fs::is_symlink(folder)) {
      EXPECT_EQ(StrayNames(folder), std::vector<std::string>{"out.txt"}) << folder;
    }
  RecordCase("shared-folders", "swapped_folder_on_the_way", !HasFailure());
}

}  // namespace
