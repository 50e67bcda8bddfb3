// The tests' working folder goes with whatever a test left in it, and puts back the working
// directory and the table: else one test's leftovers decide the next one's result.
#include <gtest/gtest.h>

#include <string>

#include "WorkFolder.h"
#ifndef _WIN32
#include "TestFiles.h"
#endif

namespace {

using namespace testfiles;

TEST(WorkFolder, GoesWithReadOnlyAndImmutableContents) {
  const fs::path before = fs::current_path();
  fs::path folder;
  {
    WorkFolder work;
    folder = work.path();
    EXPECT_EQ(fs::current_path(), folder);
    StoreText(ScriptTable[7].Name, "left over");
    fs::create_directory("sub");
    WriteFile("sub/read-only", "x");
    WriteFile("read-only", "x");
    fs::permissions("sub/read-only", fs::perms::all, fs::perm_options::remove);
    fs::permissions("read-only", fs::perms::all, fs::perm_options::remove);
#ifndef _WIN32
    fs::permissions("sub", fs::perms::all, fs::perm_options::remove);
    WriteFile("immutable", "x");
    // Where the file system keeps no such mark (or we are not root) the other contents still count.
    SetAttr("immutable", "+i");
#endif
  }
  EXPECT_FALSE(fs::exists(folder)) << folder;
  EXPECT_EQ(fs::current_path(), before);
  EXPECT_EQ(ReadText(ScriptTable[7].Name), "");
}

TEST(WorkFolder, EachIsANewEmptyFolder) {
  const WorkFolder first;
  const WorkFolder second;
  EXPECT_NE(first.path(), second.path());
  EXPECT_EQ(second.Entries(), 0);
  EXPECT_EQ(fs::current_path(), second.path());
}

}  // namespace
