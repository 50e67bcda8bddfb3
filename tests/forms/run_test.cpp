// The programming system's path and its start: what path.txt holds, what "Run" starts then, and
// what the strip shows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "../support/TestFiles.h"
#include "forms/Strip.h"
#include "platform/process.h"
#include "store/PathFile.h"

namespace {

using namespace testfiles;

// A script that leaves "ran-<tag>" in the working directory.
void MakeProgram(const std::string& path, const std::string& tag, mode_t mode = 0755, bool shebang = true) {
  WriteFile(path, (shebang ? "#!/bin/sh\n" : "") + std::string("touch ran-") + tag + "\n");
  ::chmod(path.c_str(), mode);
}

bool Ran(const std::string& tag) {
  for (int i = 0; i < 100; ++i) {
    if (fs::exists("ran-" + tag)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

struct RunCase {
  const char* label;
  std::string pathFile;  // path.txt as found at start-up
  bool started;          // false: "Run" shows "ERROR!"
  const char* tag;       // which program ran (checked when started, and that it did not otherwise)
};

class RunFromPathFile : public ::testing::TestWithParam<RunCase> {
 protected:
  TempWorkDir dir_;
  void SetUp() override {
    fs::create_directory("tools");
    MakeProgram("ide", "ide");
    MakeProgram("-dash", "dash");
    MakeProgram("tools/the ide", "spaced");
    MakeProgram("tools/the", "decoy");
    MakeProgram("plain", "plain", 0644);
    MakeProgram("noshebang", "noshebang", 0755, false);
    fs::create_directory("folder");
  }
};

TEST_P(RunFromPathFile, StartsExactlyTheNamedFileOrSaysError) {
  const RunCase& c = GetParam();
  const std::string here = fs::current_path().string();
  std::string text = c.pathFile;
  for (std::size_t at; (at = text.find("$DIR")) != std::string::npos;) text.replace(at, 4, here);
  WriteFile("path.txt", text);
  forms::ReadProgramPath();
  EXPECT_EQ(forms::Run(), c.started);
  if (c.started) {
    EXPECT_TRUE(Ran(c.tag));
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(std::string("ran-") + c.tag));
  }
  EXPECT_FALSE(fs::exists("ran-decoy"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunFromPathFile,
    ::testing::Values(RunCase{"absolute_path", "$DIR/ide\r\n", true, "ide"},
                      RunCase{"second_line_ignored", "$DIR/ide\r\n$DIR/-dash\r\n", true, "ide"},
                      RunCase{"spaces_are_part_of_the_name", "$DIR/tools/the ide\r\n", true, "spaced"},
                      RunCase{"relative_name_from_the_working_folder", "ide", true, "ide"},
                      RunCase{"relative_name_that_looks_like_an_option", "-dash\n", true, "dash"},
                      RunCase{"empty_path", "", false, "ide"},
                      RunCase{"missing_file", "$DIR/gone\r\n", false, "ide"},
                      RunCase{"folder", "$DIR/folder\r\n", false, "ide"},
                      RunCase{"no_execute_bit", "$DIR/plain\r\n", false, "plain"},
                      RunCase{"script_the_system_cannot_start", "$DIR/noshebang\r\n", false, "noshebang"},
                      RunCase{"nul_byte_names_no_file", std::string("$DIR/ide\0-dash\r\n", 16), false, "ide"},
                      RunCase{"first_line_longer_than_any_path", "$DIR/ide" + std::string(70000, '/') + "\r\n",
                              false, "ide"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ChooseProgramPath, WritesPathTxtBesideTheProgramAndRunStartsIt) {
  TempWorkDir dir;
  MakeProgram("ide", "ide");
  const std::string file = FolderWithSeparator(platform::ExecutablePath()) + kPathFileName;
  fs::remove(file);
  const std::u16string chosen = fs::absolute("ide").u16string();
  EXPECT_TRUE(forms::ChooseProgramPath(chosen));
  EXPECT_EQ(ReadFile(file), fs::absolute("ide").string() + "\r\n");
  EXPECT_TRUE(forms::Run());
  EXPECT_TRUE(Ran("ide"));
  fs::remove(file);
  fs::create_directory(file);  // something in the way that is no file
  EXPECT_FALSE(forms::ChooseProgramPath(chosen));
  fs::remove(file);
}

}  // namespace
