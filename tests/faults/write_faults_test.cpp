// Saves that meet a write failure at each stage, as the program's own save meets them: each is
// reported, and the old file stays intact (or the new one whole, where the fault comes after it).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "../support/RequireRoot.h"

#include "FaultHarness.h"

namespace {

using namespace faults;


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

}  // namespace
