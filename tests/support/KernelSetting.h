// A kernel setting under /proc/sys (fs.protected_symlinks) set for one test case and put back
// after it: a case that shows the program's own rule runs with the kernel's turned off.
#pragma once

#include <fstream>
#include <string>

namespace testfiles {

class KernelSetting {
 public:
  KernelSetting(std::string path, int value) : path_(std::move(path)) {
    std::ifstream(path_) >> old_;  // a file of no size: read as a stream
    std::ofstream(path_) << value;
  }
  ~KernelSetting() { std::ofstream(path_) << old_; }
  KernelSetting(const KernelSetting&) = delete;
  KernelSetting& operator=(const KernelSetting&) = delete;

 private:
  std::string path_;
  int old_ = 0;
};

inline constexpr const char* kProtectedSymlinks = "/proc/sys/fs/protected_symlinks";
inline constexpr const char* kProtectedRegular = "/proc/sys/fs/protected_regular";
inline constexpr const char* kProtectedHardlinks = "/proc/sys/fs/protected_hardlinks";

}  // namespace testfiles
