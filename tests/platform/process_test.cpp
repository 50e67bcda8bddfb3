/*
 * Starts small shell scripts through LaunchDetached and judges the outcome by the marker files
 * they touch, since a detached program hands back no exit status. A wanted marker is polled for,
 * and an unwanted one is looked for only after the scripts had time to run. Other cases check what
 * a launch leaves in the calling process: children and open descriptors.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "../support/TestFiles.h"
#include "../support/WorkFolderTest.h"

namespace {

using namespace testfiles;

// A script that leaves a marker file named after itself in the working directory.
void MakeMarkerScript(const fs::path& path, const std::string& marker) {
  // Single quotes keep a marker path with spaces as one argument to touch.
  WriteFile(path, "#!/bin/sh\ntouch '" + marker + "'\n");
  fs::permissions(path, fs::perms(0755));
}

// Polls up to 100 times, 20 ms apart, so a marker gets about two seconds to appear; the last look
// decides the result.
bool WaitFor(const fs::path& p) {
  for (int i = 0; i < 100 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return fs::exists(p);
}

using Launch = WorkFolderTest;

TEST_F(Launch, StartsExactlyTheNamedFileEvenWithSpacesInItsPath) {
  fs::create_directory("my tools");
  MakeMarkerScript("my tools/the ide", (dir() / "ran-ide").string());
  // Decoys where a command line split at the spaces would look.
  MakeMarkerScript("my", (dir() / "ran-decoy").string());
  MakeMarkerScript("my tools/the", (dir() / "ran-decoy2").string());
  ASSERT_TRUE(platform::LaunchDetached((dir() / "my tools/the ide").string()));
  EXPECT_TRUE(WaitFor(dir() / "ran-ide"));
  EXPECT_FALSE(fs::exists("ran-decoy"));
  EXPECT_FALSE(fs::exists("ran-decoy2"));
}

TEST_F(Launch, LeavesNoChildToReap) {
  MakeMarkerScript("ide", (dir() / "ran").string());
  ASSERT_TRUE(platform::LaunchDetached((dir() / "ide").string()));
  ASSERT_TRUE(WaitFor(dir() / "ran"));
  // waitpid sets errno only when it fails, so an old value must not pass for its answer.
  errno = 0;
  // With WNOHANG a running child would give 0 and a finished one its pid; -1 with ECHILD means no
  // child is left at all.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(Launch, NothingHappensForEmptyMissingOrNonExecutablePaths) {
  WriteFile("plain", "#!/bin/sh\ntouch ran\n");
  fs::create_directory("folder");
  for (const std::string& path : {std::string(), std::string("/no/such/program"), (dir() / "plain").string(),
                                  (dir() / "folder").string()}) {
    EXPECT_FALSE(platform::LaunchDetached(path)) << path;
  }
  // Gives a wrongly started script time to leave its marker before the check that there is none.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists("ran"));
}

// The pipe that carries the exec's result is closed again, whether the start worked or not.
TEST_F(Launch, LeavesNoDescriptorOpen) {
  const auto descriptors = [] {
    std::vector<std::string> open;
    for (const auto& e : fs::directory_iterator("/proc/self/fd"))
      open.push_back(e.path().filename().string());
    std::sort(open.begin(), open.end());
    return open;
  };
  MakeMarkerScript("ide", (dir() / "ran").string());
  // Executable but without a "#!" line, so the exec itself fails, which takes the launch down its
  // error path.
  WriteFile("noshebang", "touch ran\n");
  fs::permissions("noshebang", fs::perms(0755));
  const std::vector<std::string> before = descriptors();
  EXPECT_TRUE(platform::LaunchDetached((dir() / "ide").string(), {"-x"}));
  EXPECT_FALSE(platform::LaunchDetached((dir() / "noshebang").string()));
  // Listed while the directory is open: the same entry on both sides.
  EXPECT_EQ(descriptors(), before);
  EXPECT_TRUE(WaitFor(dir() / "ran"));
}

TEST(ExecutablePath, NamesThisTestProgram) {
  EXPECT_EQ(fs::path(platform::ExecutablePath()).filename(), "platform_tests");
}

}  // namespace
