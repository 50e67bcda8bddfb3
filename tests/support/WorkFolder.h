// What every test on real files starts from: a private folder under the temporary folder that
// is the working directory, and an all-zero table. Both are put back when the object goes, also
// when the test stopped half-way at a failed ASSERT. Standard C++ only, for every system and
// every test framework.
#pragma once

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "store/ScriptTable.h"

namespace testfiles {

namespace fs = std::filesystem;

inline void ClearTable() { std::memset(&ScriptTable, 0, sizeof ScriptTable); }

// An all-zero table for the object's life.
class FreshTable {
 public:
  FreshTable() { ClearTable(); }
  ~FreshTable() { ClearTable(); }
  FreshTable(const FreshTable&) = delete;
  FreshTable& operator=(const FreshTable&) = delete;
};

class WorkFolder {
 public:
  WorkFolder() : old_(fs::current_path()) {
    std::random_device random;
    for (int attempt = 0; path_.empty(); ++attempt) {
      // create_directory is false for a name that is taken: no two tests ever share a folder.
      const fs::path candidate = fs::temp_directory_path() / ("favscripts-test-" + std::to_string(random()));
      if (fs::create_directory(candidate)) path_ = candidate;
      if (attempt == 100)
        throw std::runtime_error("no private folder under " + fs::temp_directory_path().string());
    }
#ifndef _WIN32
    // Open to everyone, so that a test dropping to an unprivileged user meets only the
    // permissions it sets up itself.
    fs::permissions(path_, fs::perms::all);
#endif
    fs::current_path(path_);
  }
  ~WorkFolder() {
    std::error_code ec;
    fs::current_path(old_, ec);
#ifndef _WIN32
    // Immutable and append-only marks keep even root from removing a file.
    std::system(("chattr -R -i -a '" + path_.string() + "' 2>/dev/null").c_str());
#endif
    // A folder a test closed, or a read-only mark on Windows, would keep its contents.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    std::error_code walk;
    for (auto it = fs::recursive_directory_iterator(path_, walk);
         !walk && it != fs::recursive_directory_iterator(); it.increment(walk))
      if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // Windows keeps a folder that a program started in it still has as its working folder, for
    // the moment that program takes to end.
    fs::remove_all(path_, ec);
    for (int attempt = 0; fs::exists(path_, ec) && attempt < 100; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      fs::remove_all(path_, ec);
    }
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const fs::path& path() const { return path_; }
  // How many entries the folder holds, at its top.
  int Entries() const {
    return static_cast<int>(std::distance(fs::directory_iterator(path_), fs::directory_iterator()));
  }

 private:
  FreshTable table_;
  fs::path old_, path_;
};

inline void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testfiles
