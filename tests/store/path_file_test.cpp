#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../support/TestFiles.h"
#include "../support/WorkFolderTest.h"
#include "store/PathFile.h"

namespace {

using namespace testfiles;

struct LineCase {
  const char* label;
  std::string content;
  std::string expect;
};

// The test's folder as a user's own is: only its owner may change its names (a folder others may
// change names in is refused, see forms_tests PathTxtTrust).
class OwnFolderTest : public WorkFolderTest {
 protected:
  void SetUp() override { fs::permissions(dir(), fs::perms(0755)); }
};

class PathFileFirstLine : public OwnFolderTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(PathFileFirstLine, IsTheProgramPath) {
  WriteFile("path.txt", GetParam().content);
  EXPECT_EQ(ReadPathFile("path.txt"), GetParam().expect);
  EXPECT_EQ(FirstLine(GetParam().content), GetParam().expect);
}

const std::string kLong(kMaxPathLine, 'p');  // the longest first line that still counts
const std::string kCyrillic = "/home/u/\xd0\x9f\xd1\x80\xd0\xbe\xd0\xb3\xd0\xb0/ide";  // UTF-8 bytes as named

INSTANTIATE_TEST_SUITE_P(
    Cases, PathFileFirstLine,
    ::testing::Values(LineCase{"crlf", "/opt/ide/bin/ide\r\n", "/opt/ide/bin/ide"},
                      LineCase{"lf", "/opt/ide\n", "/opt/ide"},
                      LineCase{"no_line_break", "/opt/ide", "/opt/ide"},
                      LineCase{"lone_cr_dropped", "/opt/i\rde\r", "/opt/ide"},
                      LineCase{"lone_cr_one_character_before_the_lf", "/opt/id\re\n", "/opt/ide"},
                      LineCase{"cr_cr_lf", "/opt/ide\r\r\n", "/opt/ide"},
                      LineCase{"two_lines", "/first\r\n/second\r\n", "/first"},
                      LineCase{"ctrl_z_ends_text",
                               "/opt/i\x1a"
                               "de\r\n",
                               "/opt/i"},
                      LineCase{"empty", "", ""}, LineCase{"empty_first_line", "\r\n/second", ""},
                      LineCase{"spaces_kept", "  /my tools/ide  \r\n", "  /my tools/ide  "},
                      LineCase{"very_long", kLong + "\r\nrest", kLong},
                      LineCase{"cyrillic", kCyrillic + "\r\n", kCyrillic}),
    [](const auto& info) { return std::string(info.param.label); });

using PathFile = OwnFolderTest;

// A first line longer than any path is no path, and reading stops at the bound: a 4 GB file
// with no line break (sparse, so it costs no disk) neither stalls the start nor exhausts memory.
TEST_F(PathFile, FirstLineLongerThanAnyPathIsNoPath) {
  WriteFile("path.txt", std::string(kMaxPathLine + 1, 'p') + "\r\n");
  EXPECT_EQ(ReadPathFile("path.txt"), "");
  WriteFile("path.txt", "/opt/ide");
  ASSERT_EQ(::truncate("path.txt", 4LL << 30), 0);
  EXPECT_EQ(ReadPathFile("path.txt"), "");
}

TEST_F(PathFile, MissingFileIsCreatedEmpty) {
  EXPECT_EQ(ReadPathFile("path.txt"), "");
  ASSERT_TRUE(fs::is_regular_file("path.txt"));
  EXPECT_EQ(fs::file_size("path.txt"), 0u);
}

TEST_F(PathFile, FifoNeitherHangsNorIsReplaced) {
  ASSERT_EQ(::mkfifo("path.txt", 0666), 0);
  EXPECT_EQ(ReadPathFile("path.txt"), "");
  EXPECT_TRUE(fs::is_fifo("path.txt"));
}

TEST_F(PathFile, DirectoryGivesAnEmptyPath) {
  fs::create_directory("path.txt");
  EXPECT_EQ(ReadPathFile("path.txt"), "");
  EXPECT_TRUE(fs::is_directory("path.txt"));
}

TEST_F(PathFile, UnreadableFileIsNotTruncated) {
  WriteFile("path.txt", "/opt/ide\r\n");
  ::chmod("path.txt", 0200);  // its owner may write it but not read it
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown("path.txt", kNobody, kNoGroup), 0);
  }
  EXPECT_EQ(AsNobody([] { return ReadPathFile("path.txt") == "" ? 0 : 1; }), 0);
  ::chmod("path.txt", 0644);
  EXPECT_EQ(ReadFile("path.txt"), "/opt/ide\r\n");
}

TEST_F(PathFile, WriteEndsTheLineWithCrLfAndReadsBack) {
  ASSERT_TRUE(WritePathFile("path.txt", "/my tools/ide"));
  EXPECT_EQ(ReadFile("path.txt"), "/my tools/ide\r\n");
  EXPECT_EQ(ReadPathFile("path.txt"), "/my tools/ide");
}

TEST(FolderWithSeparator, CutsBackToTheLastSeparator) {
  EXPECT_EQ(FolderWithSeparator("/opt/favscripts/favscripts"), "/opt/favscripts/");
  EXPECT_EQ(FolderWithSeparator("/favscripts"), "/");
  EXPECT_EQ(FolderWithSeparator("favscripts"), "");
}

}  // namespace
