// Kernel settings under /proc/sys (fs.protected_symlinks) set for one test case and put back
// after it: a case that shows the program's own rule runs with the kernel's turned off. Cases in
// parallel processes take turns (a lock file in /run, where only root may create one: in /tmp
// another user could hold the turn for ever), so that none puts back another's values.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace testfiles {

class KernelSettings {
 public:
  explicit KernelSettings(const std::vector<std::pair<std::string, int>>& settings)
      : turn_(::open("/run/favscripts-tests-kernel-settings.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                     0600)) {
    if (turn_ < 0 || ::flock(turn_, LOCK_EX) != 0) {
      took_ = false;  // without a turn, another case may put its values back under this one
      return;
    }
    for (const auto& [path, value] : settings) {
      int old = 0;
      std::ifstream(path) >> old;  // a file of no size: read as a stream
      old_.emplace_back(path, old);
      std::ofstream(path) << value;
      int now = -1;
      std::ifstream(path) >> now;
      took_ = took_ && now == value;
    }
  }
  // Every setting holds its value: where one does not (/proc/sys read-only, as in many
  // containers), the case would run under the system's own rules and prove nothing of the program's.
  bool Took() const { return took_; }
  ~KernelSettings() {
    for (const auto& [path, value] : old_) std::ofstream(path) << value;
    if (turn_ >= 0) ::close(turn_);
  }
  KernelSettings(const KernelSettings&) = delete;
  KernelSettings& operator=(const KernelSettings&) = delete;

 private:
  int turn_;
  bool took_ = true;
  std::vector<std::pair<std::string, int>> old_;
};

inline constexpr const char* kProtectedSymlinks = "/proc/sys/fs/protected_symlinks";
inline constexpr const char* kProtectedRegular = "/proc/sys/fs/protected_regular";

}  // namespace testfiles
