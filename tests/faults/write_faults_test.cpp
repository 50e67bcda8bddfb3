// Saves that meet a write failure at each stage, as the program's own save meets them: each is
// reported, and the old file stays intact (or the new one whole, where the fault comes after it).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../support/RequireRoot.h"
#include "../support/TestUsers.h"
#include "FaultHarness.h"

namespace {

using namespace faults;

// The writes of a whole new file.base, cut to 64 KiB by the shim: a write into the file itself
// after the new file's rename failed starts after them.
constexpr int kNewFileWrites = (sizeof(TScriptTable) + 65535) / 65536;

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
    // A write that takes no byte and reports no error is a failure, not the end of the write
    // (no file system here does it: the shim's seam reaches it), on both routes.
    {"write_taking_no_bytes", false, [](const fs::path&) { return Shim("write:10:ZERO"); }, false},
    {"in_place_write_taking_no_bytes", false,
     [](const fs::path&) {
       return Shim("rename:EBUSY,write:" + std::to_string(kNewFileWrites + 33) + ":ZERO");
     },
     false},
    {"io_error_at_file_sync", false, [](const fs::path&) { return Shim("fdatasync"); }, false},
    {"io_error_naming_new_file", false, [](const fs::path&) { return Shim("linkat"); }, false},
    {"io_error_at_replace", false, [](const fs::path&) { return Shim("rename"); }, false},
    // The new contents are in place before the folder's sync: the save worked, and says so.
    {"io_error_at_folder_sync", false, [](const fs::path&) { return Shim("fsync"); }, true, true},
    // Written into the file itself (a file mounted over the name): the bytes overwritten go back.
    {"in_place_disk_full_at_2_mib", false,
     [](const fs::path&) {
       return Shim("rename:EBUSY,write:" + std::to_string(kNewFileWrites + 33) + ":ENOSPC");
     },
     false},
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

// What no disk shows, recorded by the shim: each route syncs what it wrote before it counts as
// saved, the new file before its rename and the folder after it; the file itself, written in
// place, after its new size is set; and again after its old bytes were put back.
struct DurableCase {
  const char* name;
  std::string fault;
  std::vector<std::string> steps;
};

class DurableSteps : public ::testing::TestWithParam<DurableCase> {};

TEST_P(DurableSteps, EveryWriteIsSyncedBeforeTheSaveCountsAsDone) {
  const DurableCase& c = GetParam();
  WorkFolder dir;
  WriteFile("file.base", faults::PatternImage(kOld));
  const fs::path calls = dir.path().parent_path() / (dir.path().filename().string() + ".calls");
  ChildOptions opt = WithShim(c.fault);
  opt.env.push_back("FAVSCRIPTS_CALLS=" + calls.string());
  RunChild({"save", std::to_string(kNew)}, opt);
  std::vector<std::string> steps;
  std::istringstream lines(ReadFile(calls));
  for (std::string line; std::getline(lines, line);) steps.push_back(line);
  fs::remove(calls);
  EXPECT_EQ(steps, c.steps);
  RecordCase("durable-steps", c.name, !HasFailure());
}

const DurableCase kDurableCases[] = {
    {"replace", "", {"fdatasync file", "rename", "fsync folder"}},
    {"in_place", "rename:EBUSY", {"fdatasync file", "rename", "ftruncate file", "fdatasync file"}},
    // The write into the file fails at 2 MiB: no new size is set, its old bytes go back and are synced.
    {"in_place_put_back",
     "rename:EBUSY,write:" + std::to_string(kNewFileWrites + 33),
     {"fdatasync file", "rename", "ftruncate file", "fdatasync file"}},
};

INSTANTIATE_TEST_SUITE_P(Routes, DurableSteps, ::testing::ValuesIn(kDurableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The command line over the same faults: every failure names its cause in its one line, and a
// save whose new contents landed says so.
struct CommandCase {
  const char* name;
  std::vector<std::string> args;  // "in.txt" holds the new collection's text
  std::string fault;
  int exitCode;
  const char* says;  // a part of the one line on standard error
  enum { kOldBase, kNewBase, kNeither } base;
  bool inPlace = false;  // run by "nobody" in a folder it may not write: the file itself is written
  // An export's target there before, of this many bytes ("o"s) and this mode; 0: none.
  std::size_t oldTargetBytes = 0;
  mode_t oldTargetMode = 0644;
};

// A fault's "@k" is the k-th write after those of an export's whole new file: the k-th write into
// the file itself, once the rename failed.
std::string AfterNewFileWrites(std::string fault, std::size_t exportBytes) {
  const std::size_t at = fault.find('@');
  if (at == std::string::npos) return fault;
  const std::size_t k = std::stoul(fault.substr(at + 1));
  std::size_t end = at + 1;
  while (end < fault.size() && std::isdigit(static_cast<unsigned char>(fault[end]))) ++end;
  return fault.replace(at, end - at, std::to_string((exportBytes + 65535) / 65536 + k));
}

class CommandFault : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandFault, NamesTheCauseInOneLine) {
  const CommandCase& c = GetParam();
  if (c.inPlace) REQUIRE_ROOT();
  WorkFolder dir;
  const std::string oldImage = faults::PatternImage(kOld);
  const std::string newImage = faults::PatternImage(kNew);
  WriteFile("file.base", newImage);
  ASSERT_EQ(RunChild({"command", "--export", "in.txt"}).exitCode, 0);
  WriteFile("file.base", oldImage);
  std::vector<std::string> args{"command"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const std::string oldTarget(c.oldTargetBytes, 'o');
  if (c.oldTargetBytes > 0) {
    WriteFile("out.txt", oldTarget);
    ::chmod("out.txt", c.oldTargetMode);
  }
  ChildOptions opt = WithShim(AfterNewFileWrites(c.fault, RunChild({"command", "--export", "-"}).out.size()));
  testfiles::TestAccounts accounts;  // a user with a home, for the lock the import takes there
  if (c.inPlace) {
    ASSERT_TRUE(accounts.Make({false}) && accounts.GiveHome(0, (dir.path() / "home").string()));
    opt.beforeExec = AsUser(accounts.user(0).uid, accounts.user(0).gid).beforeExec;
    ::chmod("file.base", 0666);
    ::chmod(".", 0555);
  }
  const ChildResult r = RunChild(args, opt);
  ::chmod(".", 0755);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
  EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  EXPECT_EQ(r.out.rfind("favscripts: ", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
  const std::string now = ReadFile("file.base");
  switch (c.base) {
    case CommandCase::kOldBase: EXPECT_TRUE(now == oldImage) << "file.base must be as it was"; break;
    case CommandCase::kNewBase: EXPECT_TRUE(now == newImage) << "the import must be in place"; break;
    case CommandCase::kNeither:
      EXPECT_TRUE(now != oldImage && now != newImage) << "the fault should have hit the put-back too";
      break;
  }
  // An export's target: whole where it says the text is there, absent (no part of it) where not.
  if (c.args[0] == "--export") {
    if (c.exitCode == 0) {
      EXPECT_EQ(ReadFile("out.txt").rfind("# favscripts collection", 0), 0u) << "the export is not in place";
    } else if (c.oldTargetBytes > 0) {
      // Back at its old size with its old bytes, whether the new text was longer or shorter.
      EXPECT_TRUE(ReadFile("out.txt") == oldTarget)
          << "the old target is not as it was: " << fs::file_size("out.txt") << " bytes";
    } else {
      EXPECT_FALSE(fs::exists("out.txt")) << "a failed export left its target";
    }
    std::vector<std::string> left = StrayNames(dir.path());
    if (c.inPlace) std::erase(left, "home");  // the user's, made above
    std::sort(left.begin(), left.end());
    const std::vector<std::string> expected = c.exitCode == 0 || c.oldTargetBytes > 0
                                                  ? std::vector<std::string>{"in.txt", "out.txt"}
                                                  : std::vector<std::string>{"in.txt"};
    EXPECT_EQ(left, expected);
  }
  RecordCase("command-faults", c.name, !HasFailure());
}

const std::vector<std::string> kImport{"--import", "in.txt"};
const std::string kInPlaceAt2MiB = "rename:EBUSY,write:" + std::to_string(kNewFileWrites + 33);

const CommandCase kCommandCases[] = {
    {"disk_full", kImport, "write:10:ENOSPC", 1,
     "file.base could not be replaced (writing the new file: No space left on device): nothing imported",
     CommandCase::kOldBase},
    {"io_error", kImport, "write:10", 1, "(writing the new file: Input/output error)", CommandCase::kOldBase},
    {"quota", kImport, "write:10:EDQUOT", 1, "(writing the new file: Disk quota exceeded)",
     CommandCase::kOldBase},
    {"file_too_large", kImport, "write:10:EFBIG", 1, "(writing the new file: File too large)",
     CommandCase::kOldBase},
    {"file_sync", kImport, "fdatasync", 1, "(syncing the new file: Input/output error)",
     CommandCase::kOldBase},
    {"replace", kImport, "rename", 1, "(putting the new file in the old one's place: Input/output error)",
     CommandCase::kOldBase},
    {"folder_sync_after_the_replace", kImport, "fsync", 0,
     "/file.base, but syncing its folder after the replace: Input/output error", CommandCase::kNewBase},
    {"in_place_disk_full_part_way", kImport, kInPlaceAt2MiB + ":ENOSPC", 1,
     "(writing into it (its old contents were put back): No space left on device): nothing imported",
     CommandCase::kOldBase},
    {"in_place_and_the_put_back_fail", kImport, kInPlaceAt2MiB + "+:ENOSPC", 1,
     "file.base is part old, part new (writing into it failed part-way, and so did putting back its old "
     "contents: No space left on device)",
     CommandCase::kNeither},
    {"in_place_sync", kImport, "fdatasync", 0,
     "/file.base, but syncing it after writing into it: Input/output error", CommandCase::kNewBase, true},
    {"export_disk_full",
     {"--export", "out.txt"},
     "write:3:ENOSPC",
     1,
     "/out.txt (writing the new file: No space left on device)",
     CommandCase::kOldBase},
    // Into a folder that is not there, or to a name that names a folder: refused as the system
    // would, and no file made at the folder's name.
    {"export_into_a_missing_folder",
     {"--export", "nofolder/out.txt"},
     "",
     1,
     "/nofolder/out.txt (looking it up: No such file or directory)",
     CommandCase::kOldBase},
    {"export_to_a_name_ending_in_a_slash",
     {"--export", "out.txt/"},
     "",
     1,
     "/out.txt/ (creating it: Is a directory)",
     CommandCase::kOldBase},
    // Written into the target itself (a file mounted over its name) and failed part-way: the
    // target is back at its old size with its old bytes, the new text longer or shorter than it.
    {"export_in_place_put_back_under_longer_new_text",
     {"--export", "out.txt"},
     "rename:EBUSY,write:@2",
     1,
     "/out.txt (writing into it (its old contents were put back): Input/output error)",
     CommandCase::kOldBase,
     false,
     10000},
    {"export_in_place_put_back_under_shorter_new_text",
     {"--export", "out.txt"},
     "rename:EBUSY,write:@2",
     1,
     "/out.txt (writing into it (its old contents were put back): Input/output error)",
     CommandCase::kOldBase,
     false,
     8 << 20},
    // A target that may be written but not read, in a folder that takes no new file: its old
    // bytes cannot be kept, and the message says why.
    {"export_over_a_target_that_may_not_be_read",
     {"--export", "out.txt"},
     "",
     1,
     "/out.txt (reading the old contents, kept until the new ones are whole: Permission denied)",
     CommandCase::kOldBase,
     true,
     10000,
     0222},
    {"export_folder_sync",
     {"--export", "out.txt"},
     "fsync",
     0,
     "/out.txt, but syncing its folder after the replace: Input/output error",
     CommandCase::kOldBase},
};

INSTANTIATE_TEST_SUITE_P(Faults, CommandFault, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the file system keeps no permission bits (chmod answers ENOSYS), a new file gets the mode
// the umask leaves, as any new file does, and a replaced one keeps its own.
TEST(SaveWithoutPermissionBits, NewFilesGetTheUmasksModeAndOldOnesKeepTheirs) {
  WorkFolder dir;
  ChildOptions opt = WithShim("fchmod:ENOSYS");
  opt.beforeExec = [] { ::umask(022); };
  ASSERT_EQ(RunChild({"save", std::to_string(kNew)}, opt).exitCode, 0);
  EXPECT_EQ(fs::status("file.base").permissions(), fs::perms(0644));
  for (const mode_t mode : {0644, 0666, 0600}) {
    ::chmod("file.base", mode);
    EXPECT_EQ(RunChild({"save", std::to_string(kOld)}, opt).exitCode, 0);
    EXPECT_TRUE(ReadFile("file.base") == faults::PatternImage(kOld));
    EXPECT_EQ(fs::status("file.base").permissions(), fs::perms(mode)) << std::oct << mode;
  }
  EXPECT_EQ(StrayFiles(dir.path()), 0);
}

// Standard output named as a file, where it is a pipe (as here): refused as what it is, no file
// (standard output is written with "-"), and nothing of the export reaches the pipe.
TEST(ExportByName, StandardOutputIntoAPipeIsNoRegularFile) {
  WorkFolder dir;
  const ChildResult r = RunChild({"command", "--export", "/dev/stdout"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "favscripts: could not write /dev/stdout (it is no regular file)\n");
  EXPECT_EQ(dir.Entries(), 0);
}

}  // namespace
