// A stand-in for the user's programming system, compiled (a "#!" script's interpreter never sees
// the argv[0] it was started with): writes what it was started with into "<its own path>.ran".
// Its first line: the argument count, the environment's count, its process id, the signals it
// started with blocked (as SigBlk in /proc/self/status) and its open descriptors ("0,1,2");
// then each argument and each environment entry, every one ended by a NUL. With "--stay" as its
// last argument it stays running afterwards, until it is ended (30 s at most).
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Read first, before this program opens anything of its own.
std::string OpenDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return "?";
  std::vector<int> open;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != ::dirfd(dir)) open.push_back(fd);
  }
  ::closedir(dir);
  std::sort(open.begin(), open.end());
  std::string list;
  for (const int fd : open) list += (list.empty() ? "" : ",") + std::to_string(fd);
  return list;
}

std::string BlockedSignals() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigBlk:", 0) == 0) return line.substr(line.find_first_not_of(" \t", 7));
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string descriptors = OpenDescriptors();
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  const std::string file = std::string(self, static_cast<std::size_t>(n)) + ".ran";
  int envc = 0;
  while (environ[envc] != nullptr) ++envc;
  std::string report = std::to_string(argc) + " " + std::to_string(envc) + " " + std::to_string(::getpid()) +
                       " " + BlockedSignals() + " " + descriptors + "\n";
  for (int i = 0; i < argc; ++i) report.append(argv[i]).push_back('\0');
  for (char** e = environ; *e != nullptr; ++e) report.append(*e).push_back('\0');
  // Whole or not at all: the test reads it as soon as it is there.
  const std::string temp = file + ".part";
  FILE* out = std::fopen(temp.c_str(), "wb");
  if (out == nullptr) return 1;
  const bool ok = std::fwrite(report.data(), 1, report.size(), out) == report.size();
  if (std::fclose(out) != 0 || !ok || std::rename(temp.c_str(), file.c_str()) != 0) return 1;
  if (argc > 1 && std::strcmp(argv[argc - 1], "--stay") == 0)
    std::this_thread::sleep_for(std::chrono::seconds(30));
  return 0;
}
