// Full disk, read-only mounts, no /proc and a file mounted over the name, in private mount
// namespaces.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <filesystem>
#include <string>

#include "../support/RequireRoot.h"
#include "FaultHarness.h"

namespace {

using namespace faults;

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

}  // namespace
