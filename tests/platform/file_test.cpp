// The file cases every system shares, run by the POSIX and the Windows tests alike.
#include "platform/file.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "../support/WorkFolderTest.h"

namespace {

using namespace testfiles;

using PlatformFile = WorkFolderTest;

// For the messages that say where a file was looked for.
TEST_F(PlatformFile, FullPathPutsARelativeNameAfterTheWorkingFolder) {
  const std::string full = fs::current_path().string() + platform::kPathSeparator + "c2.txt";
  EXPECT_EQ(platform::FullPath("c2.txt"), full);
  EXPECT_EQ(platform::FullPath(full), full);
  EXPECT_EQ(platform::FullPath("."), fs::current_path().string());  // the folder, for messages about it
}

TEST_F(PlatformFile, InputFileReadsARegularFileInFull) {
  WriteFile("a", std::string(100000, 'a'));
  platform::InputFile in("a");
  ASSERT_TRUE(in.IsOpen());
  std::string buf(200000, '\0');
  EXPECT_EQ(in.Read(buf.data(), buf.size()), 100000u);
}

TEST_F(PlatformFile, FolderOrMissingFileIsNeitherReadNorReplaced) {
  fs::create_directory("f");
  EXPECT_FALSE(platform::InputFile("f").IsOpen());
  EXPECT_FALSE(platform::SaveFile("f", "x", 1));
  EXPECT_TRUE(fs::is_directory("f"));
  EXPECT_FALSE(platform::InputFile("absent").IsOpen());
}

TEST_F(PlatformFile, CreateEmptyFileNeverTouchesWhatIsThere) {
  WriteFile("kept", "data");
  EXPECT_FALSE(platform::CreateEmptyFile("kept"));
  EXPECT_EQ(ReadFile("kept"), "data");
  EXPECT_TRUE(platform::CreateEmptyFile("new"));
  EXPECT_EQ(fs::file_size("new"), 0u);
}

TEST_F(PlatformFile, ReplaceLeavesOnlyTheNewFile) {
  WriteFile("f", "old");
  ASSERT_TRUE(platform::SaveFile("f", "new contents", 12));
  EXPECT_EQ(ReadFile("f"), "new contents");
  EXPECT_EQ(Entries(), 1);
}

// A refusal says why, in words a message can carry.
TEST_F(PlatformFile, AFailedReplaceSaysWhy) {
  fs::create_directory("f");
  const platform::SaveResult r = platform::SaveFile("f", "x", 1);
  EXPECT_EQ(r.outcome, platform::SaveResult::kNotSaved);
  EXPECT_EQ(r.Cause(), "it is no regular file");
}

#ifdef _WIN32
// Another program holds the file open, sharing reading and writing but not deleting: the save
// fails and leaves nothing of its own behind (no new file, no backup of the system's replace).
TEST_F(PlatformFile, AReplaceTheHolderOfTheFileForbidsLeavesNoFile) {
  WriteFile("file.base", "old");
  HANDLE held = CreateFileW(L"file.base", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  for (int save = 0; save < 2; ++save) {
    const platform::SaveResult r = platform::SaveFile("file.base", "new", 3);
    EXPECT_FALSE(r.Landed());
    EXPECT_TRUE(r.error) << r.Cause();
  }
  CloseHandle(held);
  std::string left;
  for (const auto& e : fs::directory_iterator(".")) left += e.path().filename().string() + " ";
  EXPECT_EQ(left, "file.base ");
  EXPECT_EQ(ReadFile("file.base"), "old");
}
#endif

}  // namespace
