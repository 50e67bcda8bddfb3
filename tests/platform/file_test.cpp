#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../support/RequireRoot.h"
#include "../support/TestFiles.h"
#include "platform/file.h"

namespace {

using namespace testfiles;

class PlatformFile : public ::testing::Test {
 protected:
  TempWorkDir dir_;
};

TEST_F(PlatformFile, InputFileReadsARegularFileInFull) {
  WriteFile("a", std::string(100000, 'a'));
  platform::InputFile in("a");
  ASSERT_TRUE(in.IsOpen());
  std::string buf(200000, '\0');
  EXPECT_EQ(in.Read(buf.data(), buf.size()), 100000u);
}

TEST_F(PlatformFile, InputFileRefusesWhatIsNoRegularFile) {
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  fs::create_directory("dir");
  fs::create_symlink("/dev/null", "dev");
  fs::create_symlink("nowhere", "dangling");
  fs::create_symlink("loop", "loop");
  for (const char* name : {"fifo", "dir", "dev", "dangling", "loop", "absent"}) {
    EXPECT_FALSE(platform::InputFile(name).IsOpen()) << name;
  }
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
  ASSERT_TRUE(platform::ReplaceFileAtomically("f", "new contents", 12));
  EXPECT_EQ(ReadFile("f"), "new contents");
  int entries = 0;
  for (auto& e : fs::directory_iterator(".")) entries += e.path().filename() != "f";
  EXPECT_EQ(entries, 0);
}

TEST_F(PlatformFile, NewFileGetsThePermissionsTheUmaskLeaves) {
  for (const auto& [mask, expect] : {std::pair{022, 0644}, {027, 0640}, {077, 0600}}) {
    fs::remove("f");
    const mode_t old = ::umask(mask);
    ASSERT_TRUE(platform::ReplaceFileAtomically("f", "x", 1));
    ::umask(old);
    EXPECT_EQ(fs::status("f").permissions(), fs::perms(expect)) << "umask " << std::oct << mask;
  }
}

TEST_F(PlatformFile, DanglingSymlinkIsRefused) {
  fs::create_symlink("missing-target", "f");
  EXPECT_FALSE(platform::ReplaceFileAtomically("f", "x", 1));
  EXPECT_TRUE(fs::is_symlink("f"));
}

TEST_F(PlatformFile, SavingAsRootKeepsTheOwner) {
  REQUIRE_ROOT();
  WriteFile("f", "old");
  ASSERT_EQ(::chown("f", kNobody, kNoGroup), 0);
  ASSERT_TRUE(platform::ReplaceFileAtomically("f", "new", 3));
  struct stat st;
  ASSERT_EQ(::stat("f", &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
}

TEST(SystemPath, IsUtf8) {
  EXPECT_EQ(platform::SystemPathFromUtf16(u"/home/Юля/ide"), "/home/\xd0\xae\xd0\xbb\xd1\x8f/ide");
  // The edges of each UTF-8 length: one, two, three and four bytes.
  EXPECT_EQ(platform::SystemPathFromUtf16(u"\u007f|\u0080|\u07ff|\u0800|\uffff"),
            "\x7f|\xc2\x80|\xdf\xbf|\xe0\xa0\x80|\xef\xbf\xbf");
  EXPECT_EQ(platform::SystemPathFromUtf16(u"/\U00010000/\U0010FFFF"), "/\xf0\x90\x80\x80/\xf4\x8f\xbf\xbf");
}

}  // namespace
