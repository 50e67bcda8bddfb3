// The store and the platform layer on Windows semantics: ANSI code page text, the atomic save
// with ReplaceFileW, files that are no disk files, and CreateProcessW with the application named.
#include <windows.h>
#include <gtest/gtest.h>
// After windows.h, which it needs.
#include <aclapi.h>
#include <tlhelp32.h>
#include <winioctl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../support/Run.h"
#include "../support/WorkFolderTest.h"
#include "commandline/ProgramCommands.h"
#include "forms/CollectionText.h"
#include "forms/ProgramPath.h"
#include "forms/Strip.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/keystate.h"
#include "platform/lock.h"
#include "platform/process.h"
#include "store/BaseFile.h"
#include "store/PathFile.h"
#include "store/ScriptTable.h"

namespace {

using namespace testfiles;

TEST(WinCodePage, IsTheAnsiCodePageAndEveryByteRoundTrips) {
  EXPECT_EQ(platform::CodePageName(), "CP" + std::to_string(GetACP()));
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(platform::ToCodePage(platform::FromCodePage(byte)), byte) << "byte " << b;
  }
  EXPECT_EQ(platform::ToCodePage(u"\U0001F600"), "?");
}

TEST(WinCodePageCp1251, RussianSystemsHoldCyrillicInOneByteEach) {
  // Run in a Russian locale, which says so through FAVSCRIPTS_EXPECT_ACP.
  const char* expect = std::getenv("FAVSCRIPTS_EXPECT_ACP");
  ASSERT_NE(expect, nullptr) << "run this case in the cp1251 run";
  ASSERT_EQ(GetACP(), static_cast<UINT>(std::atoi(expect)));
  EXPECT_EQ(platform::ToCodePage(u"Привет"), "\xcf\xf0\xe8\xe2\xe5\xf2");
  EXPECT_EQ(platform::FromCodePage("\xcf\xf0\xe8\xe2\xe5\xf2"), u"Привет");
}

// A file name is kept in the code page only as it is: "é", which Windows-1251 lacks, is no "e".
TEST(WinFileNameCp1251, ANameOutsideTheCodePageIsRefusedNotBestFit) {
  ASSERT_EQ(GetACP(), 1251u) << "run this case in the cp1251 run";
  EXPECT_EQ(platform::SystemPathFromUtf16(u"C:\\Юля\\ide.exe"), "C:\\\xde\xeb\xff\\ide.exe");
  EXPECT_EQ(platform::SystemPathFromUtf16(u"C:\\café\\marker.exe"), "");
  EXPECT_EQ(platform::SystemPathFromUtf16(u"C:\\\U0001F600.exe"), "");
}

using WinFile = WorkFolderTest;

TEST_F(WinFile, ReadOnlyFileIsRefusedAndKept) {
  WriteFile("f", "old");
  ASSERT_TRUE(SetFileAttributesW(L"f", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(platform::SaveFile("f", "new", 3));
  EXPECT_EQ(ReadFile("f"), "old");
  EXPECT_EQ(Entries(), 1);
}

TEST_F(WinFile, FileHeldOpenByAnotherProgramIsKept) {
  WriteFile("f", "old");
  HANDLE h = CreateFileW(L"f", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(platform::SaveFile("f", "new", 3));
  CloseHandle(h);
  EXPECT_EQ(ReadFile("f"), "old");
  EXPECT_EQ(Entries(), 1);
}

TEST_F(WinFile, DevicesAreNotOpened) { EXPECT_FALSE(platform::InputFile("NUL").IsOpen()); }

// Any running process but this one.
DWORD OtherLiveProcess() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  DWORD pid = 0;
  for (BOOL more = Process32FirstW(snap, &e); more && pid == 0; more = Process32NextW(snap, &e))
    if (e.th32ProcessID != 0 && e.th32ProcessID != GetCurrentProcessId()) pid = e.th32ProcessID;
  CloseHandle(snap);
  return pid;
}

// A save killed before its replace leaves "<name>.new-<pid>-<size>"; a later save removes such
// files of writers that are gone, and nothing else.
TEST_F(WinFile, LaterSaveRemovesOnlyTheLeftoversOfSavesThatAreGone) {
  const std::string live = std::to_string(OtherLiveProcess());
  ASSERT_NE(live, "0");
  // 4000000 and up: ids no process has.
  const struct {
    std::string name;
    std::string bytes;
    bool heldOpen;
    bool removed;
    bool secondName = false;  // a hard link to a file elsewhere, planted under the name
  } cases[] = {
      {"f.new-4000000-3", "new", false, true},
      {"f.new-4000004-3", "", false, true},  // killed before it had its size
      {"f.new-4000008-3", std::string(18, 'u'), false, false},
      {"f.new-4000012-backup", "new", false, false},
      {"f.new-" + live + "-3", "new", false, false},
      {"f.new-4000016-3", "new", true, false},
      // As earlier versions named them: removed at the size this save writes.
      {"f.new-4000020", "new", false, true},
      {"f.new-4000024", std::string(18, 'u'), false, false},
      {"f.new-4000028x", "new", false, false},
      // Taken when the plain name was: its random number after the size.
      {"f.new-4000032-3-1234567", "new", false, true},
      {"f.new-4000036-3-12x", "new", false, false},
      {"f.new-4000040-3", "new", false, false, true},
  };
  WriteFile("f", "old");
  HANDLE held = INVALID_HANDLE_VALUE;
  fs::create_directory("elsewhere");
  for (const auto& c : cases) {
    if (c.secondName) {
      WriteFile("elsewhere/" + c.name, c.bytes);
      ASSERT_TRUE(CreateHardLinkA(c.name.c_str(), ("elsewhere/" + c.name).c_str(), nullptr));
      continue;
    }
    WriteFile(c.name, c.bytes);
    // Held by a reader that would let others delete it: the sweep itself must leave it.
    if (c.heldOpen)
      held = CreateFileA(c.name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  }
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(platform::SaveFile("f", "new", 3));
  CloseHandle(held);
  EXPECT_EQ(ReadFile("f"), "new");
  for (const auto& c : cases) EXPECT_EQ(!fs::exists(c.name), c.removed) << c.name;
}

TEST_F(WinFile, ReplacedFileKeepsItsAttributes) {
  WriteFile("f", "old");
  const DWORD marks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  ASSERT_TRUE(SetFileAttributesW(L"f", marks));
  ASSERT_EQ(GetFileAttributesW(L"f") & marks, marks) << "the file system keeps no such marks";
  ASSERT_TRUE(platform::SaveFile("f", "new", 3));
  EXPECT_EQ(ReadFile("f"), "new");
  EXPECT_EQ(GetFileAttributesW(L"f") & marks, marks);
  EXPECT_EQ(Entries(), 1);
}

// A file made new takes no marks from a file that was not there.
TEST_F(WinFile, AMadeFileIsNeitherHiddenNorSystem) {
  ASSERT_TRUE(platform::SaveFile("g", "new", 3));
  EXPECT_EQ(ReadFile("g"), "new");
  EXPECT_EQ(GetFileAttributesW(L"g") & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), 0u);
}

using WinStore = WorkFolderTest;

TEST_F(WinStore, SaveAndLoadRoundTripAndKeepAReadOnlyBase) {
  StoreText(ScriptTable[5].Name, "five");
  StoreText(ScriptTable[5].Lines[2], "line");
  ASSERT_TRUE(SaveBase());
  EXPECT_EQ(fs::file_size("file.base"), 3908700u);
  const std::string saved = ReadFile("file.base");
  ClearTable();
  LoadBase();
  EXPECT_EQ(ReadText(ScriptTable[5].Name), "five");
  EXPECT_EQ(ReadText(ScriptTable[5].Lines[2]), "line");
  ASSERT_TRUE(SetFileAttributesW(L"file.base", FILE_ATTRIBUTE_READONLY));
  StoreText(ScriptTable[1].Name, "changed");
  EXPECT_FALSE(SaveBase());
  EXPECT_EQ(ReadFile("file.base"), saved);
}

TEST_F(WinStore, PathFileIsReadAndWrittenWithCrLf) {
  EXPECT_EQ(ReadPathFile("path.txt"), "");
  EXPECT_TRUE(fs::exists("path.txt"));
  ASSERT_TRUE(WritePathFile("path.txt", "C:\\My Tools\\ide.exe"));
  EXPECT_EQ(ReadFile("path.txt"), "C:\\My Tools\\ide.exe\r\n");
  EXPECT_EQ(ReadPathFile("path.txt"), "C:\\My Tools\\ide.exe");
  EXPECT_EQ(FolderWithSeparator("C:\\favscripts\\favscripts.exe"), "C:\\favscripts\\");
}

using WinFolderLock = WorkFolderTest;
using platform::FolderLock;

// A running strip holds its folder shared: an import there is refused and changes nothing, and
// goes through once the strip has gone.
TEST_F(WinFolderLock, AStripsLockRefusesAnImportUntilItEnds) {
  StoreText(ScriptTable[7].Name, "seven");
  WriteFile("collection.txt", forms::CollectionText(ScriptTable));
  ClearTable();
  {
    const FolderLock strip(".", FolderLock::kShared);
    ASSERT_TRUE(strip.Held());
    EXPECT_EQ(commandline::RunProgramCommand({"--import", "collection.txt"}), 1);
    EXPECT_FALSE(fs::exists("file.base"));
  }
  EXPECT_EQ(commandline::RunProgramCommand({"--import", "collection.txt"}), 0);
  ClearTable();
  ASSERT_TRUE(LoadBase());
  EXPECT_EQ(ReadText(ScriptTable[7].Name), "seven");
}

TEST_F(WinFolderLock, StripsShareTheFolderAndAnImportHoldsItAlone) {
  {
    const FolderLock first(".", FolderLock::kShared), second(".", FolderLock::kShared);
    EXPECT_TRUE(first.Held() && second.Held());
    EXPECT_FALSE(first.Refused() || second.Refused());
  }
  const FolderLock import(".", FolderLock::kExclusive);
  ASSERT_TRUE(import.Held());
  const FolderLock another(".", FolderLock::kExclusive);
  EXPECT_TRUE(another.Refused());
  EXPECT_FALSE(another.Held());
}

// Any program that opens the folder without sharing write access holds it as an import does:
// the refusal names the folder and says that it may be either.
TEST_F(WinFolderLock, AFolderHeldWithoutSharingIsNotCalledAnImport) {
  const HANDLE holder = CreateFileW(L".", FILE_LIST_DIRECTORY, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const FolderLock import(".", FolderLock::kExclusive);
  CloseHandle(holder);
  EXPECT_EQ(import.RefusedBy(), FolderLock::kExclusiveHolder);
  EXPECT_EQ(import.Why(), "another program holds " + platform::FullPath(".") +
                              " (an import, or a program that opened it without sharing it)");
  EXPECT_NE(platform::FullPath("."), ".");
}

// A strip started during an import waits for it, and then loads what the import saved.
TEST_F(WinFolderLock, AStripStartedDuringAnImportWaitsForItsEnd) {
  auto import = std::make_unique<FolderLock>(".", FolderLock::kExclusive);
  ASSERT_TRUE(import->Held());
  std::atomic<bool> importEnded{false}, stripLocked{false}, endedFirst{false};
  std::thread strip([&] {
    const FolderLock lock(".", FolderLock::kShared);
    endedFirst = importEnded.load();
    stripLocked = lock.Held();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  importEnded = true;
  import.reset();
  strip.join();
  EXPECT_TRUE(stripLocked);
  EXPECT_TRUE(endedFirst) << "the strip's lock came while the import held the folder";
}

// A folder held for good by a program that shares no right to add files keeps no strip from
// starting: the strip's lock gives up after its wait, refused, and says who may hold the folder.
TEST_F(WinFolderLock, AStripDoesNotWaitForGoodOnAHeldFolder) {
  const HANDLE holder = CreateFileW(L".", FILE_LIST_DIRECTORY, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  std::atomic<bool> done{false};
  std::optional<FolderLock> strip;
  std::thread starting([&] {
    strip.emplace(".", FolderLock::kShared);
    done = true;
  });
  for (int tenths = 0; tenths < 150 && !done; ++tenths)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const bool gaveUp = done;
  CloseHandle(holder);  // lets a lock that still waits end
  starting.join();
  ASSERT_TRUE(gaveUp) << "the strip still waited after 15 s";
  EXPECT_FALSE(strip->Held());
  EXPECT_EQ(strip->RefusedBy(), FolderLock::kExclusiveHolder);
  EXPECT_EQ(strip->Why(),
            platform::FullPath(".") +
                " has been held for 5 s by an import, or by a program that opened it without sharing it");
}

// A junction at `link` (a new folder) to the folder `target` (a full path); false where the
// system makes none.
bool MakeJunction(const std::wstring& link, const std::wstring& target) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  const HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const std::wstring names = L"\\??\\" + target + L'\0' + L'\0';  // the substitute name, an empty print name
  const WORD substituteBytes = static_cast<WORD>((target.size() + 4) * sizeof(wchar_t));
  const WORD dataBytes = static_cast<WORD>(4 * sizeof(WORD) + names.size() * sizeof(wchar_t));
  std::vector<BYTE> buffer(8 + dataBytes);
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  const WORD header[6] = {
      dataBytes, 0, 0, substituteBytes, static_cast<WORD>(substituteBytes + sizeof(wchar_t)), 0};
  std::memcpy(buffer.data(), &tag, 4);
  std::memcpy(buffer.data() + 4, header, sizeof header);
  std::memcpy(buffer.data() + 16, names.data(), names.size() * sizeof(wchar_t));
  DWORD returned = 0;
  const bool made = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                    static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
  CloseHandle(h);
  return made;
}

using WinFolderKey = WorkFolderTest;

// A folder's locks go by the folder itself, never by a path to it: its 8.3 short name, a subst
// drive and a junction to it give its key and meet its strip's lock; another folder gives another
// key. An alias the system under test does not make is said, not failed.
TEST_F(WinFolderKey, EveryPathToAFolderMeetsItsStrip) {
  fs::create_directory("A Folder With A Long Name");
  fs::create_directory("another");
  const std::string full = platform::FullPath("A Folder With A Long Name");
  const std::optional<std::string> key = platform::FolderKey(full.c_str());
  ASSERT_TRUE(key);
  EXPECT_NE(platform::FolderKey("another"), key);
  platform::StripLock strip(full);
  ASSERT_EQ(strip.Take(), platform::StripLock::kTaken);

  std::vector<std::pair<std::string, std::string>> aliases;  // what, path
  wchar_t shortName[MAX_PATH];
  const DWORD n = GetShortPathNameW(std::wstring(full.begin(), full.end()).c_str(), shortName, MAX_PATH);
  const std::string shortPath(shortName, shortName + (n < MAX_PATH ? n : 0));
  if (!shortPath.empty() && shortPath != full) {
    aliases.emplace_back("its 8.3 name", shortPath);
  } else {
    std::printf("no 8.3 name here: not tried\n");
  }
  wchar_t drive[] = L"Q:";
  for (const DWORD used = GetLogicalDrives(); drive[0] <= L'Z' && (used & (1u << (drive[0] - L'A'))) != 0;)
    ++drive[0];
  const bool substituted =
      drive[0] <= L'Z' && DefineDosDeviceW(0, drive, std::wstring(full.begin(), full.end()).c_str());
  const std::wstring root = std::wstring(drive) + L"\\";
  if (substituted && GetFileAttributesW(root.c_str()) != INVALID_FILE_ATTRIBUTES) {
    aliases.emplace_back("a subst drive", std::string(1, static_cast<char>(drive[0])) + ":\\");
  } else {
    std::printf("no subst drive here: not tried\n");
  }
  if (MakeJunction(L"junction", std::wstring(full.begin(), full.end()))) {
    aliases.emplace_back("a junction", platform::FullPath("junction"));
  } else {
    std::printf("no junction here: not tried\n");
  }
  for (const auto& [what, path] : aliases) {
    SCOPED_TRACE(what + " " + path);
    EXPECT_EQ(platform::FolderKey(path.c_str()), key);
    platform::StripLock second(path);
    EXPECT_EQ(second.Take(), platform::StripLock::kRunning) << "a second strip would run";
  }
  if (substituted) DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive, nullptr);
  RemoveDirectoryW(L"junction");
}

using WinLaunch = WorkFolderTest;

TEST_F(WinLaunch, NothingHappensForEmptyOrMissingPaths) {
  EXPECT_FALSE(platform::LaunchDetached(""));
  EXPECT_FALSE(platform::LaunchDetached((dir() / "absent.exe").string()));
  fs::create_directory("folder");
  EXPECT_FALSE(platform::LaunchDetached((dir() / "folder").string()));
}

// What a copy of the marker program was started with, once it has said so.
struct Started {
  std::vector<std::string> argv;
  int consoleProcesses = -1;
};

std::optional<Started> WaitForStart(const fs::path& program) {
  const fs::path report = program.string() + ".ran";
  for (int i = 0; i < 200 && !fs::exists(report); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  if (!fs::exists(report)) return std::nullopt;
  std::ifstream in(report, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t eol = text.find('\n');
  const int argc = std::stoi(text.substr(0, eol));
  Started started;
  for (std::size_t at = eol + 1; at < text.size();) {
    const std::size_t end = text.find('\0', at);
    if (static_cast<int>(started.argv.size()) < argc)
      started.argv.push_back(text.substr(at, end - at));
    else
      started.consoleProcesses = std::stoi(text.substr(at, end - at));
    at = end + 1;
  }
  return started;
}

struct WinRunCase {
  const char* label;
  std::string pathFile;  // $DIR is the working folder
  RunResult result;
  const char* program;                 // which marker ran, from the working folder
  std::vector<std::string> arguments;  // after argv[0], which is the program's full path
  int console = 1;                     // processes on the marker's console: itself, or a starter too
  friend void PrintTo(const WinRunCase& c, std::ostream* os) { *os << c.label; }
};

// Adds an entry to the folder's ACL that lets everyone add files to it.
bool LetEveryoneAddFiles(const wchar_t* folder) {
  PACL old = nullptr, updated = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old,
                            nullptr, &sd) != ERROR_SUCCESS)
    return false;
  EXPLICIT_ACCESSW everyone{};
  everyone.grfAccessPermissions = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
  everyone.grfAccessMode = GRANT_ACCESS;
  everyone.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  everyone.Trustee.ptstrName = const_cast<wchar_t*>(L"EVERYONE");
  const bool set =
      SetEntriesInAclW(1, &everyone, old, &updated) == ERROR_SUCCESS &&
      SetNamedSecurityInfoW(const_cast<wchar_t*>(folder), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, updated, nullptr) == ERROR_SUCCESS;
  LocalFree(updated);
  LocalFree(sd);
  return set;
}

class WinRunFromPathFile : public WorkFolderTest, public ::testing::WithParamInterface<WinRunCase> {
 protected:
  void SetUp() override {
    const fs::path marker = fs::path(platform::ExecutablePath()).parent_path() / MARKER_PROGRAM;
    fs::create_directory("my tools");
    fs::create_directory("bin");
    fs::create_directory("folder");
    for (const char* name : {"ide.exe", "my tools/the ide.exe", "my.exe", "bin/favtool.exe"})
      fs::copy_file(marker, name);
    // A folder everyone may add files to, with a program of the user's in it.
    fs::create_directory("open");
    fs::copy_file(marker, "open/the.exe");
    ASSERT_TRUE(LetEveryoneAddFiles(L"open"));
    wchar_t path[32768];
    const DWORD n = GetEnvironmentVariableW(L"PATH", path, 32768);
    oldPath_.assign(path, n < 32768 ? n : 0);
    SetEnvironmentVariableW(L"PATH", ((dir() / "bin").wstring() + L";" + oldPath_).c_str());
  }
  void TearDown() override { SetEnvironmentVariableW(L"PATH", oldPath_.c_str()); }
  std::string Here(std::string text) const {
    for (std::size_t at; (at = text.find("$DIR")) != std::string::npos;) text.replace(at, 4, dir().string());
    return text;
  }
  std::vector<fs::path> Reports() const {
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(dir()))
      if (e.path().extension() == ".ran") found.push_back(e.path());
    return found;
  }
  std::wstring oldPath_;
};

TEST_P(WinRunFromPathFile, StartsTheProgramTheLineNamesWithItsArgumentsInAConsoleOfItsOwn) {
  const WinRunCase& c = GetParam();
  WriteFile("path.txt", Here(c.pathFile));
  forms::ReadProgramPath();
  EXPECT_EQ(RunSucceeds(), c.result != RunResult::Failed);
  if (c.result != RunResult::Started) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Reports(), std::vector<fs::path>{});
    return;
  }
  const fs::path program = (dir() / c.program).make_preferred();
  const std::optional<Started> started = WaitForStart(program);
  ASSERT_TRUE(started) << c.program << " did not run";
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  EXPECT_EQ(started->argv, argv);
  // Alone on a console: neither none (a detached start) nor ours.
  EXPECT_EQ(started->consoleProcesses, c.console);
  EXPECT_EQ(Reports(), std::vector<fs::path>{program.string() + ".ran"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WinRunFromPathFile,
    ::testing::Values(
        WinRunCase{"whole_line_naming_a_file", "$DIR\\ide.exe\r\n", RunResult::Started, "ide.exe", {}},
        WinRunCase{"unquoted_path_with_blanks",
                   "$DIR\\my tools\\the ide.exe\r\n",
                   RunResult::Started,
                   "my tools/the ide.exe",
                   {}},
        WinRunCase{"unquoted_path_with_blanks_and_arguments",
                   "$DIR\\my tools\\the ide.exe -Mobjfpc",
                   RunResult::Started,
                   "my tools/the ide.exe",
                   {"-Mobjfpc"}},
        WinRunCase{"quoted_path_and_arguments",
                   R"("$DIR\my tools\the ide.exe" a "b c" d\"e)",
                   RunResult::Started,
                   "my tools/the ide.exe",
                   {"a", "b c", "d\"e"}},
        WinRunCase{"backslashes_survive",
                   R"("$DIR\my tools\the ide.exe" "C:\b c\\" C:\a\ \\srv\x)",
                   RunResult::Started,
                   "my tools/the ide.exe",
                   {"C:\\b c\\", "C:\\a\\", "\\\\srv\\x"}},
        // The program's own parsing would run its name on into the argument ("…ide.exe-x").
        WinRunCase{"quoted_path_followed_at_once_by_an_argument",
                   R"("$DIR\my tools\the ide.exe"-x "y z")",
                   RunResult::Started,
                   "my tools/the ide.exe",
                   {"-x", "y z"}},
        WinRunCase{"name_without_exe", "$DIR\\ide -x", RunResult::Started, "ide.exe", {"-x"}},
        WinRunCase{"whole_line_without_exe", "$DIR\\ide", RunResult::Started, "ide.exe", {}},
        WinRunCase{"bare_name_in_the_working_folder", "ide -x", RunResult::Started, "ide.exe", {"-x"}},
        WinRunCase{"bare_name_along_path", "favtool.exe x", RunResult::Started, "bin/favtool.exe", {"x"}},
        WinRunCase{
            "bare_name_without_exe_along_path", "favtool x", RunResult::Started, "bin/favtool.exe", {"x"}},
        // cmd takes its line as written: requoted, it would cut the path at its first blank.
        WinRunCase{"cmd_line_keeps_its_own_quoting",
                   R"(cmd /c ""$DIR\my tools\the ide.exe" -a")",
                   RunResult::Started,
                   "my tools/the ide.exe",
                   {"-a"},
                   2},
        WinRunCase{
            "blanks_around_the_command", " \t$DIR\\ide.exe -x ", RunResult::Started, "ide.exe", {"-x"}},
        WinRunCase{"empty_path_starts_nothing_and_is_no_error", "", RunResult::NothingToStart, "", {}},
        WinRunCase{"blanks_only_start_nothing", "  ", RunResult::NothingToStart, "", {}},
        // A program shorter than the line, where others may have put it, is no program of the
        // user's; named by the whole line, it is the one the user chose.
        WinRunCase{"shorter_program_in_a_folder_others_may_add_to",
                   "$DIR\\open\\the.exe -x",
                   RunResult::Failed,
                   "",
                   {}},
        WinRunCase{"whole_line_in_a_folder_others_may_add_to",
                   "$DIR\\open\\the.exe",
                   RunResult::Started,
                   "open/the.exe",
                   {}},
        WinRunCase{"missing_program", "$DIR\\absent.exe -x", RunResult::Failed, "", {}},
        WinRunCase{"bare_name_nowhere", "no-such-favtool -x", RunResult::Failed, "", {}},
        WinRunCase{"folder", "$DIR\\folder", RunResult::Failed, "", {}},
        WinRunCase{"quoted_folder", R"("$DIR\folder" x)", RunResult::Failed, "", {}},
        // The line goes through "my tools": a program in it or none, never "my.exe".
        WinRunCase{"missing_program_in_a_folder_with_a_blank",
                   "$DIR\\my tools\\gone.exe -x",
                   RunResult::Failed,
                   "",
                   {}},
        WinRunCase{"missing_program_in_a_folder_with_a_blank_alone",
                   "$DIR\\my tools\\gone.exe",
                   RunResult::Failed,
                   "",
                   {}},
        WinRunCase{
            "nul_byte_in_an_argument", std::string("$DIR\\ide.exe a\0junk", 19), RunResult::Failed, "", {}}),
    [](const auto& info) { return std::string(info.param.label); });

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
