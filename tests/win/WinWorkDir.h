// What the Windows tests share: a fresh folder under the temporary folder, which is also the
// working directory, with a fresh table; read-only marks are cleared before it is removed.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "store/ScriptTable.h"

namespace fs = std::filesystem;

class WinWorkDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("favscripts-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                        std::to_string(counter_++));
    fs::create_directories(dir_);
    fs::current_path(dir_);
    std::memset(&ScriptTable, 0, sizeof ScriptTable);
  }
  void TearDown() override {
    fs::current_path(old_);
    for (auto& e : fs::recursive_directory_iterator(dir_)) SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::error_code ec;
    fs::remove_all(dir_, ec);
    std::memset(&ScriptTable, 0, sizeof ScriptTable);
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
  int Entries() const { return static_cast<int>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())); }

  fs::path dir_, old_;
  static inline int counter_ = 0;
};
