// The GoogleTest fixture over WorkFolder: each test in a private working folder with an all-zero
// table, both put back however the test ended.
#pragma once

#include <gtest/gtest.h>

#include "WorkFolder.h"

class WorkFolderTest : public ::testing::Test {
 protected:
  const testfiles::fs::path& dir() const { return folder_.path(); }
  int Entries() const { return folder_.Entries(); }

 private:
  testfiles::WorkFolder folder_;
};
