#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "../support/RequireRoot.h"
#include "../support/TestFiles.h"
#include "../support/WorkFolderTest.h"
#include "store/BaseFile.h"
#include "store/ScriptTable.h"

namespace {

using namespace testfiles;

constexpr std::size_t kRec = sizeof(TScriptRec);
constexpr std::size_t kFull = sizeof(TScriptTable);

// A record whose name is "slot<k>" and whose first line is "line of <k>".
std::string Record(int k) {
  TScriptRec rec{};
  StoreText(rec.Name, "slot" + std::to_string(k));
  StoreText(rec.Lines[1], "line of " + std::to_string(k));
  return std::string(reinterpret_cast<const char*>(&rec), kRec);
}

std::string Records(int count) {
  std::string s;
  for (int k = 1; k <= count; ++k) s += Record(k);
  return s;
}

int SlotsInUse() {
  int n = 0;
  for (int k = 1; k <= kSlotCount; ++k) n += !IsEmpty(ScriptTable[k].Name);
  return n;
}

class BaseFile : public WorkFolderTest {
 protected:
  // Fills the table with a known collection and returns its file image.
  std::string FillTable() {
    for (int k = 1; k <= kSlotCount; k += 7) StoreText(ScriptTable[k].Name, "new" + std::to_string(k));
    return std::string(reinterpret_cast<const char*>(&ScriptTable), kFull);
  }
};

struct LoadCase {
  const char* label;
  std::string bytes;
  int slotsInUse;
};

class LoadBase_ : public BaseFile, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadBase_, ReadsWholeRecordsOnly) {
  WriteFile("file.base", GetParam().bytes);
  LoadBase();
  EXPECT_EQ(SlotsInUse(), GetParam().slotsInUse);
  for (int k = 1; k <= GetParam().slotsInUse; ++k) {
    ASSERT_EQ(ReadText(ScriptTable[k].Name), "slot" + std::to_string(k));
    ASSERT_EQ(ReadText(ScriptTable[k].Lines[1]), "line of " + std::to_string(k));
  }
  // Nothing of a trailing part record reaches the table.
  const char* p = reinterpret_cast<const char*>(&ScriptTable);
  std::size_t loaded = GetParam().slotsInUse * kRec;
  EXPECT_EQ(std::string(p + loaded, kFull - loaded), std::string(kFull - loaded, '\0'));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadBase_,
    ::testing::Values(LoadCase{"empty_file", "", 0}, LoadCase{"two_records", Records(2), 2},
                      LoadCase{"three_records_and_100_bytes", Records(3) + std::string(100, 'q'), 3},
                      LoadCase{"less_than_one_record", std::string(kRec - 1, 'q'), 0},
                      LoadCase{"301_records", Records(301), 300}),
    [](const auto& info) { return std::string(info.param.label); });

// A load started ahead on its own thread ends as LoadBase alone does: the same table, the same
// outcome and the same cause, also for a file that cannot be read; the work given it to do first
// is done by then.
TEST_F(BaseFile, ALoadStartedAheadEndsAsLoadBaseAlone) {
  struct Case {
    const char* label;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"records_and_a_part", [] { WriteFile("file.base", Records(3) + std::string(100, 'q')); }},
      {"301_records", [] { WriteFile("file.base", Records(301)); }},
      {"none", [] {}},
      {"a_folder", [] { fs::create_directory("file.base"); }},
      {"not_readable",
       [] {
         WriteFile("file.base", Records(2));
         ::chmod("file.base", 0200);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.make();
    std::string outcome[2];
    for (const bool ahead : {false, true}) {
      // In a child of its own, as a user the permission bits stop, from an empty table; what it
      // saw goes into a file opened before.
      std::FILE* out = std::fopen("outcome", "wb");
      ASSERT_NE(out, nullptr);
      const int code = AsNobody([&] {
        bool firstRan = false;
        if (ahead) StartLoadingBase([&] { firstRan = true; });
        const bool loaded = LoadBase();
        if (ahead && !firstRan) return 3;  // the work to do first was not done by then
        const std::string seen = std::to_string(loaded) + " " + BaseLoadError().message() + " " +
                                 std::string(BaseNoRegularFile()) + " " +
                                 std::string(reinterpret_cast<const char*>(&ScriptTable), kFull);
        return std::fwrite(seen.data(), 1, seen.size(), out) == seen.size() && std::fflush(out) == 0 ? 0 : 1;
      });
      std::fclose(out);
      ASSERT_EQ(code, 0);
      outcome[ahead] = ReadFile("outcome");
      fs::remove("outcome");
    }
    EXPECT_TRUE(outcome[0] == outcome[1])
        << "started ahead: " << outcome[1].substr(0, 80) << "\nalone: " << outcome[0].substr(0, 80);
    fs::remove_all("file.base");
  }
}

TEST_F(BaseFile, MissingFileLeavesTheTableEmpty) {
  LoadBase();
  EXPECT_EQ(SlotsInUse(), 0);
}

TEST_F(BaseFile, LengthByteOver128ReadsAs128AndSavesBackRaw) {
  std::string rec = Record(1);
  rec[0] = static_cast<char>(200);
  std::memset(rec.data() + 1, 'n', 128);
  WriteFile("file.base", rec);
  LoadBase();
  EXPECT_EQ(ReadText(ScriptTable[1].Name), std::string(128, 'n'));
  ASSERT_TRUE(SaveBase());
  EXPECT_EQ(ReadFile("file.base").substr(0, kRec), rec);
}

TEST_F(BaseFile, EmptyNameWithLinesLoadsAndSavesBackUnchanged) {
  TScriptRec rec{};
  StoreText(rec.Lines[3], "orphan line");
  std::string bytes(reinterpret_cast<const char*>(&rec), kRec);
  WriteFile("file.base", Records(1) + bytes);
  LoadBase();
  EXPECT_EQ(SlotsInUse(), 1);
  EXPECT_EQ(ReadText(ScriptTable[2].Lines[3]), "orphan line");
  ASSERT_TRUE(SaveBase());
  EXPECT_EQ(ReadFile("file.base").substr(kRec, kRec), bytes);
}

TEST_F(BaseFile, FirstSaveWritesAll300Records) {
  ASSERT_TRUE(SaveBase());
  EXPECT_EQ(fs::file_size("file.base"), 3908700u);
  EXPECT_EQ(ReadFile("file.base"), std::string(kFull, '\0'));
}

TEST_F(BaseFile, TwoSavesInARowGiveIdenticalFiles) {
  FillTable();
  ASSERT_TRUE(SaveBase());
  std::string first = ReadFile("file.base");
  ASSERT_TRUE(SaveBase());
  EXPECT_EQ(ReadFile("file.base"), first);
}

TEST_F(BaseFile, StaleBytesAfterTheTextRoundTrip) {
  // A short name over a longer one, as the editor leaves it: the old tail is kept on disk.
  std::string image = Records(2);
  image[0] = 2;  // "slot1" -> "sl", "ot1" stays behind it
  WriteFile("file.base", image);
  LoadBase();
  EXPECT_EQ(ReadText(ScriptTable[1].Name), "sl");
  ASSERT_TRUE(SaveBase());
  EXPECT_EQ(ReadFile("file.base"), image + std::string(kFull - image.size(), '\0'));
}

TEST_F(BaseFile, ReadOnlyFileLoadsButIsNotReplaced) {
  WriteFile("file.base", Records(2));
  ::chmod("file.base", 0444);
  LoadBase();
  EXPECT_EQ(SlotsInUse(), 2);
  FillTable();
  EXPECT_FALSE(SaveBase());
  EXPECT_EQ(ReadFile("file.base"), Records(2));
  // The same for a user the permission bits really stop.
  EXPECT_EQ(AsNobody([] { return SaveBase() ? 1 : 0; }), 0);
  EXPECT_EQ(ReadFile("file.base"), Records(2));
}

TEST_F(BaseFile, ImmutableFileLoadsButIsNotReplaced) {
  REQUIRE_ROOT();
  WriteFile("file.base", Records(3));
  ASSERT_TRUE(SetAttr("file.base", "+i"));
  LoadBase();
  EXPECT_EQ(SlotsInUse(), 3);
  FillTable();
  EXPECT_FALSE(SaveBase());
  SetAttr("file.base", "-i");
  EXPECT_EQ(ReadFile("file.base"), Records(3));
}

TEST_F(BaseFile, AppendOnlyFileIsNotReplaced) {
  REQUIRE_ROOT();
  WriteFile("file.base", Records(1));
  ASSERT_TRUE(SetAttr("file.base", "+a"));
  FillTable();
  EXPECT_FALSE(SaveBase());
  SetAttr("file.base", "-a");
  EXPECT_EQ(ReadFile("file.base"), Records(1));
}

TEST_F(BaseFile, UnwritableFolderIsSavedIntoTheFileItself) {
  WriteFile("file.base", Records(2) + std::string(kFull, 'x'));  // longer than a save: cut to size
  ::chmod("file.base", 0666);
  ::chmod(".", 0555);
  const std::string image = FillTable();
  EXPECT_EQ(AsNobody([] { return SaveBase() ? 1 : 0; }), 1);
  ::chmod(".", 0755);
  EXPECT_EQ(ReadFile("file.base"), image);
}

// A base that could not be read blocks saving while it is there, and only then.
TEST_F(BaseFile, UnreadBaseBlocksSavingOnlyWhileThatFileIsThere) {
  REQUIRE_ROOT();
  const auto fileNotReadable = [] { ::chmod("file.base", 0600); };  // root's own, not readable by "nobody"
  const struct {
    const char* label;
    void (*before)();     // as root, before the load
    void (*meanwhile)();  // after the failed load, before the save
    bool saves;
  } cases[] = {
      {"still_there", fileNotReadable, [] {}, false},
      {"removed", fileNotReadable, [] { fs::remove("file.base"); }, true},
      {"replaced_by_another_file", fileNotReadable,
       [] {
         WriteFile("other", Records(1));
         fs::rename("other", "file.base");
       },
       true},
      // A base that could not even be told from another while it failed to load (its folder not
      // searchable), then put right: the same file may be there, so the refusal stays.
      {"not_identified_then_put_right",
       [] {
         ::chown("file.base", kNobody, kNoGroup);
         ::chown(".", kNobody, kNoGroup);
         ::chmod(".", 0600);
       },
       [] {
         char here[PATH_MAX];  // "." itself is not looked up in a folder that may not be searched
         if (::getcwd(here, sizeof here) != nullptr) ::chmod(here, 0700);
       },
       false},
  };
  struct stat folder;
  ASSERT_EQ(::stat(".", &folder), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile("file.base", Records(2));
    c.before();
    const std::string image = FillTable();
    const int saved = AsNobody([&] {
      if (LoadBase()) return 2;  // it says it could not read the file
      c.meanwhile();
      FillTable();
      return SaveBase() ? 1 : 0;
    });
    ::chmod(".", folder.st_mode & 07777);
    ::chown(".", folder.st_uid, folder.st_gid);
    EXPECT_EQ(saved, c.saves ? 1 : 0);
    EXPECT_TRUE(ReadFile("file.base") == (c.saves ? image : Records(2))) << "the base is not as it should be";
    fs::remove("file.base");
  }
}

TEST_F(BaseFile, WriteFailingPartWayKeepsTheOldFile) {
  WriteFile("file.base", Records(2));
  FillTable();
  // Room for a million bytes only: the save's writes fail after that.
  EXPECT_EQ(WithFileSizeLimit(1'000'000, [] { return SaveBase() ? 1 : 0; }), 0);
  EXPECT_EQ(ReadFile("file.base"), Records(2));
  // No half-written file is left behind either.
  int entries = 0;
  for (auto& e : fs::directory_iterator(".")) entries += (e.path().filename() != "file.base");
  EXPECT_EQ(entries, 0);
}

TEST_F(BaseFile, FifoIsTreatedAsAbsentAndRefusedBySave) {
  ASSERT_EQ(::mkfifo("file.base", 0666), 0);
  EXPECT_TRUE(LoadBase());                   // must not wait for a writer
  EXPECT_EQ(BaseNoRegularFile(), "a FIFO");  // for the export's message
  EXPECT_EQ(SlotsInUse(), 0);
  EXPECT_FALSE(SaveBase());
  EXPECT_TRUE(fs::is_fifo("file.base"));
}

TEST_F(BaseFile, DirectoryIsTreatedAsAbsentAndRefusedBySave) {
  fs::create_directory("file.base");
  EXPECT_TRUE(LoadBase());
  EXPECT_EQ(BaseNoRegularFile(), "a folder");  // for the export's message
  EXPECT_EQ(SlotsInUse(), 0);
  EXPECT_FALSE(SaveBase());
  EXPECT_TRUE(fs::is_directory("file.base"));
}

TEST_F(BaseFile, DeviceIsTreatedAsAbsent) {
  fs::create_symlink("/dev/zero", "file.base");
  EXPECT_TRUE(LoadBase());
  EXPECT_EQ(BaseNoRegularFile(), "a device");  // for the export's message
  EXPECT_EQ(SlotsInUse(), 0);
  EXPECT_FALSE(SaveBase());
}

TEST_F(BaseFile, HugeSparseFileReadsOnlyItsFirst300Records) {
  WriteFile("file.base", Records(300));
  ASSERT_EQ(::truncate("file.base", 64LL << 30), 0);  // 64 GiB, all holes after the records
  LoadBase();
  EXPECT_EQ(SlotsInUse(), 300);
}

TEST_F(BaseFile, SymlinkedFileHasItsTargetReplaced) {
  WriteFile("real.base", Records(2));
  fs::create_symlink("real.base", "file.base");
  std::string image = FillTable();
  ASSERT_TRUE(SaveBase());
  EXPECT_TRUE(fs::is_symlink("file.base"));
  EXPECT_EQ(ReadFile("real.base"), image);
}

TEST_F(BaseFile, SaveKeepsThePermissionBits) {
  WriteFile("file.base", Records(2));
  ::chmod("file.base", 0640);
  FillTable();
  ASSERT_TRUE(SaveBase());
  EXPECT_EQ(fs::status("file.base").permissions(), fs::perms(0640));
}

}  // namespace
