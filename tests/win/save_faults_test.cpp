// The Windows save where the system fails it: through the table of calls the save makes
// (platform/win/write_calls.h), as the POSIX suite's fault shim does over libc. Under wine none of
// these happen by themselves: a full disk makes WriteFile fail outright (never a success that took
// nothing), FlushFileBuffers of a file on the Linux side cannot fail or be seen, and ReplaceFileW
// never stops half-way.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "../support/WorkFolderTest.h"
#include "platform/file.h"
#include "platform/win/system_error.h"
#include "platform/win/write_calls.h"

namespace {

using namespace testfiles;
using platform::SaveResult;
using platform::win::writeCalls;

// What the system does to the replace.
enum class Replace {
  kAsItIs,
  kRefused,        // ERROR_UNABLE_TO_REMOVE_REPLACED: both files keep their names
  kOldDeleted,     // ERROR_UNABLE_TO_MOVE_REPLACEMENT: the old file gone, the new one under its own name
  kOldMovedAside,  // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: the old file under another name, the new one under
                   // its own
  kOldDeletedUnsaid,  // the old file gone, the error another (ERROR_ACCESS_DENIED)
};

struct Faults {
  DWORD writeCap = 0;        // the most a WriteFile takes; 0: all it is given
  long long zeroAfter = -1;  // once this many bytes are written, WriteFile succeeds taking none
  DWORD writeError = 0;      // every WriteFile fails with it
  bool flushFails = false;
  Replace replace = Replace::kAsItIs;
  bool moveFails = false;
  bool console = false;  // every handle is a console
};
Faults faults;

// What the save did.
struct Seen {
  long long written = 0;
  std::vector<std::string> calls;    // "write f.new", "flush f.new", "replace f f.new", "move f.new f"
  std::vector<std::wstring> pieces;  // what a console was given, call by call
};
Seen seen;

// A file's name as the calls show it: a save's new file "<name>.new".
std::string Shown(std::wstring path) {
  path = path.substr(path.find_last_of(L"\\/") + 1);
  if (const size_t at = path.find(L".new-"); at != std::wstring::npos) path.resize(at + 4);
  return std::string(path.begin(), path.end());
}

std::string Shown(HANDLE h) {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetFinalPathNameByHandleW(h, path, MAX_PATH * 4, FILE_NAME_NORMALIZED);
  return n == 0 || n >= MAX_PATH * 4 ? "?" : Shown(std::wstring(path, n));
}

BOOL WINAPI FaultyWrite(HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  seen.calls.push_back("write " + Shown(h));
  if (faults.writeError != 0) {
    SetLastError(faults.writeError);
    return FALSE;
  }
  if (faults.zeroAfter >= 0 && seen.written >= faults.zeroAfter) {
    *written = 0;
    SetLastError(ERROR_SUCCESS);  // as a call that succeeded may leave it
    return TRUE;
  }
  if (faults.writeCap != 0) size = std::min(size, faults.writeCap);
  const BOOL ok = ::WriteFile(h, data, size, written, overlapped);
  if (ok) seen.written += *written;
  return ok;
}

BOOL WINAPI FaultyFlush(HANDLE h) {
  seen.calls.push_back("flush " + Shown(h));
  if (!faults.flushFails) return ::FlushFileBuffers(h);
  SetLastError(ERROR_IO_DEVICE);
  return FALSE;
}

BOOL WINAPI FaultyReplace(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude,
                          LPVOID reserved) {
  seen.calls.push_back("replace " + Shown(replaced) + " " + Shown(replacement));
  switch (faults.replace) {
    case Replace::kAsItIs: return ::ReplaceFileW(replaced, replacement, backup, flags, exclude, reserved);
    case Replace::kRefused: SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED); break;
    case Replace::kOldDeleted:
      if (!DeleteFileW(replaced)) return FALSE;
      SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
      break;
    case Replace::kOldDeletedUnsaid:
      if (!DeleteFileW(replaced)) return FALSE;
      SetLastError(ERROR_ACCESS_DENIED);
      break;
    case Replace::kOldMovedAside:
      if (!MoveFileW(replaced, (std::wstring(replaced) + L"~aside").c_str())) return FALSE;
      SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
      break;
  }
  return FALSE;
}

BOOL WINAPI FaultyMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
  seen.calls.push_back("move " + Shown(from) + " " + Shown(to));
  if (!faults.moveFails) return ::MoveFileExW(from, to, flags);
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

BOOL WINAPI FaultyConsoleMode(HANDLE h, LPDWORD mode) {
  if (!faults.console) return ::GetConsoleMode(h, mode);
  *mode = ENABLE_PROCESSED_OUTPUT;
  return TRUE;
}

// Takes every piece whole, without showing it anywhere.
BOOL WINAPI FaultyWriteConsole(HANDLE, const VOID* text, DWORD size, LPDWORD written, LPVOID) {
  seen.pieces.emplace_back(static_cast<const wchar_t*>(text), size);
  *written = faults.zeroAfter >= 0 && seen.written >= faults.zeroAfter ? 0 : size;
  seen.written += *written;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

class WinSaveFault : public WorkFolderTest {
 protected:
  void SetUp() override {
    faults = {};
    seen = {};
    writeCalls = {FaultyWrite, FaultyFlush, FaultyReplace, FaultyMove, FaultyConsoleMode, FaultyWriteConsole};
  }
  void TearDown() override { writeCalls = system_; }
  // The files whose names a save gives its new files, and their contents.
  static std::vector<std::pair<std::string, std::string>> NewFiles() {
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& e : fs::directory_iterator("."))
      if (e.path().filename().string().find(".new-") != std::string::npos)
        found.emplace_back(e.path().filename().string(), ReadFile(e.path()));
    return found;
  }

 private:
  const platform::win::WriteCalls system_ = writeCalls;
};

struct SaveFaultCase {
  const char* label;
  bool oldThere;  // "f" holds "old" before the save
  Faults faults;
  SaveResult::Outcome outcome;
  std::string cause;                // the start of the result's Cause()
  std::optional<std::string> file;  // what "f" holds after it (nothing there: none)
  bool newKept;                     // the new contents left under the new file's name, the only copy
  friend void PrintTo(const SaveFaultCase& c, std::ostream* os) { *os << c.label; }
};

class WinSaveFaults : public WinSaveFault, public ::testing::WithParamInterface<SaveFaultCase> {};

// No two pieces of it alike, so that a piece written twice, or in the wrong place, shows.
const std::string kNew = [] {
  std::string text;
  for (int i = 0; text.size() < 100000; ++i) text += std::to_string(i) + ' ';
  text.resize(100000);
  return text;
}();

// Contents as a failure shows them: their size and how they start and end.
std::string Summary(const std::optional<std::string>& bytes) {
  if (!bytes) return "nothing";
  const std::string& b = *bytes;
  return std::to_string(b.size()) + " bytes [" + b.substr(0, 8) + "..." +
         b.substr(b.size() - std::min<size_t>(b.size(), 8)) + "], " +
         std::to_string(std::count(b.begin(), b.end(), '\0')) + " zero";
}

TEST_P(WinSaveFaults, TheOldContentsOrTheNewAreWholeAndTheResultSaysWhich) {
  const SaveFaultCase& c = GetParam();
  if (c.oldThere) WriteFile("f", "old");
  faults = c.faults;
  const SaveResult r = platform::SaveFile("f", kNew.data(), kNew.size());
  EXPECT_EQ(r.outcome, c.outcome) << r.Cause();
  EXPECT_EQ(r.Cause().substr(0, c.cause.size()), c.cause);
  EXPECT_EQ(Summary(fs::exists("f") ? std::optional(ReadFile("f")) : std::nullopt), Summary(c.file));
  const auto left = NewFiles();
  if (!c.newKept) {
    EXPECT_TRUE(left.empty()) << left.front().first;
    return;
  }
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(Summary(left[0].second), Summary(kNew)) << left[0].first;
  // The message names where the collection now is.
  EXPECT_NE(r.why.find(left[0].first + " only"), std::string::npos) << r.why;
}

const std::string kDiskFull =
    "writing the new file: " + platform::win::SystemError(ERROR_DISK_FULL).message();

INSTANTIATE_TEST_SUITE_P(
    All, WinSaveFaults,
    ::testing::Values(
        SaveFaultCase{
            "short_writes_go_on_to_the_end", true, {.writeCap = 4096}, SaveResult::kSaved, "", kNew, false},
        SaveFaultCase{"a_write_taking_nothing_is_a_full_disk",
                      true,
                      {.writeCap = 4096, .zeroAfter = 8192},
                      SaveResult::kNotSaved,
                      kDiskFull,
                      "old",
                      false},
        SaveFaultCase{"a_first_write_taking_nothing",
                      false,
                      {.zeroAfter = 0},
                      SaveResult::kNotSaved,
                      kDiskFull,
                      std::nullopt,
                      false},
        SaveFaultCase{"a_failing_write",
                      true,
                      {.writeError = ERROR_IO_DEVICE},
                      SaveResult::kNotSaved,
                      "writing the new file: ",
                      "old",
                      false},
        SaveFaultCase{"a_failing_flush",
                      true,
                      {.flushFails = true},
                      SaveResult::kNotSaved,
                      "flushing the new file: ",
                      "old",
                      false},
        SaveFaultCase{"a_replace_that_keeps_both_names",
                      true,
                      {.replace = Replace::kRefused},
                      SaveResult::kNotSaved,
                      "putting the new file in the old one's place: ",
                      "old",
                      false},
        SaveFaultCase{"a_replace_that_deleted_the_old_file",
                      true,
                      {.replace = Replace::kOldDeleted},
                      SaveResult::kSaved,
                      "",
                      kNew,
                      false},
        SaveFaultCase{"a_replace_that_moved_the_old_file_aside",
                      true,
                      {.replace = Replace::kOldMovedAside},
                      SaveResult::kSaved,
                      "",
                      kNew,
                      false},
        SaveFaultCase{"a_replace_that_deleted_the_old_file_and_said_another_error",
                      true,
                      {.replace = Replace::kOldDeletedUnsaid},
                      SaveResult::kSaved,
                      "",
                      kNew,
                      false},
        SaveFaultCase{"the_old_file_deleted_and_the_new_one_kept_from_its_name",
                      true,
                      {.replace = Replace::kOldDeleted, .moveFails = true},
                      SaveResult::kDamaged,
                      "the old file was removed, but the new one could not take its name",
                      std::nullopt,
                      true},
        SaveFaultCase{"the_old_file_moved_aside_and_the_new_one_kept_from_its_name",
                      true,
                      {.replace = Replace::kOldMovedAside, .moveFails = true},
                      SaveResult::kDamaged,
                      "the old file was removed, but the new one could not take its name",
                      std::nullopt,
                      true},
        SaveFaultCase{"a_new_file_that_cannot_take_its_name",
                      false,
                      {.moveFails = true},
                      SaveResult::kNotSaved,
                      "putting the new file in the old one's place: ",
                      std::nullopt,
                      false}),
    [](const auto& info) { return std::string(info.param.label); });

// Standard output (--export -) likewise: a write that takes nothing is an error, never the end.
TEST_F(WinSaveFault, StandardOutputTakingNothingIsAnError) {
  faults = {.zeroAfter = 0};
  const std::string text = "=== 1 a\n";
  EXPECT_TRUE(platform::WriteStandardOutput(text.data(), text.size()));
  EXPECT_EQ(seen.calls.size(), 1u);
}

// A console is given UTF-16 in pieces of at most 8,192 units, never between the two halves of a
// surrogate pair, and a piece it takes nothing of is an error. Under wine no test reaches a
// console with such a text: the collection's text holds only the code page's characters.
TEST_F(WinSaveFault, AConsoleIsGivenPiecesThatSplitNoCharacter) {
  // The second pair at the first piece's place, and at the second piece's last two units.
  const std::string text = std::string(8191, 'a') + "\U0001F600" + std::string(8188, 'b') + "\U0001F600c";
  faults = {.console = true};
  ASSERT_FALSE(platform::WriteStandardOutput(text.data(), text.size()));
  std::wstring shown;
  for (const std::wstring& piece : seen.pieces) {
    EXPECT_LE(piece.size(), 8192u);
    EXPECT_FALSE(IS_HIGH_SURROGATE(piece.back()))
        << "a piece of " << piece.size() << " ends inside a character";
    shown += piece;
  }
  EXPECT_TRUE(shown == std::wstring(8191, L'a') + L"\U0001F600" + std::wstring(8188, L'b') + L"\U0001F600c");
  EXPECT_EQ(seen.pieces.size(), 3u) << "pieces smaller than they need be";
  seen = {};
  faults = {.zeroAfter = 8192, .console = true};
  EXPECT_TRUE(platform::WriteStandardOutput(text.data(), text.size()));
}

// The new file is flushed to disk after its last write and before it takes the old one's place:
// a crash after the replace then finds the new contents whole.
TEST_F(WinSaveFault, TheNewFileIsFlushedAfterItsLastWriteAndBeforeItTakesTheName) {
  for (const bool oldThere : {true, false}) {
    SCOPED_TRACE(oldThere ? "replacing a file" : "making one");
    std::error_code ec;
    fs::remove("f", ec);
    if (oldThere) WriteFile("f", "old");
    faults = {.writeCap = 65536};
    seen = {};
    ASSERT_TRUE(platform::SaveFile("f", kNew.data(), kNew.size()));
    const std::vector<std::string>& calls = seen.calls;
    const auto flush = std::find(calls.begin(), calls.end(), "flush f.new");
    ASSERT_NE(flush, calls.end()) << "the new file was never flushed";
    EXPECT_EQ(std::count(calls.begin(), flush, "write f.new"), 2) << "not after the last write";
    EXPECT_EQ(std::vector<std::string>(flush + 1, calls.end()),
              std::vector<std::string>{oldThere ? "replace f f.new" : "move f.new f"});
  }
}

// After a replace that failed half-way the new file is the only copy: a later save, which finds no
// file at the name, makes one and leaves that copy as it is.
TEST_F(WinSaveFault, TheOnlyCopyLeftByAReplaceThatFailedHalfWayOutlivesTheNextSave) {
  WriteFile("f", "old");
  faults = {.replace = Replace::kOldDeleted, .moveFails = true};
  ASSERT_EQ(platform::SaveFile("f", kNew.data(), kNew.size()).outcome, SaveResult::kDamaged);
  faults = {};
  const std::string later(kNew.size(), 'l');  // the size the kept copy's name says
  ASSERT_TRUE(platform::SaveFile("f", later.data(), later.size()));
  EXPECT_EQ(ReadFile("f"), later);
  const auto left = NewFiles();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(Summary(left[0].second), Summary(kNew));
}

}  // namespace
