// A stand-in for the user's programming system, compiled (a "#!" script's interpreter never sees
// the argv[0] it was started with): writes what it was started with into "<its own path>.ran":
// its argument count, then each argument and each environment entry, every one ended by a NUL.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  const std::string file = std::string(self, static_cast<std::size_t>(n)) + ".ran";
  std::string report = std::to_string(argc) + "\n";
  for (int i = 0; i < argc; ++i) report.append(argv[i]).push_back('\0');
  for (char** e = environ; *e != nullptr; ++e) report.append(*e).push_back('\0');
  // Whole or not at all: the test reads it as soon as it is there.
  const std::string temp = file + ".part";
  FILE* out = std::fopen(temp.c_str(), "wb");
  if (out == nullptr) return 1;
  const bool ok = std::fwrite(report.data(), 1, report.size(), out) == report.size();
  return std::fclose(out) == 0 && ok && std::rename(temp.c_str(), file.c_str()) == 0 ? 0 : 1;
}
