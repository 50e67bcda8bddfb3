// The program's files are named relative to the working directory: each fuzz target works in a
// private folder of its own, removed with what is in it when the run ends. The folder is in
// memory (/dev/shm) where there is one, so that writing a file each run costs no disk.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

inline void EnterPrivateFolder() {
  static std::string folder;
  std::string tmpl = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/favscripts-fuzz-XXXXXX"
                                                               : "/tmp/favscripts-fuzz-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr || ::chdir(tmpl.c_str()) != 0) ::abort();
  folder = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
}

// Replaces the whole content of the file `name` in the working directory, kept open between runs.
inline void RewriteFile(const char* name, const void* data, std::size_t size) {
  static const std::string opened = name;
  static const int fd = ::open(name, O_WRONLY | O_CREAT, 0600);
  if (fd < 0 || opened != name || ::ftruncate(fd, 0) != 0) ::abort();
  if (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) ::abort();
}
