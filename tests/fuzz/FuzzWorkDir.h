// The program's files are named relative to the working directory: each fuzz target works in a
// private folder of its own, removed with what is in it when the run ends.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

inline void EnterPrivateFolder() {
  static std::string folder;
  char tmpl[] = "/tmp/favscripts-fuzz-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr || ::chdir(tmpl) != 0) ::abort();
  folder = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
}
