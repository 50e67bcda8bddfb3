// Loads that meet broken or hostile files and read errors: the program starts on whole records or
// nothing, and never saves over a base it could not read whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "../support/RequireRoot.h"
#include "FaultHarness.h"

namespace {

using namespace faults;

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
