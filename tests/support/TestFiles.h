// Helpers for tests that work on real files: a private temporary folder that is also the working
// directory, whole-file reads and writes, and running a piece of code in a child process (as an
// unprivileged user, or under a resource limit) where root's powers would hide a failure.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace testfiles {

namespace fs = std::filesystem;

class TempWorkDir {
 public:
  TempWorkDir() {
    char tmpl[] = "/tmp/favscripts-test-XXXXXX";
    path_ = ::mkdtemp(tmpl);
    // Open to everyone, so that a test dropping to an unprivileged user meets only the
    // permissions it sets up itself.
    fs::permissions(path_, fs::perms::all);
    old_ = fs::current_path();
    fs::current_path(path_);
  }
  ~TempWorkDir() {
    fs::current_path(old_);
    std::system(("chattr -R -i -a '" + path_.string() + "' 2>/dev/null").c_str());
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_, old_;
};

inline void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Runs `body` in a forked child and returns its result (or -1 if the child died).
inline int InChild(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Runs `body` as the unprivileged user "nobody" (needs root to switch; runs as is otherwise).
inline int AsNobody(const std::function<int()>& body) {
  return InChild([&] {
    if (::geteuid() == 0 && (::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0)) return 99;
    return body();
  });
}

// Runs `body` with writes limited to `bytes` per file, the signal for a write past it as the
// system sets it (the program itself must turn that into a failed write).
inline int WithFileSizeLimit(rlim_t bytes, const std::function<int()>& body) {
  return InChild([&] {
    struct rlimit lim = {bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return 99;
    return body();
  });
}

inline bool SetAttr(const fs::path& p, const char* flag) {
  return std::system(("chattr " + std::string(flag) + " '" + p.string() + "' 2>/dev/null").c_str()) == 0;
}

}  // namespace testfiles
