// The file a dialog's choice stands for, where names are bytes: a name that is not UTF-8 shows
// like other names, and the choice is kept only when its text stands for exactly one file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../support/WorkFolderTest.h"
#include "platform/filename.h"
#include "platform/utf8.h"

namespace {

// A path as a dialog shows and gives it: as text, UTF-16.
std::u16string Shown(const std::string& bytes) {
  const std::string utf8 = platform::ShownAsUtf8(bytes);
  std::u16string text;
  for (std::size_t i = 0, size = 0; i < utf8.size(); i += size) {
    const char32_t c = platform::Utf8At(utf8, i, size);
    if (c < 0x10000) {
      text += static_cast<char16_t>(c);
    } else {
      text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return text;
}

const std::string r = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

struct ChoiceCase {
  const char* what;
  std::vector<std::string> files;  // made in the work folder; the last is the one chosen
  bool kept;
};

class SystemFileName : public WorkFolderTest, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(SystemFileName, IsTheChoiceOnlyWhenItsTextStandsForOneFile) {
  const std::string folder = dir().native() + "/";
  for (const std::string& name : GetParam().files) {
    const std::string path = folder + name;
    if (name.find('/') != std::string::npos) ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0755);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
  }
  const std::string chosen = folder + GetParam().files.back();
  EXPECT_EQ(platform::SystemFileName(Shown(chosen)), GetParam().kept ? chosen : "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, SystemFileName,
    testing::Values(
        ChoiceCase{"utf8", {"ide"}, true}, ChoiceCase{"cyrillic", {"Юля"}, true},
        ChoiceCase{"not_utf8_alone", {"prog\xE9"}, false},
        ChoiceCase{"replacement_character_alone", {"prog" + r}, true},
        ChoiceCase{"not_utf8_beside_its_look_alike", {"prog\xE9", "prog" + r}, false},
        ChoiceCase{"a_cut_sequence_beside_its_look_alike", {"prog\xE2\x82", "prog" + r + r}, false},
        ChoiceCase{"two_bytes_are_no_look_alike_of_one", {"prog\xE9\xE9", "prog" + r}, true},
        ChoiceCase{"in_a_folder_that_is_not_utf8", {"dir\xE9/prog"}, false},
        ChoiceCase{"in_a_folder_named_with_u_fffd", {"dir" + r + "/prog"}, true},
        ChoiceCase{"in_a_folder_beside_its_look_alike", {"dir\xE9/x", "dir" + r + "/prog"}, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(SystemFileNameOf, NothingThereOrARelativePathIsNoFile) {
  EXPECT_EQ(platform::SystemFileName(u"/nonexistent/ide"), "");
  EXPECT_EQ(platform::SystemFileName(u"ide"), "");
  EXPECT_EQ(platform::SystemFileName(u""), "");
}

}  // namespace
