// The store and the platform layer on Windows semantics: ANSI code page text, the atomic save
// with MoveFileExW, files that are no disk files, and CreateProcessW with the application named.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/keystate.h"
#include "platform/process.h"
#include "store/BaseFile.h"
#include "store/PathFile.h"
#include "store/ScriptTable.h"
#include "WinWorkDir.h"

namespace {

namespace fs = std::filesystem;

TEST(WinCodePage, IsTheAnsiCodePageAndEveryByteRoundTrips) {
  EXPECT_EQ(platform::CodePageName(), "CP" + std::to_string(GetACP()));
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(platform::ToCodePage(platform::FromCodePage(byte)), byte) << "byte " << b;
  }
  EXPECT_EQ(platform::ToCodePage(u"\U0001F600"), "?");
}

TEST(WinCodePage, RussianSystemsHoldCyrillicInOneByteEach) {
  // Run in a Russian locale, which says so through FAVSCRIPTS_EXPECT_ACP.
  const char* expect = std::getenv("FAVSCRIPTS_EXPECT_ACP");
  ASSERT_NE(expect, nullptr) << "run this case in the cp1251 run";
  ASSERT_EQ(GetACP(), static_cast<UINT>(std::atoi(expect)));
  EXPECT_EQ(platform::ToCodePage(u"Привет"), "\xcf\xf0\xe8\xe2\xe5\xf2");
  EXPECT_EQ(platform::FromCodePage("\xcf\xf0\xe8\xe2\xe5\xf2"), u"Привет");
}

using WinFile = WinWorkDir;

TEST_F(WinFile, ReplaceWritesTheNewFileAndLeavesNothingElse) {
  Write("f", "old");
  ASSERT_TRUE(platform::ReplaceFileAtomically("f", "new contents", 12));
  EXPECT_EQ(Read("f"), "new contents");
  EXPECT_EQ(Entries(), 1);
}

TEST_F(WinFile, ReadOnlyFileIsRefusedAndKept) {
  Write("f", "old");
  ASSERT_TRUE(SetFileAttributesW(L"f", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(platform::ReplaceFileAtomically("f", "new", 3));
  EXPECT_EQ(Read("f"), "old");
  EXPECT_EQ(Entries(), 1);
}

TEST_F(WinFile, FileHeldOpenByAnotherProgramIsKept) {
  Write("f", "old");
  HANDLE h = CreateFileW(L"f", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(platform::ReplaceFileAtomically("f", "new", 3));
  CloseHandle(h);
  EXPECT_EQ(Read("f"), "old");
  EXPECT_EQ(Entries(), 1);
}

TEST_F(WinFile, DirectoryIsRefused) {
  fs::create_directory("f");
  EXPECT_FALSE(platform::ReplaceFileAtomically("f", "x", 1));
  EXPECT_FALSE(platform::InputFile("f").IsOpen());
  EXPECT_TRUE(fs::is_directory("f"));
}

TEST_F(WinFile, DevicesAndMissingFilesAreNotOpened) {
  EXPECT_FALSE(platform::InputFile("NUL").IsOpen());
  EXPECT_FALSE(platform::InputFile("absent").IsOpen());
}

TEST_F(WinFile, CreateEmptyFileNeverTruncates) {
  Write("kept", "data");
  EXPECT_FALSE(platform::CreateEmptyFile("kept"));
  EXPECT_EQ(Read("kept"), "data");
  EXPECT_TRUE(platform::CreateEmptyFile("new"));
  EXPECT_EQ(fs::file_size("new"), 0u);
}

using WinStore = WinWorkDir;

TEST_F(WinStore, SaveAndLoadRoundTripAndKeepAReadOnlyBase) {
  StoreText(ScriptTable[5].Name, "five");
  StoreText(ScriptTable[5].Lines[2], "line");
  ASSERT_TRUE(SaveBase());
  EXPECT_EQ(fs::file_size("file.base"), 3908700u);
  const std::string saved = Read("file.base");
  std::memset(&ScriptTable, 0, sizeof ScriptTable);
  LoadBase();
  EXPECT_EQ(ReadText(ScriptTable[5].Name), "five");
  EXPECT_EQ(ReadText(ScriptTable[5].Lines[2]), "line");
  ASSERT_TRUE(SetFileAttributesW(L"file.base", FILE_ATTRIBUTE_READONLY));
  StoreText(ScriptTable[1].Name, "changed");
  EXPECT_FALSE(SaveBase());
  EXPECT_EQ(Read("file.base"), saved);
}

TEST_F(WinStore, PathFileIsReadAndWrittenWithCrLf) {
  EXPECT_EQ(ReadPathFile("path.txt"), "");
  EXPECT_TRUE(fs::exists("path.txt"));
  ASSERT_TRUE(WritePathFile("path.txt", "C:\\My Tools\\ide.exe"));
  EXPECT_EQ(Read("path.txt"), "C:\\My Tools\\ide.exe\r\n");
  EXPECT_EQ(ReadPathFile("path.txt"), "C:\\My Tools\\ide.exe");
  EXPECT_EQ(FolderWithSeparator("C:\\favscripts\\favscripts.exe"), "C:\\favscripts\\");
}

using WinLaunch = WinWorkDir;

TEST_F(WinLaunch, StartsExactlyTheNamedProgramEvenWithSpacesInItsPath) {
  const fs::path marker = fs::path(platform::ExecutablePath()).parent_path() / MARKER_PROGRAM;
  fs::create_directory("my tools");
  fs::copy_file(marker, "my tools/the ide.exe");
  fs::copy_file(marker, "my.exe");  // where an unquoted command line would look first
  const fs::path program = dir_ / "my tools" / "the ide.exe";
  ASSERT_TRUE(platform::LaunchDetached(program.string()));
  for (int i = 0; i < 200 && !fs::exists(program.string() + ".ran"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_TRUE(fs::exists(program.string() + ".ran"));
  EXPECT_FALSE(fs::exists(dir_ / "my.exe.ran"));
}

TEST_F(WinLaunch, NothingHappensForEmptyOrMissingPaths) {
  EXPECT_FALSE(platform::LaunchDetached(""));
  EXPECT_FALSE(platform::LaunchDetached((dir_ / "absent.exe").string()));
  fs::create_directory("folder");
  EXPECT_FALSE(platform::LaunchDetached((dir_ / "folder").string()));
}

TEST(WinProcess, ExecutablePathNamesThisProgram) {
  EXPECT_EQ(fs::path(platform::ExecutablePath()).filename().string(), "win_tests.exe");
}

// The first look is at once, and a press made before the watcher started is no press of its.
TEST(WinKeyState, TheFirstLookIsAtOnceAndIgnoresAnEarlierPress) {
  INPUT keys[2] = {};
  for (int i = 0; i < 2; ++i) {
    keys[i].type = INPUT_KEYBOARD;
    keys[i].ki.wVk = VK_ESCAPE;
    keys[i].ki.dwFlags = i == 1 ? KEYEVENTF_KEYUP : 0;
  }
  ASSERT_EQ(SendInput(2, keys, sizeof keys[0]), 2u);
  Sleep(50);
  platform::EscapeKeyState escape;
  EXPECT_TRUE(escape.Available());
  const DWORD start = GetTickCount();
  const platform::EscapeKeyState::Report first = escape.Next();
  EXPECT_FALSE(first.down || first.pressedSince);
  EXPECT_LT(GetTickCount() - start, 80u);
}

}  // namespace
